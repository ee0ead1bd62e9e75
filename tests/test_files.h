// The file system as tests use it: the real one, with faults that a test injects, locks it
// refuses and a hook before each rewrite, none of which the programs carry.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/context.h"
#include "platform/files.h"

namespace cronella {
namespace testing {

class TestFileSystem : public FileSystem {
 public:
  using FileSystem::FileSystem;

  /// The next `times` operations on this path fail with `number` (a lasting denial when
  /// `lasting` gives its reason). Presence tests (IsFile, ModifiedTime) never fail.
  void InjectFault(const std::string& dos, int number, int times = 1,
                   const std::string& lasting = "");
  /// Every lock is refused as by a file system that has no locks.
  void SimulateNoLocks() { no_locks_ = true; }
  /// Runs just before each whole-file rewrite starts (between a writer's check and its write);
  /// a hook may replace itself.
  void BeforeReplace(std::function<void(const std::string& dos)> hook) {
    before_replace_ = std::move(hook);
  }

  int64_t Length(const std::string& dos) override;
  int64_t OpenRandom(const std::string& dos) override;
  std::string ReadAll(const std::string& dos, int64_t limit = kTextFileLimit) override;
  std::string ReadAt(const std::string& dos, int64_t offset, size_t count) override;
  void WriteAt(const std::string& dos, int64_t offset, const std::string& data) override;
  void Append(const std::string& dos, const std::string& data) override;
  std::unique_ptr<AppendHandle> OpenAppend(const std::string& dos) override;
  void Replace(const std::string& dos, const std::string& data, bool durable = true) override;
  void Remove(const std::string& dos) override;
  void CopyData(const std::string& data, const std::string& to) override;
  void Locked(const std::string& dos, const std::function<void()>& fn) override;

  /// Throws the fault injected on `dos`, if any is left (named with `dos`).
  void CheckFault(const std::string& dos);
  /// The same for a host path.
  void CheckHostFault(const std::string& host, const std::string& dos);

 protected:
  bool TakesLocks() const override { return !no_locks_; }

 private:
  struct Fault {
    int number;
    int times;
    std::string lasting;
  };
  std::map<std::string, Fault> faults_;  // by host path
  bool no_locks_ = false;
  std::function<void(const std::string&)> before_replace_;
};

/// The test layer under a context built by TestEnv.
inline TestFileSystem& TestFiles(Context& ctx) { return dynamic_cast<TestFileSystem&>(ctx.files); }

}  // namespace testing
}  // namespace cronella
