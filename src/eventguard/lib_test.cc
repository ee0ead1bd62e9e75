/*
 * Runs the file test against real files in a test directory and checks both the answer and what is
 * left on disk afterwards.
 */
#include "eventguard/lib.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

TEST(FileNotEmpty, ExistingFileIsKeptUnchanged) {
  testing::TestEnv env;
  env.dir.Write("DATA.TXT", "abc");
  EXPECT_EQ(FileNotEmpty(*env.ctx, "C:\\DATA.TXT"), 1);
  EXPECT_EQ(env.dir.Read("DATA.TXT"), "abc");
}

TEST(FileNotEmpty, MissingOrEmptyFileGivesZeroAndLeavesNoFile) {
  testing::TestEnv env;
  EXPECT_EQ(FileNotEmpty(*env.ctx, "C:\\MISSING.DAT"), 0);
  EXPECT_FALSE(env.dir.Exists("MISSING.DAT"));
  env.dir.Write("Empty.dat", "");
  // The file was written as "Empty.dat", so this also shows that the lookup ignores case.
  EXPECT_EQ(FileNotEmpty(*env.ctx, "C:\\EMPTY.DAT"), 0);
  EXPECT_FALSE(env.dir.Exists("Empty.dat"));
}

TEST(FileNotEmpty, FailuresGoToTheCaller) {
  testing::TestEnv env;
  try {
    FileNotEmpty(*env.ctx, "C:\\NO\\SUCH\\DIR\\FILE.DAT");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    // Only a missing file counts as 0; a missing directory is rethrown.
    EXPECT_EQ(f.number, kPathNotFound);
  }
  env.dir.Write("LOCKED.DAT", "x");
  env.files->InjectFault("C:\\LOCKED.DAT", kPermissionDenied);
  try {
    FileNotEmpty(*env.ctx, "C:\\LOCKED.DAT");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kPermissionDenied);
  }
  // The refusal comes before any removal, so the content must still be there.
  EXPECT_EQ(env.dir.Read("LOCKED.DAT"), "x");
}

}  // namespace
}  // namespace cronella
