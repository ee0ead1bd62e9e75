// The check-and-write lock: our own writers of a shared file (two consoles, a console and a
// reset) make their check and their write one step. An open-file-description lock (fcntl,
// OFD) on a small lock file beside the file: unlike a classic POSIX lock it is not dropped
// when the writer opens and closes the file itself through other descriptors, and it goes
// with the descriptor when a writer dies. Nobody else is blocked by it.
#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/fd.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace cronella {

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Thrown by a write that finds a lock of this process gone from its name (removed, or
// replaced by another file): caught by the CheckAndWrite that took it, which takes the lock
// again and runs its check again.
struct LockLost {
  std::string host;
};

// Names the lock file in a failure of an operation on it.
template <class F>
void OnLockFile(const std::string& lock_dos, F&& op) {
  try {
    op();
  } catch (Failure& f) {
    if (f.file.empty()) f.file = lock_dos;
    throw;
  }
}

// How often a writer whose lock file keeps being removed under it starts over before the
// handler's retry takes it up.
constexpr int kLostLockRuns = 10;

}  // namespace

int WriteLockOnce(int fd) {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;  // from 0, length 0: the whole file, however long it grows
  return fcntl(fd, F_OFD_SETLK, &lk) == 0 ? 0 : errno;
}

bool HeldElsewhere(int err) { return err == EAGAIN || err == EACCES || err == EINTR; }

int FileSystem::WaitForWriteLock(int fd, double seconds) const {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0;; ++i) {
    const int err = TakesLocks() ? WriteLockOnce(fd) : ENOLCK;
    if (err == 0 || !HeldElsewhere(err) || Since(start) >= seconds) return err;
    // Our own holders keep a lock for a moment: short looks first, then longer ones.
    struct timespec pause {0, i < 20 ? 1000000L : 20000000L};
    nanosleep(&pause, nullptr);
  }
}

std::string LockFileName(const std::string& dos) {
  const size_t slash = dos.find_last_of("\\:/");
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = std::min(dos.find('.', name), dos.size());
  // The extension's first letter tells the lock files of one directory apart, in its case.
  const std::string first = dos.substr(std::min(dot + 1, dos.size()), 1);
  const unsigned char look = first.empty() ? (dot > name ? dos[dot - 1] : 'A') : first[0];
  return dos.substr(0, dot) + (std::islower(look) ? ".lk" : ".LK") + first;
}

void FileSystem::CheckHeldLocks() const {
  for (const auto& [host, held] : write_locks_held_) {
    struct stat now {};
    if (fstatat(held.dir, held.name.c_str(), &now, 0) != 0 || now.st_dev != held.dev ||
        now.st_ino != held.ino)
      throw LockLost{host};
  }
}

// Open for writing (a write lock needs it), made when missing with the access of the file it
// guards: whoever may write that file must be able to take its lock, whichever of the BBS's
// users made the lock file first. -1 with errno ENOENT when it vanished meanwhile.
int FileSystem::OpenLockFile(const std::string& dos, const std::string& lock_dos,
                             const std::string& host, int dir, const std::string& name,
                             bool listed) {
  const int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
  // One that the directory's listing holds is opened at once; made only when it is not there.
  bool exists = listed;
  int fd = -1;
  if (listed) {
    fd = openat(dir, name.c_str(), flags);
    if (fd >= 0) return fd;
    if (errno == ENOENT) exists = false;
    else if (errno != EACCES && errno != EPERM) return -1;
  }
  if (!exists) {
    fd = openat(dir, name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      ShareWithDirectory(fd, dir);
      struct stat guarded {};
      if (stat(Host(dos).c_str(), &guarded) == 0) {
        // Root gives it the file's owner too: on a layout without the BBS's group, the owner
        // is the one other user who writes the file.
        const uid_t owner = geteuid() == 0 ? guarded.st_uid : static_cast<uid_t>(-1);
        if (fchown(fd, owner, guarded.st_gid) != 0) {
          // not a group of ours: the group stays the directory's
        }
        fchmod(fd, (guarded.st_mode & 0666) | S_IRUSR | S_IWUSR);
      }
      return fd;
    }
    if (errno != EEXIST) OnLockFile(lock_dos, [&] { Fail(errno, true, host, Access::kInDirectory); });
    fd = openat(dir, name.c_str(), flags);
    if (fd >= 0 || (errno != EACCES && errno != EPERM)) return fd;
  }
  // A lock file this user may not write (made by another user before lock files got the
  // access of their file) is no lock for us: it is made again, when the directory lets us.
  // A writer that holds it finds it gone before it writes, and takes the new one.
  const int denied = errno;
  if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) {
    errno = ENOENT;
    return -1;
  }
  OnLockFile(lock_dos, [&] { Fail(denied, true, host, Access::kWrite); });
  return -1;
}

