// The check-and-write lock: our own writers of a shared file (two consoles, a console and a
// reset) make their check and their write one step. An open-file-description lock (fcntl,
// OFD) on a small lock file beside the file: unlike a classic POSIX lock it is not dropped
// when the writer opens and closes the file itself through other descriptors, and it goes
// with the descriptor when a writer dies. Nobody else is blocked by it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/failure.h"
#include "platform/files.h"

namespace cronella {

namespace {

class LockFd {
 public:
  explicit LockFd(int fd) : fd_(fd) {}
  ~LockFd() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  LockFd(const LockFd&) = delete;
  LockFd& operator=(const LockFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string LockFileName(const std::string& dos) {
  const size_t name = dos.find_last_of("\\:/") == std::string::npos ? 0 : dos.find_last_of("\\:/") + 1;
  const size_t dot = dos.find('.', name);
  if (dot == std::string::npos) return dos + ".~";
  if (dos.size() - dot - 1 < 3) return dos + "~";
  return dos.substr(0, dos.size() - 1) + "~";
}

void FileSystem::CheckAndWrite(const std::string& dos, const std::function<void()>& fn) {
  const std::string lock_dos = LockFileName(dos);
  bool parent = true;
  const std::string host = Host(lock_dos, &parent);
  if (!parent) throw Failure{kPathNotFound};

  struct Depth {
    std::map<std::string, int>& held;
    std::string key;
    explicit Depth(std::map<std::string, int>& h, std::string k) : held(h), key(std::move(k)) {
      ++held[key];
    }
    ~Depth() {
      if (--held[key] == 0) held.erase(key);
    }
  };
  if (write_locks_held_.count(host)) {  // this run holds it already
    Depth inner(write_locks_held_, host);
    fn();
    return;
  }

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0;; ++i) {
    // Made by the ordinary create, then given the access of the file it guards: whoever may
    // write that file must be able to take its lock (a write lock needs a file open for
    // writing), whichever of the BBS's users made the lock file first.
    if (!IsFile(lock_dos)) {
      Append(lock_dos, "");
      struct stat guarded {};
      if (stat(Host(dos).c_str(), &guarded) == 0) {
        if (chown(host.c_str(), static_cast<uid_t>(-1), guarded.st_gid) != 0) {
          // not a group of ours: the group stays the directory's
        }
        chmod(host.c_str(), (guarded.st_mode & 0666) | S_IRUSR | S_IWUSR);
      }
    }
    LockFd fd(open(host.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
      if (errno == ENOENT && Since(start) < write_lock_wait_) continue;  // removed meanwhile
      Fail(errno, parent);
    }
    const int err = TryWriteLock(fd.get());
    if (err == 0) {
      // A lock file deleted and made again while we waited is another file: lock that one.
      struct stat mine {}, now {};
      if (fstat(fd.get(), &mine) != 0 || stat(host.c_str(), &now) != 0 ||
          mine.st_ino != now.st_ino || mine.st_dev != now.st_dev)
        continue;
      Depth outer(write_locks_held_, host);
      fn();
      return;
    }
    // Without locks two writers could both pass their checks: nothing is written then, and
    // no wait will bring the locks, so the refusal is told at once.
    if (NoLocksHere(err))
      throw Failure{kPermissionDenied, dos, "File system without locks, needed for " + lock_dos};
    if (err != EAGAIN && err != EACCES && err != EINTR) Fail(err, parent);
    if (Since(start) >= write_lock_wait_) throw Failure{kPermissionDenied, dos};  // the handler's retries
    LockBackoff(i);
  }
}

}  // namespace cronella
