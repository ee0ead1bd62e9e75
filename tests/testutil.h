// Test fixtures: a scoped temporary directory and a Context on fakes, with drive C mapped onto
// the temporary directory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/context.h"
#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/video.h"
#include "tests/test_files.h"

namespace cronella {
namespace testing {

/// TZ set for the length of a scope, and put back as it was (set or unset) at its end.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

/// Seconds since the epoch of a wall-clock time and its UTC offset in hours: 2026-10-25 02:30
/// +0200 is InstantAt(2026, 10, 25, 2, 30, 2). A local time in a repeated hour alone is ambiguous.
int64_t InstantAt(int y, int mo, int d, int h, int mi, int offset_hours);

/// A temporary directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// Host path of a relative name inside it ("PCB/NODE1/PCBOARD.DAT").
  std::string Host(const std::string& rel) const { return path_ + "/" + rel; }
  void MakeDir(const std::string& rel) const;
  void Write(const std::string& rel, const std::string& data) const;
  std::string Read(const std::string& rel) const;
  bool Exists(const std::string& rel) const;

 private:
  std::string path_;
};

/// Everything a routine needs, on fakes: drive C is the temporary directory (current
/// directory `cwd`, DOS text without drive, e.g. "\PCB"), the clock is fake, the console
/// headless, and no failure handler is installed.
class TestEnv {
 public:
  explicit TestEnv(const std::string& date = "03-15-1994", const std::string& time = "03:10:00",
                   const std::string& cwd = "\\");
  TempDir dir;
  FakeClock clock;
  Video video;
  HeadlessConsole console;
  std::unique_ptr<Drives> drives;
  std::unique_ptr<TestFileSystem> files;
  std::unique_ptr<Context> ctx;
};

/// The failure number that `op` throws; 0 when it throws none.
inline int FailureOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const Failure& f) {
    return f.number;
  }
  return 0;
}

/// Runs `child(i)` in `count` processes at once (i from 0), each ending when it returns, and
/// gives each one's wait status in order (-1 where the fork failed).
std::vector<int> InChildren(int count, const std::function<void(int)>& child);

/// What `report` returns, worked out in a child process that is user `uid` of group `gid` only
/// (when root; anyone else stays who it is): nullopt when the child could not become that user
/// or could not hand the report back.
std::optional<std::string> ReportAs(uid_t uid, gid_t gid, const std::function<std::string()>& report);

}  // namespace testing
}  // namespace cronella
