#include "platform/hostdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace cronella {
namespace {

bool SameEntries(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::string LowerName(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string UpperName(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::optional<HostDirectory> HostDirectory::Open(int parent, const std::string& name,
                                                 const std::string& host) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const int at = parent >= 0 ? parent : AT_FDCWD;
  UniqueFd fd(openat(at, name.c_str(), kFlags | O_NOFOLLOW));
  // A node directory that is a link is the sysop's layout: it is taken once, here, and every
  // file in it is then reached through this descriptor whatever the link comes to name.
  if (!fd && (errno == ELOOP || errno == ENOTDIR)) fd.reset(openat(at, name.c_str(), kFlags));
  bool listable = true;
  if (!fd && errno == EACCES) {
    fd.reset(openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    listable = false;
  }
  if (!fd) return std::nullopt;
  HostDirectory dir(host, std::move(fd));
  dir.listable_ = listable;
  if (fstat(dir.fd(), &dir.status_) != 0) return std::nullopt;
  dir.current_ = true;
  return dir;
}

bool HostDirectory::Read() {
  if (!current_ && fstat(fd(), &status_) != 0) return false;
  current_ = true;  // taken before the entries: a change while they are read shows later
  names_.clear();
  if (lseek(fd(), 0, SEEK_SET) != 0) return false;
  alignas(8) char buf[32768];
  for (;;) {
    const ssize_t n = getdents64(fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      names_[UpperName(name)].push_back(Entry{name, e->d_type});
    }
  }
  listed_ = true;
  return true;
}

std::optional<HostDirectory::Entry> HostDirectory::Lookup(const std::string& name) const {
  const std::string upper = UpperName(name);
  auto it = names_.find(upper);
  if (it == names_.end() || it->second.empty()) return std::nullopt;
  const std::vector<Entry>& found = it->second;
  // Nearly always the only spelling there is: whichever the spelling asked, it is the one.
  if (found.size() == 1) return found.front();
  // As a DOS-era file is usually spelt: as given, then upper case, then lower case.
  for (const std::string& spelling : {name, upper, LowerName(name)})
    for (const Entry& e : found)
      if (e.name == spelling) return e;
  return found.front();
}

std::optional<HostDirectory::Entry> HostDirectory::Find(const std::string& name) {
  if (!listable_) {
    blocked_ = false;
    for (const std::string& spelling : {name, UpperName(name), LowerName(name)}) {
      struct stat st {};
      if (fstatat(fd(), spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Entry{spelling, static_cast<unsigned char>(IFTODT(st.st_mode))};
      if (errno != ENOENT) {
        blocked_ = errno == EACCES;
        break;
      }
    }
    return std::nullopt;
  }
  const bool fresh = !listed_;
  if (!listed_ && !Read()) return std::nullopt;
  if (std::optional<Entry> e = Lookup(name)) return e;
  if (fresh) return std::nullopt;  // read just now
  // Not there when read: read again only if the directory changed since (another program
  // made the file, or our own changes left the state unknown).
  struct stat now {};
  if (fstat(fd(), &now) != 0) return std::nullopt;
  if (current_ && SameEntries(now, status_)) return std::nullopt;
  status_ = now;
  current_ = true;
  Read();
  return Lookup(name);
}

void HostDirectory::Added(const std::string& name, unsigned char type) {
  current_ = false;
  if (!listed_) return;
  std::vector<Entry>& same = names_[UpperName(name)];
  for (Entry& e : same)
    if (e.name == name) {
      e.type = type;
      return;
    }
  same.push_back(Entry{name, type});
}

void HostDirectory::Removed(const std::string& name) {
  current_ = false;
  auto it = names_.find(UpperName(name));
  if (it == names_.end()) return;
  std::vector<Entry>& same = it->second;
  for (size_t i = 0; i < same.size(); ++i)
    if (same[i].name == name) {
      same.erase(same.begin() + static_cast<long>(i));
      break;
    }
  if (same.empty()) names_.erase(it);
}

std::vector<std::string> HostDirectory::Names() {
  if (!listed_ && (!listable_ || !Read())) return {};
  std::vector<std::string> out;
  for (const auto& same : names_)
    for (const Entry& e : same.second) out.push_back(e.name);
  return out;
}

bool HostDirectory::Reload() {
  struct stat now {};
  if (fstat(fd(), &now) != 0 || now.st_nlink == 0) return false;
  status_ = now;
  current_ = true;
  return !listable_ || Read();
}

}  // namespace cronella
