#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::FailureOf;

TEST(LockFileName, TheExtensionBecomesLKAndItsFirstLetter) {
  // Names no cleanup of backups ("*~", "*.bak", "*.$$$") takes for its own.
  const struct {
    const char *in, *out;
  } cases[] = {
      {"C:\\PCB\\NODE1\\Cronella.dat", "C:\\PCB\\NODE1\\Cronella.lkd"},
      {"C:\\CRON\\CRONELLA.MTH", "C:\\CRON\\CRONELLA.LKM"},
      {"Cronella.cfg", "Cronella.lkc"},
      {"C:\\PCB\\CALLER", "C:\\PCB\\CALLER.LK"},
      {"C:\\A.B\\LOG", "C:\\A.B\\LOG.LK"},  // a dot in a directory is no extension
      {"C:\\PCB\\caller", "C:\\PCB\\caller.lk"},
      {"C:\\X.D", "C:\\X.LKD"},
  };
  for (const auto& c : cases) EXPECT_EQ(LockFileName(c.in), c.out) << c.in;
}

class CheckAndWriteTest : public ::testing::Test {
 protected:
  testing::TestEnv env;
  const std::string path = "C:\\CRONELLA.DAT";
};

TEST_F(CheckAndWriteTest, HeldByAnotherWriterItWaitsThenFailsWith70AndNeverRuns) {
  env.files->set_write_lock_wait(0.05);
  FileSystem other(env.files->drives());
  bool ran = false;
  int inner = 0;
  other.CheckAndWrite(path, [&] {
    EXPECT_TRUE(env.dir.Exists("CRONELLA.LKD")) << "the lock file beside the file";
    inner = FailureOf([&] { env.files->CheckAndWrite(path, [&] { ran = true; }); });
  });
  EXPECT_EQ(inner, kPermissionDenied);
  EXPECT_FALSE(ran);
  // The failure is on the lock file, and says what holds it.
  other.CheckAndWrite(path, [&] {
    try {
      env.files->CheckAndWrite(path, [&] { ran = true; });
    } catch (const Failure& f) {
      EXPECT_EQ(f.file, "C:\\CRONELLA.LKD");
      EXPECT_EQ(f.holder, "Lock held by another writer");
      EXPECT_EQ(f.lasting, "");
    }
  });
  EXPECT_FALSE(ran);
  // Free again: it runs, and taken again inside itself it runs at once.
  int depth = 0;
  env.files->CheckAndWrite(path, [&] {
    ++depth;
    env.files->CheckAndWrite(path, [&] { ++depth; });
  });
  EXPECT_EQ(depth, 2);
  // Another file's lock is another lock.
  other.CheckAndWrite(path, [&] { env.files->CheckAndWrite("C:\\CRONELLA.MTH", [&] { ++depth; }); });
  EXPECT_EQ(depth, 3);
}

