// Whole-file rewrites: a temporary file in the same directory, written (and flushed when it
// must be durable), then renamed over the old name. The new file keeps the old one's mode
// bits and group exactly; a file the process may not write itself is not rewritten, although
// the directory would let it rename a new one over it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files_detail.h"
#include "platform/replace.h"

namespace cronella {

using namespace files_detail;

namespace {

// The file a name finally stands for: symbolic links followed (a dangling one to where its
// target would be), so that a rewrite replaces the target and the link stays a link.
std::string FollowLinks(std::string host) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host;
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(host.c_str(), &target[0], target.size());
    if (n <= 0) return host;
    target.resize(static_cast<size_t>(n));
    host = target[0] == '/' ? target : DirOf(host) + "/" + target;
  }
  throw Failure{kPathFileAccessError};  // a loop of links
}

// Temporary files of Replace: "~CR" + the process number in base 36 (five digits) + ".$" +
// two random base-36 characters, a plain 8.3 name in a DOS directory listing.
constexpr char kDigits36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string TempName() {
  static const unsigned long pid = static_cast<unsigned long>(getpid());
  static unsigned long long seed =
      static_cast<unsigned long long>(pid) * 6364136223846793005ULL ^
      static_cast<unsigned long long>(time(nullptr));
  std::string name = "~CR";
  std::string digits;
  unsigned long rest = pid;
  for (int i = 0; i < 5; ++i, rest /= 36) digits.insert(digits.begin(), kDigits36[rest % 36]);
  name += digits + ".$";
  for (int i = 0; i < 2; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    name += kDigits36[(seed >> 33) % 36];
  }
  return name;
}

// The writer's process number of one of our temporary names, or -1 for any other name.
long TempOwner(const std::string& name) {
  if (name.size() != 12 || name.compare(0, 3, "~CR") != 0 || name.compare(8, 2, ".$") != 0)
    return -1;
  long pid = 0;
  for (int i = 3; i < 8; ++i) {
    const char* d = std::strchr(kDigits36, name[i]);
    if (!d || !*d) return -1;
    pid = pid * 36 + (d - kDigits36);
  }
  return pid;
}