void FileSystem::CheckAndWrite(const std::string& dos, const std::function<void()>& fn) {
  const std::string lock_dos = LockFileName(dos);
  Place place = Locate(lock_dos);
  const bool parent = place.parent();
  std::string host = place.host;
  if (!parent) throw Failure{kPathNotFound};

  if (auto held = write_locks_held_.find(host); held != write_locks_held_.end()) {
    // This run holds it already: a writer inside a writer.
    ++held->second.depth;
    struct Depth {
      HeldLock& held;
      ~Depth() { --held.depth; }
    } inner{held->second};
    fn();
    return;
  }

  // A retry after the lock was not had: one look, since the handler's pause was the wait.
  const double wait = write_locks_missed_.count(host) ? 0 : write_lock_wait_;
  const auto start = std::chrono::steady_clock::now();
  int vanished = 0, lost = 0;
  // Held while the lock is: the run may close its other directories meanwhile.
  std::shared_ptr<HostDirectory> dir = dirs_.at(place.key).dir;
  HostDirectory* listing = place.dir;  // until fn runs
  bool listed = place.entry.has_value();
  for (;;) {
    // The lock goes with it.
    UniqueFd fd(OpenLockFile(dos, lock_dos, host, dir->fd(), place.name, listed));
    if (listing && fd && !listed) listing->Added(place.name, DT_REG);
    listed = true;  // made now, or found: opened at once the next time round
    if (!fd) {
      if (errno == ENOENT && ++vanished < 100) {
        // Removed meanwhile: looked up anew (another writer may have made it again, spelt
        // otherwise than the name last listed), and made again when it is not there.
        Refresh(place);
        if (!place.parent()) throw Failure{kPathNotFound, lock_dos};
        dir = dirs_.at(place.key).dir;
        listing = place.dir;
        listed = place.entry.has_value();
        host = place.host;
        continue;
      }
      OnLockFile(lock_dos, [&] { Fail(errno, parent, host, Access::kWrite); });
    }
    const int err = WaitForWriteLock(fd.get(), std::max(0.0, wait - Since(start)));
    if (err == 0) {
      // A lock file deleted and made again while we waited is another file: lock that one.
      struct stat mine {}, now {};
      if (fstat(fd.get(), &mine) != 0 || fstatat(dir->fd(), place.name.c_str(), &now, 0) != 0 ||
          mine.st_ino != now.st_ino || mine.st_dev != now.st_dev)
        continue;
      write_locks_missed_.erase(host);
      write_locks_held_[host] = {1, mine.st_dev, mine.st_ino, dir->fd(), place.name};
      listing = nullptr;
      struct Release {
        std::map<std::string, HeldLock>& held;
        const std::string& host;
        ~Release() { held.erase(host); }
      } release{write_locks_held_, host};
      try {
        fn();
        return;
      } catch (const LockLost& gone) {
        // Nothing was written after the lock was lost: this writer's check runs again,
        // under the lock as it now is, and sees what was written meanwhile.
        if (gone.host != host) throw;
        if (++lost >= kLostLockRuns)
          throw Failure{kPermissionDenied, lock_dos, "", "Lock file removed while held"};
        continue;
      }
    }
    // Without locks two writers could both pass their checks: nothing is written then, and
    // no wait will bring the locks, so the refusal is told at once.
    if (NoLocksHere(err))
      throw Failure{kPermissionDenied, dos, "File system without locks, needed for " + lock_dos};
    if (!HeldElsewhere(err)) OnLockFile(lock_dos, [&] { Fail(err, parent); });
    // The handler's retries, each one look after its pause.
    write_locks_missed_.insert(host);
    throw Failure{kPermissionDenied, lock_dos, "", "Lock held by another writer"};
  }
}

}  // namespace cronella
