#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::FailureOf;

TEST(LockFileName, TheLastCharacterOfTheExtensionBecomesATilde) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"C:\\PCB\\NODE1\\Cronella.dat", "C:\\PCB\\NODE1\\Cronella.da~"},
      {"C:\\CRON\\CRONELLA.MTH", "C:\\CRON\\CRONELLA.MT~"},
      {"Cronella.cfg", "Cronella.cf~"},
      {"C:\\PCB\\CALLER", "C:\\PCB\\CALLER.~"},
      {"C:\\A.B\\LOG", "C:\\A.B\\LOG.~"},  // a dot in a directory is no extension
      {"C:\\X.D", "C:\\X.D~"},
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
    EXPECT_TRUE(env.dir.Exists("CRONELLA.DA~")) << "the lock file beside the file";
    inner = FailureOf([&] { env.files->CheckAndWrite(path, [&] { ran = true; }); });
  });
  EXPECT_EQ(inner, kPermissionDenied);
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

TEST_F(CheckAndWriteTest, TheLockFileGetsTheAccessOfTheFileItGuards) {
  // Another user of the BBS's group who may write the file must be able to take its lock.
  env.files->Replace(path, "x");
  const std::string host = env.dir.path() + "/CRONELLA.DAT";
  ASSERT_EQ(chmod(host.c_str(), 0664), 0);
  env.files->CheckAndWrite(path, [] {});
  struct stat st {};
  ASSERT_EQ(stat((env.dir.path() + "/CRONELLA.DA~").c_str(), &st), 0);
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
