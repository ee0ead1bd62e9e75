#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

}  // namespace

std::string FileSystem::Host(const std::string& dos, bool* parent_exists) const {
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

bool FileSystem::IsFile(const std::string& dos) const {
  std::optional<HostLocation> loc = drives_.Resolve(dos);
  if (!loc || !loc->parent_exists) return false;
  struct stat st {};
  return stat(loc->host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSystem::Length(const std::string& dos) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) Fail(errno, parent);
  if (S_ISDIR(st.st_mode)) throw Failure{kPathFileAccessError};
  return st.st_size;
}

int64_t FileSystem::OpenRandom(const std::string& dos) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail(errno, parent);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) Fail(errno, parent);
  return st.st_size;
}

std::string FileSystem::ReadAll(const std::string& dos) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail(errno, parent);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t r = read(fd.get(), buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(errno, parent);
    }
    if (r == 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

std::string FileSystem::ReadAt(const std::string& dos, int64_t offset, size_t count) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail(errno, parent);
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
  Fd fd(open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail(errno, parent);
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
  Fd fd(open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail(errno, parent);
  bool ok = true;
  WriteAllFd(fd.get(), data.data(), data.size(), &ok);
  if (!ok) Fail(errno, parent);
}

void FileSystem::Replace(const std::string& dos, const std::string& data) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  if (!parent) throw Failure{kPathNotFound};
  std::string tmp = DirOf(host) + "/.cronella-XXXXXX";
  Fd fd(mkstemp(&tmp[0]));
  if (fd.get() < 0) Fail(errno, parent);
  bool ok = true;
  WriteAllFd(fd.get(), data.data(), data.size(), &ok);
  int err = errno;
  if (ok && fsync(fd.get()) != 0) {
    ok = false;
    err = errno;
  }
  // mkstemp makes 0600; keep an existing file's mode, else what a plain create would give.
  struct stat st {};
  if (ok) fchmod(fd.get(), stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : CreateMode());
  if (close(fd.release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(tmp.c_str(), host.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    Fail(err, parent);
  }
}

void FileSystem::Remove(const std::string& dos) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  struct stat st {};
  if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Failure{kPathFileAccessError};
  if (unlink(host.c_str()) != 0) Fail(errno, parent);
}

void FileSystem::Copy(const std::string& from, const std::string& to) { Replace(to, ReadAll(from)); }

void FileSystem::Locked(const std::string& dos, const std::function<void()>& fn) {
  bool parent = true;
  std::string host = Host(dos, &parent);
  CheckFault(host);
  Fd fd(open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail(errno, parent);
  // An open-file-description lock: unlike a classic POSIX lock it is not dropped when fn()
  // opens and closes the same file through other descriptors.
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  while (fcntl(fd.get(), F_OFD_SETLKW, &lk) != 0) {
    if (errno != EINTR) Fail(errno, parent);
  }
  fn();  // released when the descriptor closes
}

LineReader::LineReader(std::string data) : data_(std::move(data)) {
  size_t z = data_.find('\x1a');
  end_ = z == std::string::npos ? data_.size() : z;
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
