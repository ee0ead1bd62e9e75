#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/failure.h"

namespace cronella {
namespace {

void WriteAllFd(int fd, const char* p, size_t n, bool* ok) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      *ok = false;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

std::string DirOf(const std::string& host) {
  size_t cut = host.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return host.substr(0, cut);
}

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
  static unsigned long long seed =
      static_cast<unsigned long long>(getpid()) * 6364136223846793005ULL ^
      static_cast<unsigned long long>(time(nullptr));
  std::string name = "~CR";
  unsigned long pid = static_cast<unsigned long>(getpid());
  std::string digits;
  for (int i = 0; i < 5; ++i, pid /= 36) digits.insert(digits.begin(), kDigits36[pid % 36]);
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

// A user or group by name, else by number.
std::string UserName(uid_t uid) {
  const struct passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}
std::string GroupName(gid_t gid) {
  const struct group* gr = getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

// "0644 bbs:bbs": what a sysop needs to see to mend a refusal.
std::string Permissions(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string(mode) + " " + UserName(st.st_uid) + ":" + GroupName(st.st_gid);
}

// Names the file of a failure that escapes `op`, unless a deeper call named its own.
template <class F>
auto OnFile(const std::string& dos, F&& op) -> decltype(op()) {
  try {
    return op();
  } catch (Failure& f) {
    if (f.file.empty()) f.file = dos;
    throw;
  }
}

void SleepFor(double seconds) {
  struct timespec t {0, static_cast<long>(seconds * 1e9)};
  nanosleep(&t, nullptr);
}

}  // namespace

bool NoLocksHere(int err) { return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP; }

bool HasControlCharacter(const std::string& name) {
  for (unsigned char c : name)
    if (c < 32 || c == 127) return true;
  return false;
}

void AppendHandle::Write(const std::string& data) {
  OnFile(dos_, [&] {
    fs_.CheckFault(host_);
    bool ok = true;
    WriteAllFd(fd_.get(), data.data(), data.size(), &ok);
    if (!ok) throw Failure{FailureFromErrno(errno)};
  });
}

std::string FileSystem::Host(const std::string& dos, bool* parent_exists) const {
  // A control character (a NUL above all) would make the host see another name than the one
  // checked here.
  if (HasControlCharacter(dos)) throw Failure{kBadFileName};
  std::optional<HostLocation> loc = drives_.Resolve(dos);
  if (!loc) throw Failure{kPathNotFound};  // as DOS answers for an absent drive
  if (parent_exists) *parent_exists = loc->parent_exists;
  return loc->host;
}

std::string LastingDenial(int err, const std::string& host, Access access) {
  if (err == EROFS) return "Read-only file system";
  if (err != EACCES && err != EPERM) return "";  // busy, or held by another process
  struct stat st {};
  if (access != Access::kInDirectory && stat(host.c_str(), &st) == 0) {
    const char* what = err == EPERM                ? "Not permitted"
                       : access == Access::kRead   ? "No read permission"
                       : (st.st_mode & 0222) == 0 ? "Read-only file"
                                                   : "No write permission";
    return std::string(what) + " (" + Permissions(st) + ")";
  }
  // A file to be made, renamed or removed, or one behind a directory that may not be entered:
  // its directory decides.
  if (stat(DirOf(host).c_str(), &st) != 0) return "No access to its directory";
  const char* what = err == EPERM               ? "Not permitted in its directory"
                     : access == Access::kRead ? "No access to its directory"
                                               : "No write permission in its directory";
  return std::string(what) + " (" + Permissions(st) + ")";
}

void FileSystem::Fail(int err, bool parent_exists, const std::string& host, Access access) const {
  int number = FailureFromErrno(err);
  if (number == kFileNotFound && !parent_exists) number = kPathNotFound;
  Failure f{number};
  if (number == kPermissionDenied && !host.empty()) f.lasting = LastingDenial(err, host, access);
  throw f;
}

void FileSystem::InjectFault(const std::string& dos, int number, int times,
                             const std::string& lasting) {
  faults_[Host(dos)] = {number, times, lasting};
}

void FileSystem::CheckFault(const std::string& host) {
  if (faults_.empty()) return;
  auto it = faults_.find(host);
  if (it == faults_.end()) return;
  Failure f{it->second.number};
  f.lasting = it->second.lasting;
  if (--it->second.times <= 0) faults_.erase(it);
  throw f;
}

int FileSystem::OpenRegular(const std::string& host, int flags, bool write, bool parent) const {
  if (write) {
    struct stat st {};
    // DOS's read-only attribute: no write permission for anybody.
    if (stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
      throw Failure{kPermissionDenied, "", LastingDenial(EACCES, host, Access::kWrite)};
  }
  // Never blocks: a FIFO opened for reading would wait for a writer for ever.
  const int base = flags | O_NONBLOCK | O_CLOEXEC;
  const Access access = write ? Access::kWrite : Access::kRead;
  int raw = -1;
  bool created = false;
  if (flags & O_CREAT) {
    // Made here, or there already: only a file made here takes its directory's group access.
    // A name that keeps vanishing and coming back (or a dangling link) is opened as it comes.
    for (int tries = 0; raw < 0 && tries < 3; ++tries) {
      raw = open(host.c_str(), base | O_EXCL, 0666);
      if (raw >= 0) {
        created = true;
        break;
      }
      if (errno != EEXIST) Fail(errno, parent, host, access);
      raw = open(host.c_str(), base & ~O_CREAT);
      if (raw < 0 && errno != ENOENT) Fail(errno, parent, host, access);
    }
  }
  if (raw < 0) raw = open(host.c_str(), base, 0666);
  UniqueFd fd(raw);
  if (fd.get() < 0) Fail(errno, parent, host, access);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) Fail(errno, parent);
  if (!S_ISREG(st.st_mode)) throw Failure{kPathFileAccessError};
  if (created) ShareWithDirectory(fd.get(), DirOf(host));
  int fl = fcntl(fd.get(), F_GETFL);
  if (fl >= 0) fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  return fd.release();
}

bool FileSystem::IsFile(const std::string& dos) const {
  if (HasControlCharacter(dos)) return false;
  std::optional<HostLocation> loc = drives_.Resolve(dos);
  if (!loc || !loc->parent_exists) return false;
  struct stat st {};
  return stat(loc->host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int64_t> FileSystem::ModifiedTime(const std::string& dos) const {
  if (HasControlCharacter(dos)) return std::nullopt;
  std::optional<HostLocation> loc = drives_.Resolve(dos);
  struct stat st {};
  if (!loc || !loc->parent_exists || stat(loc->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

int64_t FileSystem::Length(const std::string& dos) {
  return OnFile(dos, [&]() -> int64_t {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) Fail(errno, parent, host, Access::kRead);
    if (!S_ISREG(st.st_mode)) throw Failure{kPathFileAccessError};
    return st.st_size;
  });
}

int64_t FileSystem::OpenRandom(const std::string& dos) {
  return OnFile(dos, [&]() -> int64_t {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    UniqueFd fd(OpenRegular(host, O_RDWR | O_CREAT, true, parent));
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) Fail(errno, parent);
    return st.st_size;
  });
}

std::string FileSystem::ReadAll(const std::string& dos, int64_t limit) {
  return OnFile(dos, [&] {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    UniqueFd fd(OpenRegular(host, O_RDONLY, false, parent));
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && st.st_size > limit) throw Failure{kOutOfMemory};
    std::string out;
    char buf[65536];
    for (;;) {
      ssize_t r = read(fd.get(), buf, sizeof buf);
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno, parent);
      }
      if (r == 0) break;
      if (static_cast<int64_t>(out.size()) + r > limit) throw Failure{kOutOfMemory};  // growing
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  });
}

std::string FileSystem::ReadAt(const std::string& dos, int64_t offset, size_t count) {
  return OnFile(dos, [&] {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    UniqueFd fd(OpenRegular(host, O_RDONLY, false, parent));
    std::string out(count, '\0');
    size_t got = 0;
    while (got < count) {
      ssize_t r = pread(fd.get(), &out[got], count - got, offset + static_cast<int64_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno, parent);
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  });
}

void FileSystem::WriteAt(const std::string& dos, int64_t offset, const std::string& data) {
  OnFile(dos, [&] {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    UniqueFd fd(OpenRegular(host, O_RDWR | O_CREAT, true, parent));
    CheckHeldLocks();
    size_t done = 0;
    while (done < data.size()) {
      ssize_t w = pwrite(fd.get(), data.data() + done, data.size() - done,
                         offset + static_cast<int64_t>(done));
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail(errno, parent);
      }
      done += static_cast<size_t>(w);
    }
  });
}

void FileSystem::Append(const std::string& dos, const std::string& data) {
  OnFile(dos, [&] {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    UniqueFd fd(OpenRegular(host, O_WRONLY | O_CREAT | O_APPEND, true, parent));
    bool ok = true;
    WriteAllFd(fd.get(), data.data(), data.size(), &ok);
    if (!ok) Fail(errno, parent);
  });
}

std::unique_ptr<AppendHandle> FileSystem::OpenAppend(const std::string& dos) {
  return OnFile(dos, [&] {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    UniqueFd fd(OpenRegular(host, O_WRONLY | O_CREAT | O_APPEND, true, parent));
    return std::make_unique<AppendHandle>(*this, std::move(fd), host, dos);
  });
}

void FileSystem::RemoveStaleTemps(const std::string& dir) {
  if (!swept_.insert(dir).second) return;  // once per directory and run
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (struct dirent* e = readdir(d)) {
    const long pid = TempOwner(e->d_name);
    if (pid <= 0) continue;
    // A live writer keeps its process, and holds a lock on the file while it writes.
    if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + "/" + e->d_name;
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) continue;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (fcntl(fd.get(), F_OFD_SETLK, &lk) != 0 && !NoLocksHere(errno)) continue;
    stale.push_back(path);
  }
  closedir(d);
  for (const std::string& path : stale) unlink(path.c_str());
}

void FileSystem::Replace(const std::string& dos, const std::string& data, bool durable) {
  if (before_replace_) {
    const auto hook = before_replace_;  // a hook may replace itself
    hook(dos);
  }
  OnFile(dos, [&] {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    if (!parent) throw Failure{kPathNotFound};
    ReplaceHost(FollowLinks(host), data, durable);
  });
}

void FileSystem::ReplaceHost(const std::string& host, const std::string& data, bool durable) {
  const bool parent = true;
  struct stat old {};
  const bool existed = stat(host.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) throw Failure{kPathFileAccessError};
  if (existed && (old.st_mode & 0222) == 0)  // read-only
    throw Failure{kPermissionDenied, "", LastingDenial(EACCES, host, Access::kWrite)};
  const std::string dir = DirOf(host);
  std::string tmp;
  int raw = -1;
  for (int tries = 0; raw < 0 && tries < 100; ++tries) {
    tmp = dir + "/" + TempName();
    // A new file is made as any create would make it (the umask applies); a replacement is
    // kept private until it has the old file's access.
    raw = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
    if (raw < 0 && errno != EEXIST) Fail(errno, parent, tmp, Access::kInDirectory);
  }
  if (raw < 0) Fail(EEXIST, parent);
  UniqueFd fd(raw);
  // The final access from the start: a temporary file that its writer left behind when it
  // died is then the group's to sweep away too.
  ShareWithDirectory(fd.get(), dir, existed ? &old : nullptr);
  // Held until the rename is done: a sweep by another process leaves a locked file alone.
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  fcntl(fd.get(), F_OFD_SETLK, &lk);
  bool ok = true;
  WriteAllFd(fd.get(), data.data(), data.size(), &ok);
  int err = errno;
  if (ok && durable && fsync(fd.get()) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) {
    try {
      CheckHeldLocks();  // the last moment to find that a writer's lock is gone
    } catch (...) {
      unlink(tmp.c_str());
      throw;
    }
  }
  if (ok && rename(tmp.c_str(), host.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    Fail(err, parent, host, Access::kInDirectory);
  }
  if (const int err = fd.Close(); err != 0 && durable) Fail(err, parent);
  RemoveStaleTemps(dir);
}

void FileSystem::Remove(const std::string& dos) {
  OnFile(dos, [&] {
    bool parent = true;
    std::string host = Host(dos, &parent);
    CheckFault(host);
    struct stat st {};
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Failure{kPathFileAccessError};
    if (unlink(host.c_str()) != 0) Fail(errno, parent, host, Access::kInDirectory);
  });
}

void FileSystem::Copy(const std::string& from, const std::string& to) {
  const std::string data = ReadAll(from);
  OnFile(to, [&] {
    bool parent = true;
    const std::string host = Host(to, &parent);
    CheckFault(host);
    if (!parent) throw Failure{kPathNotFound};
    const std::string target = FollowLinks(host);
    // A destination that already holds exactly these bytes is that copy: reading it costs
    // less than writing it again.
    struct stat st {};
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == static_cast<off_t>(data.size())) {
      UniqueFd fd(open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      std::string have(data.size(), '\0');
      size_t got = 0;
      while (fd.get() >= 0 && got < have.size()) {
        ssize_t r = pread(fd.get(), &have[got], have.size() - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      if (got == have.size() && have == data) return;
    }
    ReplaceHost(target, data, false);
  });
}

void FileSystem::Locked(const std::string& dos, const std::function<void()>& fn) {
  bool parent = true;
  std::string host;
  // The lock is on the named file; what fn does names its own files.
  UniqueFd fd(OnFile(dos, [&] {
    host = Host(dos, &parent);
    CheckFault(host);
    return OpenRegular(host, O_RDWR, true, parent);
  }));
  // An open-file-description lock: unlike a classic POSIX lock it is not dropped when fn()
  // opens and closes the same file through other descriptors.
  double waited = 0;
  for (int i = 0;; ++i) {
    const int err = TryWriteLock(fd.get());
    if (err == 0) break;
    if (NoLocksHere(err)) break;  // a file system without locks: written as without them
    if (err != EAGAIN && err != EACCES && err != EINTR) OnFile(dos, [&] { Fail(err, parent); });
    // Held by another of our processes: the handler's retries.
    if (waited >= lock_wait_) throw Failure{kPermissionDenied, dos};
    waited += LockBackoff(i);
  }
  fn();  // released when the descriptor closes
}

int FileSystem::TryWriteLock(int fd) const {
  if (no_locks_) return ENOLCK;
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lk) == 0 ? 0 : errno;
}

double FileSystem::LockBackoff(int attempt) {
  const double pause = attempt < 20 ? 0.001 : 0.02;
  SleepFor(pause);
  return pause;
}

namespace {

void ShareWith(int fd, const struct stat* dir, const struct stat* replaced) {
  struct stat self {};
  if (fstat(fd, &self) != 0) return;
  mode_t mode = (replaced ? replaced->st_mode : self.st_mode) & 07777;
  gid_t gid = replaced ? replaced->st_gid : dir ? dir->st_gid : self.st_gid;
  if (dir && (dir->st_mode & S_IWGRP)) mode |= S_IRGRP | S_IWGRP;
  // A group is only ours to give as a member of it (or as root): else the file keeps the one
  // it was made with. Root's rewrite keeps the owner too, so that the BBS's user still owns
  // its files after root ran a reset.
  const bool owner = replaced && replaced->st_uid != self.st_uid &&
                     fchown(fd, replaced->st_uid, gid) == 0;
  if (!owner && gid != self.st_gid && fchown(fd, static_cast<uid_t>(-1), gid) != 0)
    gid = self.st_gid;
  // A change of group drops the set-id bits; they are set again with the rest.
  if (mode != (self.st_mode & 07777) || gid != self.st_gid || owner) fchmod(fd, mode);
}

}  // namespace

void ShareWithDirectory(int fd, const std::string& dir, const struct stat* replaced) {
  struct stat d {};
  ShareWith(fd, stat(dir.c_str(), &d) == 0 ? &d : nullptr, replaced);
}

void ShareWithDirectory(int fd, int dir_fd) {
  struct stat d {};
  ShareWith(fd, fstat(dir_fd, &d) == 0 ? &d : nullptr, nullptr);
}

LineReader::LineReader(std::string data) : data_(std::move(data)) {
  end_ = data_.size();
  while (end_ > 0 && data_[end_ - 1] == '\x1a') --end_;
}

std::string LineReader::Next(std::string* ending) {
  if (pos_ >= end_) throw Failure{kInputPastEnd};
  size_t nl = data_.find('\n', pos_);
  size_t stop = nl == std::string::npos || nl > end_ ? end_ : nl;
  std::string line = data_.substr(pos_, stop - pos_);
  const bool cr = !line.empty() && line.back() == '\r';
  if (cr) line.pop_back();
  if (ending) *ending = std::string(cr ? "\r" : "") + (stop == end_ ? "" : "\n");
  pos_ = stop == end_ ? end_ : stop + 1;
  return line;
}

std::vector<std::string> SplitLines(const std::string& data) {
  LineReader r(data);
  std::vector<std::string> lines;
  while (!r.AtEnd()) lines.push_back(r.Next());
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace cronella
