/*
 * Puts injected faults in front of the real file operations. Each override, after a hook if one is
 * set, asks CheckFault, which throws the Failure waiting on that path; otherwise the call goes on
 * to FileSystem. Faults are keyed by host path, so DOS spellings that Host maps alike share one
 * count. Handles from OpenAppend ask again at each write.
 */
#include "tests/test_files.h"

namespace cronella {
namespace testing {
namespace {

// Writes through the real handle once the fault of its path has been asked.
class CheckedAppend : public AppendHandle {
 public:
  // The base gets an empty descriptor, as the bytes go through inner_. It is built before the
  // members, so inner->length() runs before inner is moved away.
  CheckedAppend(TestFileSystem& fs, std::unique_ptr<AppendHandle> inner, std::string host,
                std::string dos)
      : AppendHandle(UniqueFd(), dos, inner->length()), fs_(fs), inner_(std::move(inner)),
        host_(std::move(host)), dos_(std::move(dos)) {}
  void Write(const std::string& data) override {
    // Throws before inner_ writes, so a faulted write adds no bytes; a fault injected after
    // opening still hits.
    fs_.CheckHostFault(host_, dos_);
    inner_->Write(data);
  }

 private:
  TestFileSystem& fs_;
  std::unique_ptr<AppendHandle> inner_;
  std::string host_;
  std::string dos_;
};

}  // namespace

void TestFileSystem::InjectFault(const std::string& dos, int number, int times,
                                 const std::string& lasting) {
  faults_[Host(dos)] = {number, times, lasting};
}

void TestFileSystem::CheckHostFault(const std::string& host, const std::string& dos) {
  auto it = faults_.find(host);
  if (it == faults_.end()) return;
  // Copied before the erase destroys the entry. With times 2, the first call leaves 1, the second
  // removes the entry and still throws, and the third passes.
  Failure f{it->second.number, dos, it->second.lasting};
  if (--it->second.times <= 0) faults_.erase(it);
  throw f;
}

void TestFileSystem::CheckFault(const std::string& dos) {
  if (faults_.empty()) return;
  std::string host;
  try {
    host = Host(dos);
  } catch (const Failure&) {
    return;  // the operation itself tells
  }
  CheckHostFault(host, dos);
}

int64_t TestFileSystem::Length(const std::string& dos) {
  CheckFault(dos);
  return FileSystem::Length(dos);
}

int64_t TestFileSystem::OpenRandom(const std::string& dos) {
  CheckFault(dos);
  return FileSystem::OpenRandom(dos);
}

std::string TestFileSystem::ReadAll(const std::string& dos, int64_t limit) {
  CheckFault(dos);
  return FileSystem::ReadAll(dos, limit);
}

std::string TestFileSystem::ReadAt(const std::string& dos, int64_t offset, size_t count) {
  CheckFault(dos);
  return FileSystem::ReadAt(dos, offset, count);
}

void TestFileSystem::WriteAt(const std::string& dos, int64_t offset, const std::string& data) {
  CheckFault(dos);
  FileSystem::WriteAt(dos, offset, data);
}

void TestFileSystem::Append(const std::string& dos, const std::string& data) {
  CheckFault(dos);
  FileSystem::Append(dos, data);
}

std::unique_ptr<AppendHandle> TestFileSystem::OpenAppend(const std::string& dos) {
  CheckFault(dos);
  std::unique_ptr<AppendHandle> inner = FileSystem::OpenAppend(dos);
  return std::make_unique<CheckedAppend>(*this, std::move(inner), Host(dos), dos);
}

void TestFileSystem::Replace(const std::string& dos, const std::string& data, bool durable) {
  // Runs ahead of the fault check, so a fault the hook injects on this path hits this very
  // rewrite.
  if (before_replace_) {
    // The copy keeps the running callable alive while BeforeReplace overwrites the member.
    const auto hook = before_replace_;  // a hook may replace itself
    hook(dos);
  }
  CheckFault(dos);
  FileSystem::Replace(dos, data, durable);
}

void TestFileSystem::Remove(const std::string& dos) {
  CheckFault(dos);
  FileSystem::Remove(dos);
}

void TestFileSystem::CopyData(const std::string& data, const std::string& to) {
  CheckFault(to);
  FileSystem::CopyData(data, to);
}

void TestFileSystem::Locked(const std::string& dos, const std::function<void()>& fn) {
  // A fault is thrown before the lock is asked for, so fn does not run.
  CheckFault(dos);
  FileSystem::Locked(dos, fn);
}

}  // namespace testing
}  // namespace cronella
