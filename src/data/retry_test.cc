// Every data file operation runs under the guard: a permission-denied failure reaches the
// installed handler with the file's code, and the operation runs again when it returns.
#include <gtest/gtest.h>

#include <vector>

#include "data/actlog.h"
#include "data/boardfile.h"
#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/options.h"
#include "data/schedule.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

/// Returns once per failure (a retry), up to `allowed` times, then ends the run.
class RetryHandler : public FailureHandler {
 public:
  // `allowed` is the number of failures answered by returning; with 0 the first one ends the run.
  explicit RetryHandler(int allowed) : allowed_(allowed) {}
  void Handle(Context& ctx, int number) override {
    // Recorded before the limit is tested, so the failure that ends the run is in `calls` too.
    calls.push_back({number, ctx.file_code});
    if (static_cast<int>(calls.size()) > allowed_) throw ProgramEnd{0};
  }
  // These two record nothing, so a guard that took either path would leave `calls` without the
  // expected pair.
  void HandleMinimal(Context&, int) override { throw ProgramEnd{1}; }
  void HandleDateTime(Context&, int) override { throw ProgramEnd{1}; }
  std::vector<std::pair<int, int>> calls;  // failure, file code

 private:
  int allowed_;
};

// One row of the table that both loop tests walk. `check` looks at the file afterwards and is null
// where `run` already tests what it read.
struct Op {
  const char* name;
  const char* fault_path;  // DOS path the fault is injected on
  int file_code;
  std::function<void(Context&)> run;
  std::function<void(testing::TempDir&)> check;
  int quiet_uses = 0;  // uses of the path by flag routines before the guarded operation
};

// The count line, then the seven lines of a single event.
const std::string kSchedule = "1\r\n01:00\r\nXXXXXXX\r\n00\r\nN\r\nN\r\n00\r\nC:\\E.BAT\r\n";

// The rows share one set of files, so their order matters: ReadSchedule expects one entry and must
// come before WriteSchedule empties the file, and ReadBoardLines expects "b" before
// RewriteBoardFile replaces the contents.
std::vector<Op> Ops() {
  return {
      {"ReadNode", "C:\\CRON\\CRONELLA.CFG", kFileNodeConfig,
       [](Context& c) { EXPECT_EQ(ReadNode(c, 1).Path(), "C:\\PCB\\NODE1"); }, nullptr},
      {"WriteNode", "C:\\CRON\\CRONELLA.CFG", kFileNodeConfig,
       [](Context& c) {
         // Record 2 lies just past the only record the fixture writes, so the file grows to 2 *
         // 170 = 340 bytes.
         NodeRecord r;
         r.node_path = "C:\\X";
         WriteNode(c, 2, r);
       },
       [](testing::TempDir& d) { EXPECT_EQ(d.Read("CRON/CRONELLA.CFG").size(), 340u); }},
      {"ReadSchedule", "C:\\PCB\\NODE1\\CRONELLA.DAT", kFileSchedule,
       [](Context& c) { EXPECT_EQ(ReadSchedule(c, SchedulePath("C:\\PCB\\NODE1")).entries.size(), 1u); },
       nullptr},
      {"WriteSchedule", "C:\\PCB\\NODE1\\CRONELLA.DAT", kFileSchedule,
       [](Context& c) { WriteSchedule(c, SchedulePath("C:\\PCB\\NODE1"), {}); },
       [](testing::TempDir& d) { EXPECT_EQ(d.Read("PCB/NODE1/CRONELLA.DAT"), "0\r\n"); }},
      {"ReadBoardLines", "C:\\PCB\\NODE1\\PCBOARD.DAT", kFileBoard,
       [](Context& c) { EXPECT_EQ(ReadBoardLines(c, BoardPath("C:\\PCB\\NODE1"), 2)[2], "b"); },
       nullptr},
      {"RewriteBoardFile", "C:\\PCB\\NODE1\\PCBOARD.DAT", kFileBoard,
       [](Context& c) { RewriteBoardFile(c, BoardPath("C:\\PCB\\NODE1"), BoardFile{{"", "z"}, {}, {}, {}}); },
       [](testing::TempDir& d) { EXPECT_EQ(d.Read("PCB/NODE1/PCBOARD.DAT").substr(0, 3), "z\r\n"); },
       1},  // the backup copy fails quietly first
      {"ReadMonthly", "C:\\CRON\\CRONELLA.MTH", kFileMonthly,
       [](Context& c) { EXPECT_TRUE(ReadMonthly(c)); }, nullptr},
      {"LoadOptions", "C:\\CRON\\CRONELLA.OPT", kFileOptions,
       [](Context& c) {
         // The fixture's options record holds nothing but the version, which is therefore the
         // field to compare.
         LoadOptions(c);
         EXPECT_EQ(c.options.opt_version, kOptVersion);
       },
       nullptr},
      {"UpdateOptions", "C:\\CRON\\CRONELLA.OPT", kFileOptions,
       [](Context& c) { UpdateOptions(c, [](OptionsRecord& r) { r.tone_frequency = 1; }); },
       [](testing::TempDir& d) { EXPECT_EQ(d.Read("CRON/CRONELLA.OPT")[27], '\x01'); }},
  };
}

