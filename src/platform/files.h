// Files by DOS path. Every open is shared and lasts one operation; failures are thrown as
// Failure with the number of errors.cc's table. Whole-file rewrites are atomic (a temporary
// file in the same directory, flushed, then renamed over the old name), so readers see the old
// file or the new one, never none or half of one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/drives.h"

namespace cronella {

class FileSystem {
 public:
  explicit FileSystem(Drives& drives) : drives_(drives) {}

  Drives& drives() { return drives_; }

  /// True when a regular file of that name is present. Never throws.
  bool IsFile(const std::string& dos) const;
  /// Length of an existing file; throws 53 (76 when its directory is missing).
  int64_t Length(const std::string& dos);
  /// Opens for random access as BASIC does: a missing file is created empty. Returns the length.
  int64_t OpenRandom(const std::string& dos);

  /// The whole content, for text or byte input; throws 53/76 when missing.
  std::string ReadAll(const std::string& dos);
  /// Up to `count` bytes from `offset` (fewer at the end of the file).
  std::string ReadAt(const std::string& dos, int64_t offset, size_t count);
  /// Writes at `offset`, creating the file when missing and extending it as needed.
  void WriteAt(const std::string& dos, int64_t offset, const std::string& data);
  /// Appends, creating the file when missing.
  void Append(const std::string& dos, const std::string& data);
  /// Replaces the whole file atomically (created when missing; an existing name keeps its
  /// on-disk spelling).
  void Replace(const std::string& dos, const std::string& data);
  /// Deletes a file; throws 53 when it is not there.
  void Remove(const std::string& dos);
  /// Copies byte for byte; the destination is replaced whole.
  void Copy(const std::string& from, const std::string& to);
  /// Runs `fn` while holding a short advisory lock (fcntl) on the file, which is created when
  /// missing. Only our own processes take it; nobody else is blocked.
  void Locked(const std::string& dos, const std::function<void()>& fn);

  /// Test seam: the next `times` operations on this path fail with `number`.
  void InjectFault(const std::string& dos, int number, int times = 1);

 private:
  std::string Host(const std::string& dos, bool* parent_exists = nullptr) const;
  void CheckFault(const std::string& host);
  [[noreturn]] void Fail(int err, bool parent_exists) const;

  Drives& drives_;
  std::map<std::string, std::pair<int, int>> faults_;  // host path -> (number, times)
};

/// Reads a DOS text file line by line: CR LF or a bare LF ends a line, Ctrl-Z ends the file.
/// Each line is whole (commas and quotes included).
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

/// All lines of a text (as LineReader reads them).
std::vector<std::string> SplitLines(const std::string& data);
/// Lines joined, each ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace cronella