double SecondsOf(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(CheckAndWriteTest, ARetryAfterTheLockWasNotHadTakesOneLook) {
  // The handler's 5-second pause comes between the tries: a retry that waited the lock wait
  // as well would make each of the 40 retries twice as long as the sysop was told.
  env.files->set_write_lock_wait(0.3);
  FileSystem other(env.files->drives());
  std::vector<double> tries;
  other.CheckAndWrite(path, [&] {
    for (int i = 0; i < 3; ++i)
      tries.push_back(SecondsOf([&] {
        EXPECT_EQ(FailureOf([&] { env.files->CheckAndWrite(path, [] {}); }), kPermissionDenied);
      }));
  });
  ASSERT_EQ(tries.size(), 3u);
  EXPECT_GE(tries[0], 0.3) << "the first try waits for a holder that is about to let go";
  EXPECT_LT(tries[1], 0.15);
  EXPECT_LT(tries[2], 0.15);
  // Had again, the next conflict waits again.
  env.files->CheckAndWrite(path, [] {});
  other.CheckAndWrite(path, [&] {
    EXPECT_GE(SecondsOf([&] { FailureOf([&] { env.files->CheckAndWrite(path, [] {}); }); }), 0.3);
  });
}

// A cleanup removes the lock file while a writer holds it, between its check and its write;
// another writer then makes a new lock file, takes it at once and writes. The first one's
// write is refused (its lock is no longer on the lock file), and it checks again under the
// lock as it now is: the second writer's line is kept.
TEST_F(CheckAndWriteTest, ALockFileRemovedWhileHeldLosesNoWrite) {
  const struct {
    const char* what;
    std::function<void(FileSystem&, const std::string& seen, const std::string& line)> write;
  } cases[] = {
      {"a rewrite", [&](FileSystem& fs, const std::string& seen,
                        const std::string& line) { fs.Replace(path, seen + line, false); }},
      {"a write at the end", [&](FileSystem& fs, const std::string& seen,
                                 const std::string& line) {
         fs.WriteAt(path, static_cast<int64_t>(seen.size()), line);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.files->Replace(path, "");
    FileSystem other(env.files->drives());
    other.set_write_lock_wait(0);
    int runs = 0;
    env.files->CheckAndWrite(path, [&] {
      const std::string seen = env.files->ReadAll(path);
      if (++runs == 1) {
        ASSERT_EQ(unlink(env.dir.Host("CRONELLA.LKD").c_str()), 0);
        bool theirs = false;
        other.CheckAndWrite(path, [&] {
          c.write(other, other.ReadAll(path), "Y\r\n");
          theirs = true;
        });
        ASSERT_TRUE(theirs) << "the new lock file is free";
      }
      c.write(*env.files, seen, "X\r\n");
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(env.files->ReadAll(path), "Y\r\nX\r\n");
  }
  // No temporary file is left by the write refused.
  std::vector<std::string> names;
  DIR* d = opendir(env.dir.path().c_str());
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CRONELLA.DAT", "CRONELLA.LKD"}));
}

// On a layout without the BBS's group, the file is the BBS user's own (0644): a lock file that
// root made must be that user's too, or the BBS user's runs could never take it. One left
// unwritable (made so before) is made again where the directory lets the user, and named with
// its reason where it does not.
TEST(CheckAndWriteUsers, ALockFileRootMadeIsTakenByTheFilesOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
  testing::TestEnv env;
  const uid_t bbs = 4243;
  ASSERT_EQ(chmod(env.dir.path().c_str(), 0755), 0);
  env.dir.MakeDir("OWN");     // the BBS user's directory
  env.dir.MakeDir("CLOSED");  // root's, where only the file is the user's
  ASSERT_EQ(chown(env.dir.Host("OWN").c_str(), bbs, bbs), 0);
  for (const char* f : {"OWN/CRONELLA.CFG", "CLOSED/CRONELLA.CFG"}) {
    env.dir.Write(f, "cfg");
    ASSERT_EQ(chown(env.dir.Host(f).c_str(), bbs, bbs), 0);
    ASSERT_EQ(chmod(env.dir.Host(f).c_str(), 0644), 0);
  }
  // Root's console makes the lock file of one; the other has a root-owned one from before.
  env.files->CheckAndWrite("C:\\OWN\\CRONELLA.CFG", [] {});
  struct stat st {};
  ASSERT_EQ(stat(env.dir.Host("OWN/CRONELLA.LKC").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, bbs);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  env.dir.Write("CLOSED/CRONELLA.LKC", "");
  ASSERT_EQ(chmod(env.dir.Host("CLOSED/CRONELLA.LKC").c_str(), 0644), 0);
  env.dir.Write("OWN/OLD.LKC", "");  // made by root before lock files had their file's owner
  env.dir.Write("OWN/OLD.CFG", "");
  ASSERT_EQ(chown(env.dir.Host("OWN/OLD.CFG").c_str(), bbs, bbs), 0);

  const std::optional<std::string> report = testing::ReportAs(bbs, bbs, [&] {
    std::string text;
    for (const char* file : {"C:\\OWN\\CRONELLA.CFG", "C:\\OWN\\OLD.CFG", "C:\\CLOSED\\CRONELLA.CFG"}) {
      bool ran = false;
      try {
        env.files->CheckAndWrite(file, [&] { ran = true; });
        text += std::string(ran ? "taken" : "not run") + "\n";
      } catch (const Failure& f) {
        text += std::to_string(f.number) + "|" + f.file + "|" + f.lasting + "\n";
      }
    }
    return text;
  });
  ASSERT_TRUE(report) << "could not become another user";
  EXPECT_EQ(*report, "taken\ntaken\n70|C:\\CLOSED\\CRONELLA.LKC|No write permission (0644 root:root)\n");
}

TEST_F(CheckAndWriteTest, TheLockFileGetsTheAccessOfTheFileItGuards) {
  // Another user of the BBS's group who may write the file must be able to take its lock.
  env.files->Replace(path, "x");
  const std::string host = env.dir.path() + "/CRONELLA.DAT";
  ASSERT_EQ(chmod(host.c_str(), 0664), 0);
  env.files->CheckAndWrite(path, [] {});
  struct stat st {};
  ASSERT_EQ(stat((env.dir.path() + "/CRONELLA.LKD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST_F(CheckAndWriteTest, WithoutLocksNothingIsWrittenAndNoRetryCanHelp) {
  env.files->SimulateNoLocks();
  bool ran = false;
  try {
    env.files->CheckAndWrite(path, [&] { ran = true; });
    ADD_FAILURE() << "written without the lock";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kPermissionDenied);
    EXPECT_EQ(f.file, path);
    EXPECT_NE(f.lasting.find("without locks"), std::string::npos) << f.lasting;
  }
  EXPECT_FALSE(ran);
}

TEST_F(CheckAndWriteTest, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(FailureOf([&] { env.files->CheckAndWrite("C:\\NONE\\CRONELLA.DAT", [] {}); }),
            kPathNotFound);
}

TEST_F(CheckAndWriteTest, ProcessesCheckingAndRewritingOneFileLoseNoUpdate) {
  // Each process reads the file, adds a line and rewrites it whole (a rename), as the event
  // list saves: without the lock two of them would read the same text and one line be lost.
  env.files->Replace(path, "");
  constexpr int kProcs = 6, kRounds = 30;
  const std::vector<int> statuses = testing::InChildren(kProcs, [&](int p) {
    FileSystem mine(env.files->drives());
    for (int i = 0; i < kRounds; ++i)
      mine.CheckAndWrite(path, [&] {
        mine.Replace(path, mine.ReadAll(path) + std::to_string(p) + "\r\n", false);
      });
  });
  for (int status : statuses) EXPECT_EQ(status, 0);
  EXPECT_EQ(SplitLines(env.files->ReadAll(path)).size(), static_cast<size_t>(kProcs * kRounds));
}

}  // namespace
}  // namespace cronella
