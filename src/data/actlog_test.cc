/*
 * Checks the path, the stamps, the appending and the purge of a node's activity log. The clock is
 * set to a known moment and home to a test directory, so the expected text is exact. The purge
 * happens while an ActivityLog is constructed, so a test sets the size limit and the old file
 * first, and then opens the log and reads the file back.
 */
#include "data/actlog.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/testutil.h"

namespace cronella {
namespace {

const std::string kStars(63, '*');

class ActivityLogTest : public ::testing::Test {
 protected:
  ActivityLogTest() : env("03-15-1994", "03:10:59") {
    env.dir.MakeDir("CRON");
    ctx.home = "C:\\CRON\\";
    // Large enough that the short logs of the appending tests are not purged.
    ctx.options.log_max_kbytes = 10;
  }
  std::vector<std::string> statuses;
  std::function<void(const std::string&)> status = [this](const std::string& s) {
    statuses.push_back(s);
  };
  testing::TestEnv env;
  // Refers to the context that env holds, so env must stay declared above it.
  Context& ctx = *env.ctx;
};

TEST_F(ActivityLogTest, NamesAndStamps) {
  EXPECT_EQ(ActivityLogPath(ctx, 7), "C:\\CRON\\Cronella.007");
  EXPECT_EQ(ActivityLogPath(ctx, 12), "C:\\CRON\\Cronella.012");
  // Three digits are the least width, not the most, so 1234 keeps its four.
  EXPECT_EQ(ActivityLogPath(ctx, 1234), "C:\\CRON\\Cronella.1234");
  ctx.home = "";
  EXPECT_EQ(ActivityLogPath(ctx, 1), "Cronella.001");
  EXPECT_EQ(LogTime(ctx), "03:10");
  EXPECT_EQ(LogDate(ctx), "03-15-94");
  env.clock.Set("12-31-2009", "23:59:59");
  EXPECT_EQ(LogTime(ctx), "23:59");
  EXPECT_EQ(LogDate(ctx), "12-31-09");
}

TEST_F(ActivityLogTest, LinesAreAppendedWithCrLf) {
  env.dir.Write("CRON/Cronella.007", "old\r\n");
  ActivityLog log(ctx, 7, status);
  log.Separator();
  log.Line("Node Updated Successfully");
  EXPECT_EQ(env.dir.Read("CRON/Cronella.007"),
            "old\r\n" + kStars + "\r\nNode Updated Successfully\r\n");
  EXPECT_TRUE(statuses.empty());
}

TEST_F(ActivityLogTest, MissingLogIsCreated) {
  ActivityLog log(ctx, 3);
  // The constructor alone creates the file, before any line is written.
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.003"), "");
  log.Line("x");
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.003"), "x\r\n");
}

TEST_F(ActivityLogTest, PurgedWhenTheLimitIsNotAboveTheSizeInKBytes) {
  const std::string purged = kStars + "\r\nPurged Log * Max KBytes Detected * 03:10 on 03-15-94\r\n";
  // The size is divided by 1024 without a remainder: 10239 bytes are 9 KB and stay under a limit
  // of 10, while 10240 are 10 KB and are purged. A limit of 0 or less purges even an empty log.
  struct Case {
    int16_t limit;
    size_t bytes;
    bool purge;
  } cases[] = {{10, 10239, false}, {10, 10240, true}, {10, 50000, true},
               {0, 0, true},       {1, 1023, false},  {-3, 5, true}};
  for (const Case& c : cases) {
    statuses.clear();
    ctx.options.log_max_kbytes = c.limit;
    const std::string old(c.bytes, 'a');
    env.dir.Write("CRON/Cronella.001", old);
    {
      // The block closes the log before the file is read and written anew for the next case.
      ActivityLog log(ctx, 1, status);
      log.Line("Working");
    }
    EXPECT_EQ(env.dir.Read("CRON/Cronella.001"), (c.purge ? purged : old) + "Working\r\n")
        << c.limit << " / " << c.bytes;
    EXPECT_EQ(statuses, c.purge ? std::vector<std::string>{"Purged Log File"}
                                : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace cronella