// Whether this process may write the file itself, as its open for writing would be judged:
// the mode bits first, and where they refuse, the host's own check (an access list may allow).
bool MayWrite(int dir_fd, const std::string& name, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return false;  // read-only as DOS knows it, root included
  const uid_t uid = geteuid();
  if (uid == 0) return true;
  mode_t bit = S_IWOTH;
  if (st.st_uid == uid) {
    bit = S_IWUSR;
  } else if (st.st_gid == getegid()) {
    bit = S_IWGRP;
  } else {
    static const std::vector<gid_t> groups = [] {
      std::vector<gid_t> g(static_cast<size_t>(NGROUPS_MAX));
      const int n = getgroups(static_cast<int>(g.size()), g.data());
      g.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return g;
    }();
    for (gid_t g : groups)
      if (g == st.st_gid) bit = S_IWGRP;
  }
  if (st.st_mode & bit) return true;
  return faccessat(dir_fd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

namespace files_detail {

void ShareWith(int fd, const struct stat* dir, const struct stat* replaced) {
  if (replaced) {
    // A rewrite is the same file to everybody: its mode bits and group exactly. A group is
    // only ours to give as a member of it (or as root): else the file keeps the one it was
    // made with. Root's rewrite keeps the owner too, so that the BBS's user still owns its
    // files after root ran a reset. Given without a look at what the new file was made with.
    const uid_t owner = geteuid() == 0 ? replaced->st_uid : static_cast<uid_t>(-1);
    if (fchown(fd, owner, replaced->st_gid) != 0 && owner != static_cast<uid_t>(-1) &&
        fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
      // neither: the group stays the one it was made with
    }
    // After the change of owner, which drops the set-id bits.
    fchmod(fd, replaced->st_mode & 07777);
    return;
  }
  struct stat self {};
  if (fstat(fd, &self) != 0) return;
  mode_t mode = self.st_mode & 07777;
  gid_t gid = dir ? dir->st_gid : self.st_gid;
  if (dir && (dir->st_mode & S_IWGRP)) mode |= S_IRGRP | S_IWGRP;
  // Root's new file is the directory owner's, as its rewrites keep their owner: on a layout
  // without the BBS's group, a log that root's reset started stays the BBS user's to write.
  const uid_t uid = geteuid() == 0 && dir ? dir->st_uid : self.st_uid;
  const bool owned = uid != self.st_uid && fchown(fd, uid, gid) == 0;
  if (!owned && gid != self.st_gid && fchown(fd, static_cast<uid_t>(-1), gid) != 0)
    gid = self.st_gid;
  // A change of owner or group drops the set-id bits; they are set again with the rest.
  if (owned || mode != (self.st_mode & 07777) || gid != self.st_gid) fchmod(fd, mode);
}

}  // namespace files_detail

void ShareWithDirectory(int fd, const std::string& dir, const struct stat* replaced) {
  struct stat d {};
  ShareWith(fd, stat(dir.c_str(), &d) == 0 ? &d : nullptr, replaced);
}

void ShareWithDirectory(int fd, int dir_fd) {
  struct stat d {};
  ShareWith(fd, fstat(dir_fd, &d) == 0 ? &d : nullptr, nullptr);
}

int ReplaceAt(int dir, const std::string& tmp, const std::string& name, const std::string& data,
              const Replacement& how, struct stat* written) {
  // A new file is made as any create would make it (the umask applies); a replacement is
  // kept private until it has the old file's access.
  UniqueFd fd(openat(dir, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     how.replaced ? 0600 : 0666));
  if (!fd) return errno;
  struct stat dir_status {};
  const struct stat* dir_is = how.dir;
  if (!dir_is && fstat(dir, &dir_status) == 0) dir_is = &dir_status;
  // The final access from the start: a temporary file that its writer left behind when it
  // died is then the group's to sweep away too.
  files_detail::ShareWith(fd.get(), dir_is, how.replaced);
  if (how.lock) WriteLockOnce(fd.get());
  bool ok = true;
  files_detail::WriteAllFd(fd.get(), data.data(), data.size(), &ok);
  int err = ok ? 0 : errno;
  if (!err && how.flush != Flush::kNone && fsync(fd.get()) != 0) err = errno;
  if (!err && how.before_rename) {
    try {
      how.before_rename();
    } catch (...) {
      unlinkat(dir, tmp.c_str(), 0);
      throw;
    }
  }
  if (!err && renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) err = errno;
  if (err) {
    unlinkat(dir, tmp.c_str(), 0);
    return err;
  }
  if (written && fstat(fd.get(), written) != 0) *written = {};
  // Flushed data reports a failed write at its flush; the close is the last word on it all the
  // same. A directory that cannot be flushed (EINVAL) keeps its names as well as it can.
  if (how.flush == Flush::kFileAndName && fsync(dir) != 0 && errno != EINVAL) err = errno;
  const int close_err = fd.Close();
  return how.flush != Flush::kNone && !err ? close_err : err;
}

void FileSystem::RemoveStaleTemps(HostDirectory& dir) {
  if (!swept_.insert(dir.host()).second) return;  // once per directory and run
  std::vector<std::string> stale;
  for (const std::string& name : dir.Names()) {
    const long pid = TempOwner(name);
    if (pid <= 0) continue;
    // A live writer keeps its process, and holds a lock on the file while it writes.
    if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    UniqueFd fd(openat(dir.fd(), name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) continue;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int err = WriteLockOnce(fd.get());
    if (err != 0 && !NoLocksHere(err)) continue;
    stale.push_back(name);
  }
  for (const std::string& name : stale)
    if (unlinkat(dir.fd(), name.c_str(), 0) == 0) dir.Removed(name);
}

FileSystem::Target FileSystem::RewriteTarget(Place& place) {
  if (!place.dir) throw Failure{kPathNotFound};
  Target target;
  const unsigned char type = place.entry ? place.entry->type : static_cast<unsigned char>(DT_REG);
  if (type != DT_LNK && type != DT_UNKNOWN) {
    target.dir = place.dir;
    target.name = place.name;
    return target;
  }
  // A symbolic link stays a link: its target's directory is opened for this one rewrite.
  const std::string host = FollowLinks(place.host);
  if (host == place.host) {
    target.dir = place.dir;
    target.name = place.name;
    return target;
  }
  target.own = HostDirectory::Open(DirOf(host));
  if (!target.own) Fail(errno, false, host, Access::kInDirectory);
  target.name = host.substr(host.rfind('/') + 1);
  return target;
}

void FileSystem::Replace(const std::string& dos, const std::string& data, bool durable) {
  At(dos, [&](Place& place) {
    // A name gone since the listing was read is looked up again (spelt otherwise now, or not
    // there): a rewrite never makes a second spelling beside the file.
    for (int tries = 0;; ++tries) {
      Target target = RewriteTarget(place);
      const bool listed = place.entry && !target.own && tries < 2;
      if (ReplaceIn(target.get(), target.name, data, durable, listed)) return;
      Refresh(place);
    }
  });
}

bool FileSystem::ReplaceIn(HostDirectory& dir, const std::string& name, const std::string& data,
                           bool durable, bool listed, struct stat* status) {
  const std::string host = dir.host() + (dir.host() == "/" ? "" : "/") + name;
  struct stat old {};
  const bool existed = fstatat(dir.fd(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (listed && !existed && errno == ENOENT) return false;
  if (existed && !S_ISREG(old.st_mode)) throw Failure{kPathFileAccessError};
  // The directory lets anybody who may write in it rename a new file over this one; only
  // whoever may write the file itself may rewrite it.
  if (existed && !MayWrite(dir.fd(), name, old))
    throw Failure{kPermissionDenied, "", LastingDenial(EACCES, host, Access::kWrite)};
  Replacement how;
  how.dir = &dir.status();
  how.replaced = existed ? &old : nullptr;
  how.flush = durable ? Flush::kFile : Flush::kNone;
  how.lock = true;
  how.before_rename = [this] { CheckHeldLocks(); };  // the last moment to find a lock gone
  int err = EEXIST;
  for (int tries = 0; err == EEXIST && tries < 100; ++tries)
    err = ReplaceAt(dir.fd(), TempName(), name, data, how, status);
  if (err != 0) Fail(err, true, host, Access::kInDirectory);
  dir.Added(name, DT_REG);
  RemoveStaleTemps(dir);
  return true;
}

void FileSystem::Copy(const std::string& from, const std::string& to) {
  CopyData(ReadAll(from), to);
}

void FileSystem::CopyData(const std::string& data, const std::string& to) {
  At(to, [&](Place& place) {
    const size_t hash = std::hash<std::string>{}(data);
    auto stamp_of = [&](const struct stat& st) {
      return CopyStamp{st.st_dev, st.st_ino, st.st_size, Nanos(st.st_mtim), Nanos(st.st_ctim),
                       hash};
    };
    for (int tries = 0;; ++tries) {
      Target target = RewriteTarget(place);
      HostDirectory& dir = target.get();
      const std::string key = dir.host() + "/" + target.name;
      // A destination that already holds exactly these bytes is that copy: one look at it
      // when this run wrote or read it and it has not changed since, else reading it costs
      // less than writing it again.
      struct stat st {};
      const bool there = fstatat(dir.fd(), target.name.c_str(), &st, 0) == 0;
      if (!there && errno == ENOENT && place.entry && !target.own && tries < 2) {
        Refresh(place);  // gone since the listing was read: looked up again
        continue;
      }
      if (there && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(data.size())) {
        const CopyStamp now = stamp_of(st);
        auto known = copies_.find(key);
        if (known != copies_.end() && known->second == now) return;
        UniqueFd fd(openat(dir.fd(), target.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        std::string have(data.size(), '\0');
        size_t got = 0;
        while (fd && got < have.size()) {
          ssize_t r = pread(fd.get(), &have[got], have.size() - got, static_cast<off_t>(got));
          if (r < 0 && errno == EINTR) continue;
          if (r <= 0) break;
          got += static_cast<size_t>(r);
        }
        if (got == have.size() && have == data) {
          copies_[key] = now;
          return;
        }
      }
      struct stat written {};
      ReplaceIn(dir, target.name, data, false, false, &written);
      if (written.st_ino != 0) copies_[key] = stamp_of(written);
      return;
    }
  });
}

}  // namespace cronella
