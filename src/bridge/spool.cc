#include "bridge/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

bool WriteAtomically(const std::string& dir, const std::string& name, const std::string& text) {
  // A dot name: DOS never asks for it, and the service never takes it for a request.
  const std::string tmp = dir + "/." + name + ".tmp";
  // Made anew, never through what stands there: the spool is writable from the nodes.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The nodes' DOS may run as another user of the BBS's group: it reads and removes answers.
  ShareWithDirectory(fd, dir);
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(tmp.c_str(), (dir + "/" + name).c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

std::optional<FileInfo> Stat(const std::string& path) {
  struct stat st {};
  // A symbolic link is no request, nor an answer, whatever it points to.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileInfo{static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime)};
}

std::string ReadHead(const std::string& path, size_t max) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return out;
  out.resize(max);
  size_t got = 0;
  while (got < max) {
    ssize_t n = read(fd, &out[got], max - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(got);
  return out;
}

long long FileClockNow(const std::string& dir) {
  const std::string probe = dir + "/.clock";
  unlink(probe.c_str());
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ShareWithDirectory(fd, dir);
    ssize_t ignored = write(fd, "t", 1);
    (void)ignored;
    close(fd);
  }
  std::optional<FileInfo> info = Stat(probe);
  return info ? info->mtime : static_cast<long long>(std::time(nullptr));
}

}  // namespace bridge
}  // namespace cronella
