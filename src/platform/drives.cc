#include "platform/drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace cronella {
namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool IsDir(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& host) {
  struct stat st {};
  return lstat(host.c_str(), &st) == 0;
}

int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

// The on-disk spelling of `name` inside host directory `dir`, if any.
std::optional<std::string> Drives::FindName(const std::string& dir, const std::string& name) const {
  // The spellings DOS-era files usually have are tried before a directory is read through:
  // a node directory may hold thousands of entries.
  if (Exists(Join(dir, name))) return name;
  const std::string upper = Upper(name);
  if (upper != name && Exists(Join(dir, upper))) return upper;
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower != name && Exists(Join(dir, lower))) return lower;
  // A listing is kept while the directory stays as it was (same inode, same change times): a
  // reset of every node looks up the same missing name in the home directory once per node.
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return std::nullopt;
  Listing& l = listings_[dir];
  const DirStamp now = DirStamp::Of(st);
  if (!(l.valid && l.stamp.SameEntries(now))) {
    l = Listing{};
    DIR* d = opendir(dir.c_str());
    if (!d) {
      listings_.erase(dir);
      return std::nullopt;
    }
    while (struct dirent* e = readdir(d)) l.names.emplace(Upper(e->d_name), e->d_name);
    closedir(d);
    l.valid = true;
    l.stamp = now;
  }
  auto it = l.names.find(upper);
  if (it == l.names.end()) return std::nullopt;
  return it->second;
}

namespace {

std::string NormalizeHost(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.empty() ? "/" : p;
}

// 11-character FCB form of a name or pattern: 8 for the name, 3 for the extension, "*"
// expanded to "?".
std::string FcbForm(const std::string& s) {
  std::string name = s, ext;
  if (s != "." && s != "..") {
    size_t dot = s.rfind('.');
    if (dot != std::string::npos) {
      name = s.substr(0, dot);
      ext = s.substr(dot + 1);
    }
  }
  auto field = [](const std::string& part, size_t width) {
    std::string out;
    for (char c : part) {
      if (out.size() == width) break;
      if (c == '*') {
        while (out.size() < width) out += '?';
        break;
      }
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (out.size() < width) out += ' ';
    return out;
  };
  return field(name, 8) + field(ext, 3);
}

}  // namespace

Drives::Drives(const char* map, const std::string& cwd) {
  // Unset, drive C is the host root. A map that is set is taken exactly: an entry that is not
  // "letter=existing directory", or a drive given twice, refuses the whole map (error()), so
  // that no file is touched under a root the sysop did not mean.
  const bool set = map != nullptr;
  const std::string spec = set ? map : "C=/";
  if (set && spec.empty()) error_ = "CRONELLA_DRIVES is set but empty";
  size_t start = 0;
  while (error_.empty() && start <= spec.size()) {
    size_t end = spec.find(';', start);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(start, end - start);
    start = end + 1;
    if (item.empty() && end == spec.size() && end > 0) break;  // a closing ";"
    const bool letter = item.size() >= 2 && item[1] == '=' &&
                        std::isalpha(static_cast<unsigned char>(item[0]));
    const std::string root = letter ? item.substr(2) : "";
    char resolved[PATH_MAX];
    if (!letter) {
      error_ = "the entry \"" + item + "\" is not a drive letter, \"=\" and a directory";
    } else if (root.empty()) {
      error_ = "the entry \"" + item + "\" names no directory";
    } else if (!realpath(root.c_str(), resolved) || !IsDir(resolved)) {
      error_ = "the entry \"" + item + "\" names no existing directory";
    } else {
      std::string& slot = roots_[std::toupper(static_cast<unsigned char>(item[0])) - 'A'];
      if (!slot.empty())
        error_ = "the entry \"" + item + "\" maps drive " +
                 static_cast<char>(std::toupper(static_cast<unsigned char>(item[0]))) +
                 ": a second time";
      else
        slot = NormalizeHost(resolved);
    }
  }
  if (!error_.empty()) roots_.fill("");  // nothing is reachable through a refused map
  // The current drive holds the working directory; the longest root wins.
  char resolved[PATH_MAX];
  std::string wd = realpath(cwd.c_str(), resolved) ? resolved : cwd;
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    const std::string& r = roots_[i];
    if (r.empty()) continue;
    bool inside = r == "/" || wd == r || (wd.compare(0, r.size(), r) == 0 && wd.size() > r.size() &&
                                          wd[r.size()] == '/');
    if (inside && (best < 0 || r.size() > roots_[best].size())) best = i;
  }
  // Only the current drive stands in the working directory; the others stand at their root.
  if (best >= 0) {
    const std::string& r = roots_[best];
    current_drive_ = static_cast<char>('A' + best);
    std::string rest = r == "/" ? wd.substr(1) : wd.substr(std::min(wd.size(), r.size() + 1));
    std::string dos;
    for (char c : rest) dos += c == '/' ? '\\' : c;
    current_[best] = Upper(dos);
  } else {
    current_drive_ = 'C';
    if (roots_[2].empty())
      for (int i = 0; i < 26; ++i)
        if (!roots_[i].empty()) {
          current_drive_ = static_cast<char>('A' + i);
          break;
        }
  }
}

