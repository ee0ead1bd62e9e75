/*
 * Runs the monthly event through a real file in a scratch home directory, comparing both the
 * fields read back and the exact bytes written. Damaged files fall into two groups, an empty
 * result or a failure, and the tests pin down where the line between them runs.
 */
#include "data/monthly.h"

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace cronella {
namespace {

class MonthlyTest : public ::testing::Test {
 protected:
  MonthlyTest() {
    env.dir.MakeDir("CRON");
    // MonthlyPath adds the file name directly, so home has to end in a backslash.
    ctx.home = "C:\\CRON\\";
  }
  testing::TestEnv env;
  Context& ctx = *env.ctx;
};

const MonthlyEvent kSample{"2", "15", "04:00", "05", "Y", "N", "10", "C:\\PCB\\MONTHLY.BAT"};
const std::string kSampleText =
    "2\r\n15\r\n04:00\r\n05\r\nY\r\nN\r\n10\r\nC:\\PCB\\MONTHLY.BAT\r\n";

TEST_F(MonthlyTest, WriteThenReadGivesTheEightFieldsInOrder) {
  EXPECT_FALSE(MonthlyExists(ctx));
  WriteMonthly(ctx, kSample);
  EXPECT_TRUE(MonthlyExists(ctx));
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.MTH"), kSampleText);
  std::optional<MonthlyEvent> m = ReadMonthly(ctx);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->node, "2");
  EXPECT_EQ(m->day, "15");
  EXPECT_EQ(m->event_time, "04:00");
  EXPECT_EQ(m->suspend_minutes, "05");
  EXPECT_EQ(m->slide_flag, "Y");
  EXPECT_EQ(m->no_upload_flag, "N");
  EXPECT_EQ(m->no_upload_minutes, "10");
  EXPECT_EQ(m->batch_file, "C:\\PCB\\MONTHLY.BAT");
}

TEST_F(MonthlyTest, RewriteReplacesALongerFileWhole) {
  // The existing file has a mixed-case name; the rewrite has to find and replace it, leaving none
  // of the extra 500 bytes.
  env.dir.Write("CRON/Cronella.mth", kSampleText + std::string(500, 'x'));
  MonthlyEvent other = kSample;
  other.day = "5";
  WriteMonthly(ctx, other);
  EXPECT_EQ(env.dir.Read("CRON/Cronella.mth"),
            "2\r\n5\r\n04:00\r\n05\r\nY\r\nN\r\n10\r\nC:\\PCB\\MONTHLY.BAT\r\n");
}

// Size is judged before the line count: 29 bytes give an empty result, 30 bytes in one line give
// kInputPastEnd. The seven-line case says "10 minutes" to reach 36 bytes; with "10" it would have
// 28 and count as too short.
TEST_F(MonthlyTest, ShortOrTruncatedFiles) {
  struct Case {
    std::string text;
    bool empty;
    int failure;
  } cases[] = {
      {"", true, 0},
      {"2\r\n", true, 0},                                    // only the node line
      {std::string(29, '1'), true, 0},
      {std::string(30, '1'), false, kInputPastEnd},          // one long line
      {"2\r\n15\r\n04:00\r\n05\r\nY\r\nN\r\n10 minutes\r\n", false, kInputPastEnd},  // 7 lines
      {kSampleText, false, 0},
      {kSampleText + "more\r\n", false, 0},
  };
  for (const Case& c : cases) {
    env.dir.Write("CRON/CRONELLA.MTH", c.text);
    int failure = 0;
    std::optional<MonthlyEvent> m;
    try {
      m = ReadMonthly(ctx);
    } catch (const Failure& f) {
      failure = f.number;
    }
    EXPECT_EQ(failure, c.failure) << c.text;
    if (!failure) {
      EXPECT_EQ(!m, c.empty) << c.text;
    }
  }
}

TEST_F(MonthlyTest, MissingFileGoesToTheHandlerWithItsCode) {
  try {
    ReadMonthly(ctx);
    // Reached only if the read wrongly succeeds.
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kFileNotFound);
    EXPECT_EQ(ctx.file_code, kFileMonthly);
  }
}

TEST(MonthlyPath, HomeTextFollowedDirectly) {
  testing::TestEnv env;
  EXPECT_EQ(MonthlyPath(*env.ctx), "CRONELLA.MTH");
  env.ctx->home = "D:\\X\\";
  EXPECT_EQ(MonthlyPath(*env.ctx), "D:\\X\\CRONELLA.MTH");
}

}  // namespace
}  // namespace cronella
