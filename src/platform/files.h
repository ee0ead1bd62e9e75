// Files by DOS path. Every open is shared and lasts one operation; failures are thrown as
// Failure with the number of errors.cc's table and the DOS path of the file. Whole-file
// rewrites are atomic (a temporary file in the same directory, flushed, then renamed over the
// old name), so readers see the old file or the new one, never none or half of one. Every file
// made here takes its directory's group access (ShareWithDirectory).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/fd.h"
#include "platform/hostdir.h"

namespace cronella {

/// The largest DOS text file any of our formats can hold (200 lines of BASIC's longest
/// string; a schedule of 32,767 entries of short fields fits too). Larger is failure 7.
constexpr int64_t kTextFileLimit = 16 * 1024 * 1024;

class FileSystem;

/// A file kept open for appending (the activity log of a reset run).
class AppendHandle {
 public:
  AppendHandle(UniqueFd fd, std::string dos, int64_t length)
      : fd_(std::move(fd)), dos_(std::move(dos)), length_(length) {}
  virtual ~AppendHandle() = default;
  AppendHandle(const AppendHandle&) = delete;
  AppendHandle& operator=(const AppendHandle&) = delete;
  virtual void Write(const std::string& data);
  /// The file's length when it was opened.
  int64_t length() const { return length_; }

 private:
  UniqueFd fd_;
  std::string dos_;
  int64_t length_;
};

/// What a refused operation wanted of a file.
enum class Access { kRead, kWrite, kInDirectory /* make, rename or remove it */ };

/// Why a refusal (errno `err` on host path `host`) is one that no wait can end, for the sysop
/// to mend: "Read-only file system", "No write permission (0644 bbs:bbs)", "Read-only file
/// (...)", "No write permission in its directory (0755 root:root)". Empty for a refusal that
/// another process may end (busy, locked), which is worth retrying.
std::string LastingDenial(int err, const std::string& host, Access access);

/// Gives a file just made in `dir` (open as `fd`) its directory's group access, the way a
/// shared git repository does, so that one group of users (the BBS's user, the sysops) shares
/// the files whatever each one's umask: the directory's group, and group read and write when
/// the directory is group-writable. A file made to replace another (`replaced`) keeps that
/// file's mode bits and group instead, with group read and write added likewise (and, for
/// root, its owner). A group the process may not give (not a member) is left as made.
void ShareWithDirectory(int fd, const std::string& dir, const struct stat* replaced = nullptr);
/// The same for a file made in the directory open as `dir_fd`.
void ShareWithDirectory(int fd, int dir_fd);

/// Only regular files are opened as files: a FIFO, a device or a directory under a file's
/// name is failure 75. A file without any write permission is read-only as DOS knows it: an
/// open for writing is refused with 70, as a lasting denial. A DOS name with a control
/// character is failure 64.
class FileSystem {
 public:
  explicit FileSystem(Drives& drives) : drives_(drives) {}

  Drives& drives() { return drives_; }

  /// True when a regular file of that name is present. Never throws.
  virtual bool IsFile(const std::string& dos);
  /// When a regular file of that name was last written (seconds since the epoch); nullopt
  /// when there is none. Never throws.
  virtual std::optional<int64_t> ModifiedTime(const std::string& dos);
  /// Length of an existing file; throws 53 (76 when its directory is missing).
  virtual int64_t Length(const std::string& dos);
  /// Opens for random access as BASIC does: a missing file is created empty. Returns the length.
  virtual int64_t OpenRandom(const std::string& dos);

  /// The whole content, for text or byte input; throws 53/76 when missing, 7 when the file is
  /// longer than `limit`.
  virtual std::string ReadAll(const std::string& dos, int64_t limit = kTextFileLimit);
  /// Up to `count` bytes from `offset` (fewer at the end of the file).
  virtual std::string ReadAt(const std::string& dos, int64_t offset, size_t count);
  /// Writes at `offset`, creating the file when missing and extending it as needed.
  virtual void WriteAt(const std::string& dos, int64_t offset, const std::string& data);
  /// Appends, creating the file when missing.
  virtual void Append(const std::string& dos, const std::string& data);
  /// Opens for appending (created when missing) and keeps it open.
  virtual std::unique_ptr<AppendHandle> OpenAppend(const std::string& dos);
  /// Replaces the whole file atomically (created when missing; an existing name keeps its
  /// on-disk spelling). A symbolic link stays a link: its target is replaced. `durable`
  /// flushes the new file to disk before the rename. The temporary file has an 8.3 name
  /// ("~CR" + the writer's process number + ".$" + two characters); temporary files of writers
  /// that died are removed from the directory by the first rewrite there.
  virtual void Replace(const std::string& dos, const std::string& data, bool durable = true);
  /// Deletes a file; throws 53 when it is not there.
  virtual void Remove(const std::string& dos);
  /// Copies byte for byte; the destination is replaced whole (atomically, not flushed: a
  /// backup must be whole, not durable). A destination that already holds exactly these bytes
  /// is left as it is.
  void Copy(const std::string& from, const std::string& to);
  /// The same copy of bytes already read from the source (a backup of what was just checked).
  virtual void CopyData(const std::string& data, const std::string& to);
  /// Runs `fn` while holding a short advisory lock (fcntl) on an existing file (53/76 when it
  /// is missing). Only our own processes take it; nobody else is blocked. A lock held
  /// elsewhere for longer than the lock wait (2 seconds) is failure 70, which the failure
  /// handler retries; where the file system has no locks, `fn` runs without one.
  virtual void Locked(const std::string& dos, const std::function<void()>& fn);
  void set_lock_wait(double seconds) { lock_wait_ = seconds; }