Drives Drives::FromEnvironment() {
  char buf[PATH_MAX];
  std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
  return Drives(std::getenv("CRONELLA_DRIVES"), cwd);
}

char Drives::CurrentDrive() const { return current_drive_; }

bool Drives::Mapped(char letter) const {
  int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  return i >= 0 && i < 26 && !roots_[i].empty();
}

const std::string& Drives::Root(char letter) const {
  return roots_[std::toupper(static_cast<unsigned char>(letter)) - 'A'];
}

std::string Drives::DriveDirectory(char letter) const {
  if (!Mapped(letter)) return "";
  return "\\" + current_[std::toupper(static_cast<unsigned char>(letter)) - 'A'];
}

void Drives::SetDrive(char letter) {
  if (letter && Mapped(letter))
    current_drive_ = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

std::optional<Drives::DirStamp> Drives::StampOf(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DirStamp::Of(st);
}

Drives::DirStamp Drives::DirStamp::Of(const struct stat& st) {
  return DirStamp{st.st_dev, st.st_ino, Nanos(st.st_mtim), Nanos(st.st_ctim)};
}

bool Drives::Settled(const DirStamp& stamp) const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return stamp.ctime_ns < Nanos(now) - settle_ns_ && stamp.mtime_ns < Nanos(now) - settle_ns_;
}

// The first `count` components of a path, as the uncached walk found them: an existing
// directory spelled as given is taken at one look; any other spelling is searched for.
Drives::Prefix Drives::ResolvePrefix(char drive, const std::vector<std::string>& parts,
                                     size_t count) const {
  std::string key(1, drive);
  for (size_t i = 0; i < count; ++i) key += "\\" + parts[i];
  auto cached = prefixes_.find(key);
  if (cached != prefixes_.end()) {
    // The path still reaches the same directory, and no directory that decided a spelling has
    // changed: one look at each, and usually there is only the first.
    const Prefix& p = cached->second;
    bool valid = p.exists;
    if (valid) {
      std::optional<DirStamp> now = StampOf(p.host);
      valid = now && now->SameDir(p.final);
      if (valid) cached->second.final = *now;
    }
    for (size_t i = 0; valid && i < p.decided_by.size(); ++i) {
      std::optional<DirStamp> now = StampOf(p.decided_by[i].first);
      valid = now && now->SameEntries(p.decided_by[i].second);
    }
    if (valid) return cached->second;
    prefixes_.erase(cached);
  }

  Prefix p;
  p.host = Root(drive);
  p.exists = true;
  bool settled = true;
  std::optional<DirStamp> reached;  // the stamp of p.host, when the last step took one
  for (size_t i = 0; i < count; ++i) {
    reached.reset();
    if (p.exists && (reached = StampOf(Join(p.host, parts[i])))) {
      p.host = Join(p.host, parts[i]);
      continue;
    }
    std::optional<std::string> name;
    if (p.exists) {
      std::optional<DirStamp> stamp = StampOf(p.host);
      name = FindName(p.host, parts[i]);
      if (stamp) {
        settled = settled && Settled(*stamp);
        p.decided_by.emplace_back(p.host, *stamp);
      } else {
        settled = false;
      }
    }
    if (!name) {
      name = Upper(parts[i]);
      p.exists = false;
    } else if (!IsDir(Join(p.host, *name))) {
      p.exists = false;
    }
    p.host = Join(p.host, *name);
  }
  if (p.exists) {
    std::optional<DirStamp> stamp = reached ? reached : StampOf(p.host);
    p.exists = stamp.has_value();
    if (stamp) p.final = *stamp;
  }
  // A path that is not there, or was found among entries just changed, is looked for again.
  if (p.exists && settled) prefixes_[key] = p;
  return p;
}

