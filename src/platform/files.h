// Files by DOS path. Every open is shared and lasts one operation; failures are thrown as
// Failure with the number of errors.cc's table. Whole-file rewrites are atomic (a temporary
// file in the same directory, flushed, then renamed over the old name), so readers see the old
// file or the new one, never none or half of one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/drives.h"

namespace cronella {

/// The largest DOS text file any of our formats can hold (200 lines of BASIC's longest
/// string; a schedule of 32,767 entries of short fields fits too). Larger is failure 7.
constexpr int64_t kTextFileLimit = 16 * 1024 * 1024;

class FileSystem;

/// A file kept open for appending (the activity log of a reset run).
class AppendHandle {
 public:
  AppendHandle(FileSystem& fs, int fd, std::string host)
      : fs_(fs), fd_(fd), host_(std::move(host)) {}
  ~AppendHandle();
  AppendHandle(const AppendHandle&) = delete;
  AppendHandle& operator=(const AppendHandle&) = delete;
  void Write(const std::string& data);

 private:
  FileSystem& fs_;
  int fd_;
  std::string host_;
};

/// Only regular files are opened as files: a FIFO, a device or a directory under a file's
/// name is failure 75. A file without any write permission is read-only as DOS knows it: an
/// open for writing is refused with 70. A DOS name with a control character is failure 64.
class FileSystem {
 public:
  explicit FileSystem(Drives& drives) : drives_(drives) {}

  Drives& drives() { return drives_; }

  /// True when a regular file of that name is present. Never throws.
  bool IsFile(const std::string& dos) const;
  /// When a regular file of that name was last written (seconds since the epoch); nullopt
  /// when there is none. Never throws.
  std::optional<int64_t> ModifiedTime(const std::string& dos) const;
  /// Length of an existing file; throws 53 (76 when its directory is missing).
  int64_t Length(const std::string& dos);
  /// Opens for random access as BASIC does: a missing file is created empty. Returns the length.
  int64_t OpenRandom(const std::string& dos);

  /// The whole content, for text or byte input; throws 53/76 when missing, 7 when the file is
  /// longer than `limit`.
  std::string ReadAll(const std::string& dos, int64_t limit = kTextFileLimit);
  /// Up to `count` bytes from `offset` (fewer at the end of the file).
  std::string ReadAt(const std::string& dos, int64_t offset, size_t count);
  /// Writes at `offset`, creating the file when missing and extending it as needed.
  void WriteAt(const std::string& dos, int64_t offset, const std::string& data);
  /// Appends, creating the file when missing.
  void Append(const std::string& dos, const std::string& data);
  /// Opens for appending (created when missing) and keeps it open.
  std::unique_ptr<AppendHandle> OpenAppend(const std::string& dos);
  /// Replaces the whole file atomically (created when missing; an existing name keeps its
  /// on-disk spelling). A symbolic link stays a link: its target is replaced. `durable`
  /// flushes the new file to disk before the rename. The temporary file has an 8.3 name
  /// ("~CR" + the writer's process number + ".$" + two characters); temporary files of writers
  /// that died are removed from the directory by the first rewrite there.
  void Replace(const std::string& dos, const std::string& data, bool durable = true);
  /// Deletes a file; throws 53 when it is not there.
  void Remove(const std::string& dos);
  /// Copies byte for byte; the destination is replaced whole (atomically, not flushed: a
  /// backup must be whole, not durable). A destination that already holds exactly these bytes
  /// is left as it is.
  void Copy(const std::string& from, const std::string& to);
  /// Runs `fn` while holding a short advisory lock (fcntl) on an existing file (53/76 when it
  /// is missing). Only our own processes take it; nobody else is blocked. A lock held
  /// elsewhere for longer than the lock wait (2 seconds) is failure 70, which the failure
  /// handler retries; where the file system has no locks, `fn` runs without one.
  void Locked(const std::string& dos, const std::function<void()>& fn);
  void set_lock_wait(double seconds) { lock_wait_ = seconds; }
  /// Test seam: every lock is refused as by a file system that has no locks.
  void SimulateNoLocks() { no_locks_ = true; }

  /// Test seam: the next `times` operations on this path fail with `number`.
  void InjectFault(const std::string& dos, int number, int times = 1);

 private:
  friend class AppendHandle;
  std::string Host(const std::string& dos, bool* parent_exists = nullptr) const;
  void CheckFault(const std::string& host);
  [[noreturn]] void Fail(int err, bool parent_exists) const;
  /// Opens a regular file (never blocking on a FIFO); `write` honours the read-only rule.
  int OpenRegular(const std::string& host, int flags, bool write, bool parent) const;
  void RemoveStaleTemps(const std::string& dir);
  /// Replace on a resolved host path whose links are followed.
  void ReplaceHost(const std::string& host, const std::string& data, bool durable);

  Drives& drives_;
  std::map<std::string, std::pair<int, int>> faults_;  // host path -> (number, times)
  std::set<std::string> swept_;                        // directories already cleared of temps
  double lock_wait_ = 2.0;
  bool no_locks_ = false;
};

/// Reads a DOS text file line by line: CR LF or a bare LF ends a line. Ctrl-Z marks the end
/// only at the very end of the file; one anywhere else is a character of its line, so that a
/// rewrite never loses what follows it. Each line is whole (commas and quotes included).
class LineReader {
 public:
  explicit LineReader(std::string data);
  bool AtEnd() const { return pos_ >= end_; }
  /// The next line; reading past the end is failure 62.
  std::string Next();

 private:
  std::string data_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

/// True when a DOS name holds a control character (below 32, or 127): never a file name.
bool HasControlCharacter(const std::string& name);

/// All lines of a text (as LineReader reads them).
std::vector<std::string> SplitLines(const std::string& data);
/// Lines joined, each ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace cronella