  /// The check-and-write lock (lock.cc): runs `fn` — which reads what it checks and writes —
  /// while holding an advisory lock (fcntl, OFD) on the lock file beside `dos` (LockFileName),
  /// created when missing. Every writer of one of our shared files takes it, so a check and
  /// the write after it are one step that no other writer of ours can enter; PCBoard and
  /// editors are never blocked. The file itself cannot carry the lock: a rewrite renames a new
  /// file over it. Taken again by the same process (a writer inside a writer), it runs `fn`
  /// at once. Not had within the write-lock wait (5 seconds) it is failure 70 on the lock
  /// file ("Lock held by another writer"), which the failure handler shows and retries; a retry
  /// takes one look, so that the retries come every 5 seconds. On a file system without locks
  /// it is failure 70 with the reason, at once. Nothing is ever written without it: a write
  /// that finds the lock file gone from under it is not made, and `fn` runs again under the
  /// lock taken anew.
  void CheckAndWrite(const std::string& dos, const std::function<void()>& fn);
  void set_write_lock_wait(double seconds) { write_lock_wait_ = seconds; }
  virtual ~FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

 protected:
  /// False where locks are to be refused as by a file system that has none.
  virtual bool TakesLocks() const { return true; }
  /// The host path of a DOS path as this run resolves it (test layers key their faults by it).
  std::string Host(const std::string& dos, bool* parent_exists = nullptr);

 private:
  // Where a DOS path lands: the directory open (none when it is not there) and the name in it.
  struct Place {
    std::string dos;
    std::string key;  // drive and upper-case directories: the slot of `dir`
    HostDirectory* dir = nullptr;
    int dir_error = 0;  // why there is no `dir`
    std::string name;   // as spelt on disk when found, else in upper case
    std::optional<HostDirectory::Entry> entry;
    std::string host;
    bool parent() const { return dir != nullptr; }
  };
  struct Opened {
    UniqueFd fd;
    struct stat status {};
  };
  /// The one way in of every operation on a DOS path: the path taken to its directory and
  /// name (Locate), a test fault checked, and a failure that escapes named with `dos`.
  template <class F>
  auto At(const std::string& dos, F&& op) -> decltype(op(std::declval<Place&>()));
  // The directory part of an absolute DOS path as taken apart, by its text ("C:\\X\\Y\\"):
  // the same text always names the same directories, and a run names few.
  struct SplitDir {
    char drive = 'C';
    std::vector<std::string> dirs;
    std::string key;  // as Place::key
  };
  Place Locate(const std::string& dos);
  // The rest of Locate, the directories taken apart: the directory held or opened, the name
  // found in it.
  Place Found(Place place, const SplitDir& split, const std::string& name);
  /// The directory of the first `count` of `dirs` on `drive`, open; nullptr (and why in
  /// `err`) when it is not there or not ours to open.
  HostDirectory* Directory(char drive, const std::vector<std::string>& dirs, size_t count,
                           int* err);
  /// The directory of `key` (drive and upper-case directories) when the run holds it open.
  HostDirectory* Held(const std::string& key);
  /// The same place looked up again after its file or its directory was found gone.
  void Refresh(Place& place);
  /// Throws the failure of errno `err`; with `host`, a permission denial tells whether it
  /// lasts (LastingDenial).
  [[noreturn]] void Fail(int err, bool parent_exists, const std::string& host = "",
                         Access access = Access::kRead) const;
  /// The one wait for a lock (lock.cc): write-lock tries on all of `fd` until one is had or
  /// `seconds` have passed on the steady clock (one try for 0): 0 when had, else why not
  /// (HeldElsewhere when the time ran out; ENOLCK where TakesLocks says no).
  int WaitForWriteLock(int fd, double seconds) const;
  /// The check-and-write lock's file (lock.cc): open for writing, made when missing; -1 with
  /// errno ENOENT when it vanished meanwhile.
  int OpenLockFile(const std::string& dos, const std::string& lock_dos, const std::string& host,
                   int dir, const std::string& name, bool listed);
  /// Run just before a write of a file: a check-and-write lock of this run whose lock file is
  /// no longer the one held (removed by a cleanup, made again by another writer) refuses the
  /// write, and the writer that took the lock runs its check again under the lock as it is.
  void CheckHeldLocks() const;
  /// Opens a regular file (never blocking on a FIFO); `write` honours the read-only rule.
  Opened OpenRegular(Place& place, int flags, bool write);
  void RemoveStaleTemps(HostDirectory& dir);
  /// The directory and name a rewrite of `place` writes: a symbolic link's target.
  struct Target {
    HostDirectory* dir = nullptr;
    std::optional<HostDirectory> own;  // a link's target directory, open for this rewrite
    std::string name;
    HostDirectory& get() { return own ? *own : *dir; }
  };
  Target RewriteTarget(Place& place);
  /// Replaces `name` in `dir` from a temporary file; returns the new file's status when
  /// `status` asks for it. False, with nothing written, when `listed` (the listing holds the
  /// name) but the name is gone: the listing is out of date.
  bool ReplaceIn(HostDirectory& dir, const std::string& name, const std::string& data,
                 bool durable, bool listed, struct stat* status = nullptr);

