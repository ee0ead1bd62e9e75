// For the console's tests: a stand-in for the sysop's editor, viewer or command interpreter
// that records the arguments it was given, one per line, and a scoped PATH that finds it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace cronella {
namespace console_test {

class FakeProgram {
 public:
  /// Writes an executable `name` into `bin` (a directory inside `dir`).
  FakeProgram(const testing::TempDir& dir, const std::string& bin, const std::string& name)
      : dir_(dir), log_(bin + "/" + name + ".args") {
    dir.MakeDir(bin);
    path_ = dir.Host(bin + "/" + name);
    // Each argument on its own line, between brackets, so blanks and empty ones show.
    dir.Write(bin + "/" + name,
              "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + dir.Host(log_) +
                  "'\n");
    chmod(path_.c_str(), 0755);
  }
  const std::string& path() const { return path_; }
  bool ran() const { return dir_.Exists(log_); }
  /// The arguments of its last run.
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    const std::string text = dir_.Read(log_);
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      out.push_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : line);
      at = end + 1;
    }
    return out;
  }

 private:
  const testing::TempDir& dir_;
  std::string log_;
  std::string path_;
};

/// Puts a directory in front of PATH for the scope.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& dir) {
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    setenv("PATH", (dir + ":" + old_).c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

}  // namespace console_test
}  // namespace cronella
