#include "bridge/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files.h"

namespace cronella {
namespace bridge {

bool IsRequestName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (char extra : std::string("!#$%&'()-@^_`{}~")) ok = ok || c == extra;
    if (!ok) return false;
  }
  return true;
}

bool EndsWith(const std::string& s, const char* end) {
  size_t n = std::strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

std::string RequestOf(const std::string& name) {
  if (!EndsWith(name, ".ANS") && !EndsWith(name, ".RUN")) return "";
  std::string base = name.substr(0, name.size() - 4);
  return IsRequestName(base) ? base : "";
}

bool OwnDotFile(const std::string& name) {
  if (name.empty() || name[0] != '.') return false;
  if (EndsWith(name, ".tmp")) {
    // ".NAME.ANS.tmp" (of an older service), or ".NAME.ANS.HOST-PID.tmp": request names hold
    // no dot, so the name's own part ends four characters after its first dot.
    const size_t dot = name.find('.', 1);
    if (dot == std::string::npos || dot + 4 > name.size() - 4) return false;
    const bool tagged = dot + 4 < name.size() - 4;
    return !RequestOf(name.substr(1, dot + 3)).empty() && (!tagged || name[dot + 4] == '.');
  }
  return name.compare(0, 7, ".clock-") == 0 || name == ".claim" || EndsWith(name, ".claim");
}

std::vector<std::string> Entries(int dir) {
  std::vector<std::string> names;
  UniqueFd fd(dup(dir));
  DIR* d = fd ? fdopendir(fd.get()) : nullptr;
  if (!d) return names;
  fd.release();  // the listing's now
  rewinddir(d);
  while (struct dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

std::string HostName() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return host;
}

UniqueFd CreateAt(int dir, const std::string& name, bool fresh) {
  // Never through what stands there: the spool is writable from the nodes.
  if (fresh) unlinkat(dir, name.c_str(), 0);
  int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_WRONLY | O_EXCL : O_RDWR);
  UniqueFd fd(openat(dir, name.c_str(), flags, 0666));
  // The nodes' DOS may run as another user of the BBS's group: it reads and removes answers.
  if (fd) ShareWithDirectory(fd.get(), dir);
  return fd;
}

bool WriteAtomically(int dir, const std::string& name, const std::string& text, Flush flush) {
  // A dot name: DOS never asks for it, and the service never takes it for a request. Named
  // after this process: another service on the same spool never writes into it.
  static const std::string host = HostName();
  const std::string tmp = "." + name + "." + host + "-" + std::to_string(getpid()) + ".tmp";
  Replacement how;  // a new file's access: what stood in the spool is nobody's to copy
  how.flush = flush;
  int err = ReplaceAt(dir, tmp, name, text, how);
  if (err == EEXIST) {
    // Left by a service of the same number that died, or put there: never written through.
    unlinkat(dir, tmp.c_str(), 0);
    err = ReplaceAt(dir, tmp, name, text, how);
  }
  errno = err;
  return err == 0;
}

bool FileInfo::Regular() const { return S_ISREG(type); }

bool FileInfo::SameAs(const FileInfo& o) const {
  return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
}

namespace {
FileInfo Info(const struct stat& st) {
  FileInfo f;
  f.type = st.st_mode & S_IFMT;
  f.size = static_cast<long long>(st.st_size);
  f.mtime = static_cast<long long>(st.st_mtim.tv_sec);
  f.mtime_ns = f.mtime * 1000000000LL + st.st_mtim.tv_nsec;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  return f;
}
}  // namespace

std::optional<FileInfo> StatAt(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return Info(st);
}

std::string ReadHeadAt(int dir, const std::string& name, size_t max, FileInfo* info) {
  std::string out;
  // O_NONBLOCK: a FIFO put in a request's place must not hold the service up.
  UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd) return out;
  // The times as StatAt gives them (a shifted clock in tests may fake one call and not the
  // other), of the very file that was opened.
  struct stat st {}, named {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != st.st_ino)
    return out;
  if (info) *info = Info(named);
  out.resize(max);
  size_t got = 0;
  while (got < max) {
    ssize_t n = read(fd.get(), &out[got], max - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

bool RemoveAt(int dir, const std::string& name) { return unlinkat(dir, name.c_str(), 0) == 0; }

long long FileClockNow(int dir) {
  // Named after this process: services on other hosts may probe the same directory.
  const std::string probe = ".clock-" + HostName() + "-" + std::to_string(getpid());
  std::optional<FileInfo> info;
  if (UniqueFd fd = CreateAt(dir, probe, true)) {
    ssize_t ignored = write(fd.get(), "t", 1);
    (void)ignored;
    fd.reset();
    info = StatAt(dir, probe);
    RemoveAt(dir, probe);
  }
  return info ? info->mtime : static_cast<long long>(std::time(nullptr));
}

const char* KindOf(mode_t type) {
  switch (type) {
    case S_IFREG: return "a file";
    case S_IFDIR: return "a directory";
    case S_IFLNK: return "a symbolic link";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR:
    case S_IFBLK: return "a device";
  }
  return "an odd entry";
}

}  // namespace bridge
}  // namespace cronella