  Drives& drives_;
  // The directories of the run, by drive and upper-case DOS path; the least recently used go
  // when there are many (a reset of every node uses each node directory once).
  struct Slot {
    std::shared_ptr<HostDirectory> dir;  // shared with a lock held in it
    uint64_t used = 0;
  };
  std::unordered_map<std::string, Slot> dirs_;
  uint64_t uses_ = 0;
  std::unordered_map<std::string, SplitDir> split_dirs_;  // see SplitDir
  // What the run wrote or found as a copy, so that the same copy again costs one look at the
  // file: its identity and state then, and a hash of its bytes.
  struct CopyStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
    size_t hash = 0;
    bool operator==(const CopyStamp& o) const {
      return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns &&
             ctime_ns == o.ctime_ns && hash == o.hash;
    }
  };
  std::unordered_map<std::string, CopyStamp> copies_;  // by host path
  std::set<std::string> swept_;                        // directories already cleared of temps
  double lock_wait_ = 2.0;
  double write_lock_wait_ = 5.0;
  struct HeldLock {
    int depth;
    dev_t dev;  // the lock file taken
    ino_t ino;
    int dir;           // where it is, open while it is held
    std::string name;
  };
  std::map<std::string, HeldLock> write_locks_held_;  // by lock file host path
  std::set<std::string> write_locks_missed_;  // not had at the last try: a retry takes one look
};

/// Reads a DOS text file line by line: CR LF or a bare LF ends a line. Ctrl-Z marks the end
/// only at the very end of the file; one anywhere else is a character of its line, so that a
/// rewrite never loses what follows it. Each line is whole (commas and quotes included).
class LineReader {
 public:
  explicit LineReader(std::string data);
  bool AtEnd() const { return pos_ >= end_; }
  /// The next line; reading past the end is failure 62. `ending` gets what ended it: "\r\n",
  /// "\n", or for a last line without a line feed "\r" or nothing.
  std::string Next(std::string* ending = nullptr);
  /// The Ctrl-Z bytes that end the data.
  std::string Tail() const { return data_.substr(end_); }

 private:
  std::string data_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

/// The lock file of the check-and-write lock on `dos`: the same name with the extension "LK" +
/// the extension's first letter, in its case ("Cronella.dat" -> "Cronella.lkd", "CRONELLA.MTH"
/// -> "CRONELLA.LKM"; a name without an extension gets ".LK"): a plain 8.3 name that no
/// cleanup of backups ("*~", "*.bak", "*.$$$") takes away while a writer holds it.
std::string LockFileName(const std::string& dos);

/// True when a lock failed with `err` because the file system takes no locks (a network
/// drive mounted without them), not because another process holds one.
bool NoLocksHere(int err);
/// True when a lock failed with `err` because another open file holds it.
bool HeldElsewhere(int err);
/// One try at a write lock (fcntl, OFD) on the whole file open as `fd`, never waiting: 0 when
/// had, else the errno. Every lock of ours is taken here.
int WriteLockOnce(int fd);

/// True when a DOS name holds a control character (below 32, or 127): never a file name.
bool HasControlCharacter(const std::string& name);

/// Where a DOS text ends: before the Ctrl-Z bytes that close it.
size_t TextEnd(const std::string& data);
/// How many lines LineReader reads from a text.
size_t CountLines(const std::string& data);
/// All lines of a text (as LineReader reads them).
std::vector<std::string> SplitLines(const std::string& data);
/// The same added to `lines`, and to `ends` what ended each (as LineReader::Next tells it).
void AppendLines(const std::string& data, std::vector<std::string>& lines,
                 std::vector<std::string>* ends);
/// Line `n` (1 for the first) of a text as SplitLines gives it; empty past its end.
std::string LineOfText(const std::string& data, size_t n);
/// Lines joined, each ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace cronella