class GuardTest : public ::testing::Test {
 protected:
  // Lays out one node directory and one file of each kind, so that every row of the table finds
  // the data it expects.
  GuardTest() {
    env.dir.MakeDir("CRON");
    env.dir.MakeDir("PCB/NODE1");
    // Set before ResetOptionsForInstallation, whose path is built from it.
    ctx.home = "C:\\CRON\\";
    NodeRecord r;
    r.node_path = "C:\\PCB\\NODE1";
    env.dir.Write("CRON/CRONELLA.CFG", r.Encode());
    env.dir.Write("PCB/NODE1/CRONELLA.DAT", kSchedule);
    env.dir.Write("PCB/NODE1/PCBOARD.DAT", "a\r\nb\r\n");
    // 37 bytes with the line ends, above the 30-byte minimum, so ReadMonthly returns an event.
    env.dir.Write("CRON/CRONELLA.MTH", "1\r\n2\r\n03:00\r\n00\r\nN\r\nN\r\n00\r\nC:\\M.BAT\r\n");
    ResetOptionsForInstallation(ctx);
  }
  testing::TestEnv env;
  // Declared after `env`, because members are initialized in declaration order and this one refers
  // into it.
  Context& ctx = *env.ctx;
};

TEST_F(GuardTest, PermissionDeniedIsRetriedWhenTheHandlerReturns) {
  for (const Op& op : Ops()) {
    SCOPED_TRACE(op.name);
    // A new handler for each row keeps `calls` to that row's failures. The limit of 5 is above the
    // two expected, so the handler returns each time.
    RetryHandler handler(5);
    ctx.handler = &handler;
    // Two faults must reach the guard, after those used up by the quiet routines. RewriteBoardFile
    // has quiet_uses 1, so 3 are injected: the backup copy takes the first, the guard reports the
    // next two, and the following attempt succeeds.
    env.files->InjectFault(op.fault_path, kPermissionDenied, op.quiet_uses + 2);
    op.run(ctx);
    EXPECT_EQ(handler.calls, (std::vector<std::pair<int, int>>{
                                 {kPermissionDenied, op.file_code}, {kPermissionDenied, op.file_code}}));
    // Shows that the attempt after the retries really completed, not just that the handler was
    // called.
    if (op.check) op.check(env.dir);
  }
}

TEST_F(GuardTest, WithoutAHandlerTheFailureGoesUp) {
  for (const Op& op : Ops()) {
    SCOPED_TRACE(op.name);
    ctx.handler = nullptr;
    // A single fault beyond the quiet ones is enough, since nothing retries it.
    env.files->InjectFault(op.fault_path, kPermissionDenied, op.quiet_uses + 1);
    try {
      op.run(ctx);
      // Reached only when the operation returns normally, which means the failure was swallowed.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, kPermissionDenied);
      // The code is still set after the exception has left the guard, so whoever catches it can
      // tell which file failed.
      EXPECT_EQ(ctx.file_code, op.file_code);
    }
  }
}

// Had the write gone through, the file would hold "0\r\n"; finding the old schedule shows that it
// was not emptied or cut before the failure.
TEST_F(GuardTest, AHandlerThatEndsTheRunLeavesTheFileAlone) {
  RetryHandler handler(0);
  ctx.handler = &handler;
  env.files->InjectFault("C:\\PCB\\NODE1\\CRONELLA.DAT", kDiskFull);
  EXPECT_THROW(WriteSchedule(ctx, SchedulePath("C:\\PCB\\NODE1"), {}), ProgramEnd);
  EXPECT_EQ(env.dir.Read("PCB/NODE1/CRONELLA.DAT"), kSchedule);
  ASSERT_EQ(handler.calls.size(), 1u);
  EXPECT_EQ(handler.calls[0], std::make_pair(int{kDiskFull}, int{kFileSchedule}));
}

// The log has no code of its own: a failure on it is named by its path, never by the file of
// the step in progress, whose code is in force again afterwards.
TEST_F(GuardTest, ActivityLogRetriesUnderItsOwnNameAndLeavesTheCodeInForce) {
  RetryHandler handler(5);
  ctx.handler = &handler;
  ctx.options.log_max_kbytes = 10;
  ctx.file_code = kFileNodeConfig;
  // This fault is in place before the log is constructed and the next one before Line, so both
  // steps are covered.
  env.files->InjectFault(ActivityLogPath(ctx, 1), kPermissionDenied);
  ActivityLog log(ctx, 1);
  // Checked between the two faults, so that construction alone is shown to restore the code.
  EXPECT_EQ(ctx.file_code, kFileNodeConfig);
  env.files->InjectFault(log.path(), kPermissionDenied);
  log.Line("after retry");
  // The text appears exactly once, so the retry did not add the line twice.
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.001"), "after retry\r\n");
  EXPECT_EQ(handler.calls, (std::vector<std::pair<int, int>>{{kPermissionDenied, kFileByPath},
                                                             {kPermissionDenied, kFileByPath}}));
  EXPECT_EQ(ctx.failed_file, "C:\\CRON\\Cronella.001");
  EXPECT_EQ(ctx.file_code, kFileNodeConfig);
}

}  // namespace
}  // namespace cronella
