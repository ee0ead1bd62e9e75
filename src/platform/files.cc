#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/failure.h"
#include "platform/files_detail.h"

namespace cronella {
namespace {

// A user or group by name, else by number.
std::string UserName(uid_t uid) {
  const struct passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}
std::string GroupName(gid_t gid) {
  const struct group* gr = getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

// The directories a run keeps open at once: far below any descriptor limit.
constexpr size_t kOpenDirectories = 64;
// The directory texts a run keeps taken apart (a reset of every node names two per node).
constexpr size_t kSplitDirectories = 4096;

}  // namespace

namespace files_detail {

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

std::string Permissions(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string(mode) + " " + UserName(st.st_uid) + ":" + GroupName(st.st_gid);
}

}  // namespace files_detail

using namespace files_detail;

bool NoLocksHere(int err) { return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP; }

bool HasControlCharacter(const std::string& name) {
  for (unsigned char c : name)
    if (c < 32 || c == 127) return true;
  return false;
}

void AppendHandle::Write(const std::string& data) {
  OnFile(dos_, [&] {
    bool ok = true;
    WriteAllFd(fd_.get(), data.data(), data.size(), &ok);
    if (!ok) throw Failure{FailureFromErrno(errno)};
  });
}

HostDirectory* FileSystem::Directory(char drive, const std::vector<std::string>& dirs,
                                     size_t count, int* err) {
  std::string key(1, drive);
  for (size_t i = 0; i < count; ++i) {
    key += '\\';
    key += UpperName(dirs[i]);
  }
  if (HostDirectory* held = Held(key)) return held;
  // Each directory of a path is looked up once per run, in its parent's listing, and then
  // held open: what a file operation does next is relative to it.
  std::optional<HostDirectory> dir;
  if (count == 0) {
    dir = HostDirectory::Open(drives_.Root(drive));
  } else {
    HostDirectory* parent = Directory(drive, dirs, count - 1, err);
    if (!parent) return nullptr;
    const std::optional<HostDirectory::Entry> entry = parent->Find(dirs[count - 1]);
    if (!entry) {
      *err = parent->blocked() ? EACCES : ENOENT;
      return nullptr;
    }
    const std::string& up = parent->host();
    dir = HostDirectory::Open(parent->fd(), entry->name,
                              up + (up == "/" ? "" : "/") + entry->name);
  }
  if (!dir) {
    *err = errno == ENOTDIR ? ENOENT : errno;
    return nullptr;
  }
  if (dirs_.size() >= kOpenDirectories) {
    auto oldest = dirs_.begin();
    for (auto i = dirs_.begin(); i != dirs_.end(); ++i)
      if (i->second.used < oldest->second.used) oldest = i;
    dirs_.erase(oldest);
  }
  Slot& slot = dirs_[key];
  slot.dir = std::make_shared<HostDirectory>(std::move(*dir));
  slot.used = ++uses_;
  return slot.dir.get();
}

HostDirectory* FileSystem::Held(const std::string& key) {
  auto it = dirs_.find(key);
  if (it == dirs_.end()) return nullptr;
  it->second.used = ++uses_;
  return it->second.dir.get();
}

FileSystem::Place FileSystem::Locate(const std::string& dos) {
  // A control character (a NUL above all) would make the host see another name than the one
  // checked here.
  if (HasControlCharacter(dos)) throw Failure{kBadFileName};
  Place place;
  place.dos = dos;
  const SplitDir* split = nullptr;
  std::string name;
  // An absolute path whose last component is a plain name: its directories depend on the
  // text before that name alone (no current directory, no ".." that takes the name out).
  const size_t cut = dos.find_last_of("\\/");
  const bool plain = dos.size() >= 3 && dos[1] == ':' && (dos[2] == '\\' || dos[2] == '/') &&
                     cut + 1 < dos.size() && dos.compare(cut + 1, std::string::npos, ".") != 0 &&
                     dos.compare(cut + 1, std::string::npos, "..") != 0;
  if (plain) {
    auto it = split_dirs_.find(dos.substr(0, cut + 1));
    if (it != split_dirs_.end()) {
      split = &it->second;
      name.assign(dos, cut + 1, std::string::npos);
    }
  }
  if (!split) {
    std::optional<Drives::DosName> path = drives_.Split(dos);
    if (!path) throw Failure{kPathNotFound};  // as DOS answers for an absent drive
    // A drive's root is a directory, never a file.
    if (path->name.empty()) throw Failure{kPathFileAccessError};
    SplitDir made;
    made.drive = path->drive;
    made.key = std::string(1, path->drive);
    for (const std::string& d : path->dirs) {
      made.key += '\\';
      made.key += UpperName(d);
    }
    made.dirs = std::move(path->dirs);
    name = std::move(path->name);
    if (!plain) {
      place.key = made.key;
      return Found(std::move(place), made, name);
    }
    if (split_dirs_.size() >= kSplitDirectories) split_dirs_.clear();
    split = &(split_dirs_[dos.substr(0, cut + 1)] = std::move(made));
  }
  place.key = split->key;
  return Found(std::move(place), *split, name);
}

FileSystem::Place FileSystem::Found(Place place, const SplitDir& split, const std::string& name) {
  int err = 0;
  place.dir = Held(place.key);
  if (!place.dir) place.dir = Directory(split.drive, split.dirs, split.dirs.size(), &err);
  if (!place.dir) {
    // Where it would be, for a message: the host path as the drive map gives it.
    std::optional<HostLocation> loc = drives_.Resolve(place.dos);
    place.dir_error = err;
    place.name = UpperName(name);
    place.host = loc ? loc->host : place.name;
    return place;
  }
  place.entry = place.dir->Find(name);
  place.name = place.entry ? place.entry->name : UpperName(name);
  const std::string& dir_host = place.dir->host();
  place.host.reserve(dir_host.size() + 1 + place.name.size());
  place.host = dir_host;
  if (dir_host != "/") place.host += '/';
  place.host += place.name;
  if (!place.entry && place.dir->blocked()) {  // a directory we may not enter
    place.dir = nullptr;
    place.dir_error = EACCES;
  }
  return place;
}

void FileSystem::Refresh(Place& place) {
  if (place.dir && !place.dir->Reload()) dirs_.erase(place.key);  // removed: found again
  place = Locate(place.dos);
}

std::string FileSystem::Host(const std::string& dos, bool* parent_exists) {
  Place place = Locate(dos);
  if (parent_exists) *parent_exists = place.parent();
  return place.host;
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

FileSystem::Opened FileSystem::OpenRegular(Place& place, int flags, bool write) {
  // Never blocks: a FIFO opened for reading would wait for a writer for ever. A regular file
  // does not mind the flag.
  const int base = (flags & ~O_CREAT) | O_NONBLOCK | O_CLOEXEC;
  const Access access = write ? Access::kWrite : Access::kRead;
  Opened out;
  bool created = false;
  // A name gone since the listing was read, or made meanwhile, is looked up again.
  for (int tries = 0; !out.fd; ++tries) {
    if (!place.dir) Fail(place.dir_error, false, place.host, access);
    const int dir = place.dir->fd();
    const bool make = !place.entry && (flags & O_CREAT);
    if (!place.entry && !make) Fail(ENOENT, true);
    out.fd.reset(make ? openat(dir, place.name.c_str(), base | O_CREAT | O_EXCL, 0666)
                      : openat(dir, place.name.c_str(), base));
    if (out.fd) {
      created = make;
      break;
    }
    const int err = errno;
    if ((err == ENOENT || (make && err == EEXIST)) && tries < 2) {
      Refresh(place);
      continue;
    }
    Fail(err, true, place.host, access);
  }
  // A read of a name the listing knows as a regular file needs no look at it: were it
  // swapped for something else meanwhile, the open would not wait and the read would fail.
  if (write || created || !place.entry || place.entry->type != DT_REG) {
    if (fstat(out.fd.get(), &out.status) != 0) Fail(errno, true);
    if (!S_ISREG(out.status.st_mode)) throw Failure{kPathFileAccessError};
  } else {
    out.status.st_mode = 0;  // not looked at
    out.status.st_size = -1;
  }
  // DOS's read-only attribute: no write permission for anybody (root included).
  if (write && (out.status.st_mode & 0222) == 0)
    throw Failure{kPermissionDenied, "", LastingDenial(EACCES, place.host, Access::kWrite)};
  if (created) {
    place.dir->Added(place.name, DT_REG);
    ShareWith(out.fd.get(), &place.dir->status(), nullptr);
  }
  return out;
}

// The presence tests look at the file itself: another program may have made or removed it
// since the listing was read.
bool FileSystem::IsFile(const std::string& dos) {
  try {
    Place place = Locate(dos);
    struct stat st {};
    return place.entry && fstatat(place.dir->fd(), place.name.c_str(), &st, 0) == 0 &&
           S_ISREG(st.st_mode);
  } catch (const Failure&) {
    return false;
  }
}

std::optional<int64_t> FileSystem::ModifiedTime(const std::string& dos) {
  try {
    Place place = Locate(dos);
    struct stat st {};
    if (!place.entry || fstatat(place.dir->fd(), place.name.c_str(), &st, 0) != 0 ||
        !S_ISREG(st.st_mode))
      return std::nullopt;
    return static_cast<int64_t>(st.st_mtime);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

int64_t FileSystem::Length(const std::string& dos) {
  return At(dos, [&](Place& place) -> int64_t {
    struct stat st {};
    for (int tries = 0;; ++tries) {
      if (!place.dir) Fail(place.dir_error, false, place.host, Access::kRead);
      if (!place.entry) Fail(ENOENT, true);
      if (fstatat(place.dir->fd(), place.name.c_str(), &st, 0) == 0) break;
      if (errno != ENOENT || tries >= 2) Fail(errno, true, place.host, Access::kRead);
      Refresh(place);
    }
    if (!S_ISREG(st.st_mode)) throw Failure{kPathFileAccessError};
    return st.st_size;
  });
}

int64_t FileSystem::OpenRandom(const std::string& dos) {
  return At(dos, [&](Place& place) -> int64_t {
    return OpenRegular(place, O_RDWR | O_CREAT, true).status.st_size;
  });
}

std::string FileSystem::ReadAll(const std::string& dos, int64_t limit) {
  return At(dos, [&](Place& place) {
    Opened file = OpenRegular(place, O_RDONLY, false);
    if (file.status.st_size > limit) throw Failure{kOutOfMemory};
    std::string out;
    if (file.status.st_size > 0) out.reserve(static_cast<size_t>(file.status.st_size));
    char buf[65536];
    for (;;) {
      ssize_t r = read(file.fd.get(), buf, sizeof buf);
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno, true);
      }
      if (r == 0) break;
      if (static_cast<int64_t>(out.size()) + r > limit) throw Failure{kOutOfMemory};  // growing
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  });
}

std::string FileSystem::ReadAt(const std::string& dos, int64_t offset, size_t count) {
  return At(dos, [&](Place& place) {
    Opened file = OpenRegular(place, O_RDONLY, false);
    std::string out(count, '\0');
    size_t got = 0;
    while (got < count) {
      ssize_t r = pread(file.fd.get(), &out[got], count - got, offset + static_cast<int64_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno, true);
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  });
}

void FileSystem::WriteAt(const std::string& dos, int64_t offset, const std::string& data) {
  At(dos, [&](Place& place) {
    Opened file = OpenRegular(place, O_RDWR | O_CREAT, true);
    CheckHeldLocks();
    size_t done = 0;
    while (done < data.size()) {
      ssize_t w = pwrite(file.fd.get(), data.data() + done, data.size() - done,
                         offset + static_cast<int64_t>(done));
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail(errno, true);
      }
      done += static_cast<size_t>(w);
    }
  });
}

void FileSystem::Append(const std::string& dos, const std::string& data) {
  At(dos, [&](Place& place) {
    Opened file = OpenRegular(place, O_WRONLY | O_CREAT | O_APPEND, true);
    bool ok = true;
    WriteAllFd(file.fd.get(), data.data(), data.size(), &ok);
    if (!ok) Fail(errno, true);
  });
}

std::unique_ptr<AppendHandle> FileSystem::OpenAppend(const std::string& dos) {
  return At(dos, [&](Place& place) {
    Opened file = OpenRegular(place, O_WRONLY | O_CREAT | O_APPEND, true);
    return std::make_unique<AppendHandle>(std::move(file.fd), dos, file.status.st_size);
  });
}

void FileSystem::Remove(const std::string& dos) {
  At(dos, [&](Place& place) {
    for (int tries = 0;; ++tries) {
      if (!place.dir) Fail(place.dir_error, false, place.host, Access::kInDirectory);
      if (!place.entry) Fail(ENOENT, true);
      if (place.entry->type == DT_DIR) throw Failure{kPathFileAccessError};
      if (unlinkat(place.dir->fd(), place.name.c_str(), 0) == 0) break;
      const int err = errno;
      if (err == EISDIR) throw Failure{kPathFileAccessError};
      if (err != ENOENT || tries >= 2) Fail(err, true, place.host, Access::kInDirectory);
      Refresh(place);
    }
    place.dir->Removed(place.name);
  });
}

void FileSystem::Locked(const std::string& dos, const std::function<void()>& fn) {
  // The lock is on the named file; what fn does names its own files.
  Opened file = At(dos, [&](Place& place) { return OpenRegular(place, O_RDWR, true); });
  // An open-file-description lock: unlike a classic POSIX lock it is not dropped when fn()
  // opens and closes the same file through other descriptors.
  const int err = WaitForWriteLock(file.fd.get(), lock_wait_);
  // A file system without locks: written as without them.
  if (err != 0 && !NoLocksHere(err)) {
    // Held by another of our processes: the handler's retries.
    if (HeldElsewhere(err)) throw Failure{kPermissionDenied, dos};
    OnFile(dos, [&] { Fail(err, true); });
  }
  fn();  // released when the descriptor closes
}

}  // namespace cronella
