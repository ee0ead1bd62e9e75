#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/failure.h"

namespace cronella {
namespace {

mode_t CreateMode() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

// Closes a descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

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

bool NoLocksHere(int err) { return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP; }

void SleepFor(double seconds) {
  struct timespec t {0, static_cast<long>(seconds * 1e9)};
  nanosleep(&t, nullptr);
}

}  // namespace

bool HasControlCharacter(const std::string& name) {
  for (unsigned char c : name)
    if (c < 32 || c == 127) return true;
  return false;
}

AppendHandle::~AppendHandle() {
  if (fd_ >= 0) close(fd_);
}

void AppendHandle::Write(const std::string& data) {
  fs_.CheckFault(host_);
  bool ok = true;
  WriteAllFd(fd_, data.data(), data.size(), &ok);
  if (!ok) throw Failure{FailureFromErrno(errno)};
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


void FileSystem::Fail(int err, bool parent_exists) const {
  int number = FailureFromErrno(err);
  if (number == kFileNotFound && !parent_exists) number = kPathNotFound;
  throw Failure{number};
}

void FileSystem::InjectFault(const std::string& dos, int number, int times) {
  faults_[Host(dos)] = {number, times};
}

void FileSystem::CheckFault(const std::string& host) {
  if (faults_.empty()) return;
  auto it = faults_.find(host);
  if (it == faults_.end()) return;
  int number = it->second.first;
  if (--it->second.second <= 0) faults_.erase(it);
  throw Failure{number};
}

int FileSystem::OpenRegular(const std::string& host, int flags, bool write, bool parent) const {
  if (write) {
    struct stat st {};
    // DOS's read-only attribute: no write permission for anybody.
    if (stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
      throw Failure{kPermissionDenied};
  }
  // Never blocks: a FIFO opened for reading would wait for a writer for ever.
  Fd fd(open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail(errno, parent);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) Fail(errno, parent);
  if (!S_ISREG(st.st_mode)) throw Failure{kPathFileAccessError};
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
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) Fail(errno, parent);
  if (!S_ISREG(st.st_mode)) throw Failure{kPathFileAccessError};
  return st.st_size;
}

int64_t FileSystem::OpenRandom(const std::string& dos) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(OpenRegular(host, O_RDWR | O_CREAT, true, parent));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) Fail(errno, parent);
  return st.st_size;
}

std::string FileSystem::ReadAll(const std::string& dos, int64_t limit) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(OpenRegular(host, O_RDONLY, false, parent));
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
}

std::string FileSystem::ReadAt(const std::string& dos, int64_t offset, size_t count) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(OpenRegular(host, O_RDONLY, false, parent));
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
}

void FileSystem::WriteAt(const std::string& dos, int64_t offset, const std::string& data) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(OpenRegular(host, O_RDWR | O_CREAT, true, parent));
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
}

void FileSystem::Append(const std::string& dos, const std::string& data) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(OpenRegular(host, O_WRONLY | O_CREAT | O_APPEND, true, parent));
  bool ok = true;
  WriteAllFd(fd.get(), data.data(), data.size(), &ok);
  if (!ok) Fail(errno, parent);
}

std::unique_ptr<AppendHandle> FileSystem::OpenAppend(const std::string& dos) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  int fd = OpenRegular(host, O_WRONLY | O_CREAT | O_APPEND, true, parent);
  return std::make_unique<AppendHandle>(*this, fd, host);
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
    Fd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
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
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  if (!parent) throw Failure{kPathNotFound};
  ReplaceHost(FollowLinks(host), data, durable);
}

void FileSystem::ReplaceHost(const std::string& host, const std::string& data, bool durable) {
  const bool parent = true;
  struct stat old {};
  const bool existed = stat(host.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) throw Failure{kPathFileAccessError};
  if (existed && (old.st_mode & 0222) == 0) throw Failure{kPermissionDenied};  // read-only
  const std::string dir = DirOf(host);
  std::string tmp;
  int raw = -1;
  for (int tries = 0; raw < 0 && tries < 100; ++tries) {
    tmp = dir + "/" + TempName();
    raw = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw < 0 && errno != EEXIST) Fail(errno, parent);
  }
  if (raw < 0) Fail(EEXIST, parent);
  Fd fd(raw);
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
  // The temporary file is made 0600; keep an existing file's mode, else a plain create's.
  if (ok) fchmod(fd.get(), existed ? (old.st_mode & 07777) : CreateMode());
  if (ok && rename(tmp.c_str(), host.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    Fail(err, parent);
  }
  if (close(fd.release()) != 0 && durable) Fail(errno, parent);
  RemoveStaleTemps(dir);
}

void FileSystem::Remove(const std::string& dos) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  struct stat st {};
  if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Failure{kPathFileAccessError};
  if (unlink(host.c_str()) != 0) Fail(errno, parent);
}

void FileSystem::Copy(const std::string& from, const std::string& to) {
  const std::string data = ReadAll(from);
  bool parent = true;
  const std::string host = Host(to, &parent);
  CheckFault(host);
  if (!parent) throw Failure{kPathNotFound};
  const std::string target = FollowLinks(host);
  // A destination that already holds exactly these bytes is that copy: reading it costs less
  // than writing it again.
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size == static_cast<off_t>(data.size())) {
    Fd fd(open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
}

void FileSystem::Locked(const std::string& dos, const std::function<void()>& fn) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(OpenRegular(host, O_RDWR, true, parent));
  // An open-file-description lock: unlike a classic POSIX lock it is not dropped when fn()
  // opens and closes the same file through other descriptors.
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  // Our own holders keep it for a moment: short looks first, then longer ones, up to a bound.
  double waited = 0;
  for (int i = 0;; ++i) {
    if (!no_locks_ && fcntl(fd.get(), F_OFD_SETLK, &lk) == 0) break;
    const int err = no_locks_ ? ENOLCK : errno;
    if (NoLocksHere(err)) break;  // a file system without locks: written as without them
    if (err != EAGAIN && err != EACCES && err != EINTR) Fail(err, parent);
    if (waited >= lock_wait_) throw Failure{kPermissionDenied};  // the handler's retries
    const double pause = i < 20 ? 0.001 : 0.02;
    SleepFor(pause);
    waited += pause;
  }
  fn();  // released when the descriptor closes
}

LineReader::LineReader(std::string data) : data_(std::move(data)) {
  end_ = data_.size();
  while (end_ > 0 && data_[end_ - 1] == '\x1a') --end_;
}

std::string LineReader::Next() {
  if (pos_ >= end_) throw Failure{kInputPastEnd};
  size_t nl = data_.find('\n', pos_);
  size_t stop = nl == std::string::npos || nl > end_ ? end_ : nl;
  std::string line = data_.substr(pos_, stop - pos_);
  if (!line.empty() && line.back() == '\r') line.pop_back();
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