std::optional<std::string> Drives::FindLast(const std::string& dir, const DirStamp& stamp,
                                            const std::string& name) const {
  const std::string key = dir + "/" + name;
  auto it = found_.find(key);
  if (it != found_.end() && it->second.dir.SameEntries(stamp)) return it->second.name;
  std::optional<std::string> found = FindName(dir, name);
  if (Settled(stamp))
    found_[key] = Found{stamp, found};
  else
    found_.erase(key);
  return found;
}

namespace {

// Adds the components of `path` from `from` to `parts`; with `dots`, "." and ".." taken as
// DOS does.
void AddComponents(const std::string& path, size_t from, bool dots,
                   std::vector<std::string>& parts) {
  while (from < path.size()) {
    const size_t cut = std::min(path.find_first_of("\\/", from), path.size());
    const size_t length = cut - from;
    if (dots && length == 2 && path[from] == '.' && path[from + 1] == '.') {
      if (!parts.empty()) parts.pop_back();
    } else if (length > 0 && !(dots && length == 1 && path[from] == '.')) {
      parts.emplace_back(path, from, length);
    }
    from = cut + 1;
  }
}

}  // namespace

std::optional<Drives::DosName> Drives::Split(const std::string& dos) const {
  DosName out;
  out.drive = current_drive_;
  size_t rest = 0;
  if (dos.size() >= 2 && dos[1] == ':') {
    out.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dos[0])));
    rest = 2;
  }
  if (!Mapped(out.drive)) return std::nullopt;
  std::vector<std::string>& parts = out.dirs;
  if (rest == dos.size() || (dos[rest] != '\\' && dos[rest] != '/'))
    AddComponents(current_[out.drive - 'A'], 0, false, parts);
  AddComponents(dos, rest, true, parts);
  if (!parts.empty()) {
    out.name = std::move(parts.back());
    parts.pop_back();
  }
  return out;
}

std::optional<HostLocation> Drives::Resolve(const std::string& dos) const {
  std::optional<DosName> path = Split(dos);
  if (!path) return std::nullopt;
  HostLocation loc;
  if (path->name.empty()) {
    loc.host = Root(path->drive);
    loc.parent_exists = true;
    return loc;
  }
  const Prefix dir = ResolvePrefix(path->drive, path->dirs, path->dirs.size());
  loc.parent_exists = dir.exists;
  std::optional<std::string> name =
      dir.exists ? FindLast(dir.host, dir.final, path->name) : std::nullopt;
  loc.host = Join(dir.host, name ? *name : Upper(path->name));
  return loc;
}

bool Drives::DirExists(const std::string& path_in) const {
  std::string path = path_in.substr(0, 79);
  if (path == "\\" || path == "/") return true;
  if (path.size() >= 2 && path[1] == ':' && (path.size() == 2 || (path.size() == 3 &&
                                                                  (path[2] == '\\' || path[2] == '/'))))
    return Mapped(path[0]);
  // A directory search on the path: its last component may carry wildcards.
  std::vector<DirEntry> found = Search(path);
  return !found.empty() && found.front().directory;
}

bool Drives::WildcardMatch(const std::string& pattern, const std::string& name) {
  std::string p = FcbForm(pattern), n = FcbForm(name);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::vector<DirEntry> Drives::Search(const std::string& pattern) const {
  std::vector<DirEntry> out;
  std::string dir = pattern, last;
  size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string::npos) {
    dir = pattern.substr(0, cut + 1);
    last = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    dir = pattern.substr(0, 2);
    last = pattern.substr(2);
  } else {
    dir = "";
    last = pattern;
  }
  if (last.empty()) return out;
  std::optional<HostLocation> loc = Resolve(dir.empty() ? "." : dir);
  if (!loc || !loc->parent_exists || !IsDir(loc->host)) return out;
  bool wild = last.find_first_of("*?") != std::string::npos;
  if (!wild) {
    std::optional<std::string> name = FindName(loc->host, last);
    struct stat st {};
    if (name && stat(Join(loc->host, *name).c_str(), &st) == 0)
      out.push_back(DirEntry{*name, S_ISDIR(st.st_mode), static_cast<long long>(st.st_size)});
    return out;
  }
  DIR* d = opendir(loc->host.c_str());
  if (!d) return out;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(last, name)) continue;
    struct stat st {};
    if (stat(Join(loc->host, name).c_str(), &st) != 0) continue;
    out.push_back(DirEntry{name, S_ISDIR(st.st_mode), static_cast<long long>(st.st_size)});
  }
  closedir(d);
  // A host directory has no order of its own (DOS lists in the order files were made): by
  // name, as a sysop reads a listing, the same on every run.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    const std::string ua = Upper(a.name), ub = Upper(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return out;
}

}  // namespace cronella
