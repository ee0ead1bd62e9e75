/*
 * Checks that records are appended to the caller log at 64-byte boundaries and that failures reach
 * the installed handler. Expected bytes are built with Rec, and Texts wraps fixed strings as the
 * callback AppendCallerLog calls while writing. Recorder stands in for the program's failure
 * handler: it notes what it was given, then either ends the run by throwing ProgramEnd or returns,
 * which makes the guarded append start again.
 */
#include "data/callerlog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/text.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::TestEnv;

std::string Rec(const std::string& text) { return Fixed(text, 62) + "\r\n"; }
// The lambda holds its own copy of the vector, so it can be called after the argument is gone, and
// gives the same texts on each attempt.
CallerLogTexts Texts(std::vector<std::string> texts) {
  return [texts] { return texts; };
}
const std::string kStars = Rec(std::string(62, '*'));

TEST(CallerLogRecord, CutsOrPadsTo62ThenCrLf) {
  // 3 characters and 59 blanks make the 62 of the text part.
  EXPECT_EQ(CallerLogRecord("abc"), "abc" + std::string(59, ' ') + "\r\n");
  EXPECT_EQ(CallerLogRecord(std::string(70, 'x')), std::string(62, 'x') + "\r\n");
}

TEST(AppendCallerLog, StartsAtTheFirstFreeRecord) {
  // A log of 90 bytes is filled up to the next multiple of 64, 128, hence 38 blanks; at 30 bytes
  // the gap is 34. The separator depends on the length being below 64, not on the log being empty,
  // so the 30-byte log gets one and the 90-byte log does not.
  const struct {
    const char* what;
    size_t existing;  // bytes already in the log
    bool separator;
    std::string added;  // what follows the existing bytes
  } cases[] = {
      {"empty log", 0, true, kStars + Rec("one") + Rec("two")},
      {"empty log, no separator", 0, false, Rec("one") + Rec("two")},
      {"one record", 64, true, Rec("one") + Rec("two")},
      {"100 records", 6400, true, Rec("one") + Rec("two")},
      // A partial last record is kept: the gap is blank-filled and the records follow it.
      {"partial first record", 30, true, std::string(34, ' ') + kStars + Rec("one") + Rec("two")},
      {"partial second record", 90, true, std::string(38, ' ') + Rec("one") + Rec("two")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnv env;
    env.dir.MakeDir("PCB");
    std::string before;
    // A running letter pattern, so that an old byte overwritten or moved shows up in the
    // comparison.
    for (size_t i = 0; i < c.existing; ++i) before += static_cast<char>('A' + i % 26);
    env.dir.Write("PCB/CALLER1", before);
    AppendCallerLog(*env.ctx, "C:\\PCB\\CALLER1", Texts({"one", "two"}), c.separator);
    EXPECT_EQ(env.dir.Read("PCB/CALLER1"), before + c.added);
    EXPECT_EQ(env.ctx->file_code, kFileCallerLog);
  }
}

// Records the failure and the file code, then ends the run (or, with `retry`, lets the
// guard run the operation again after the clock moved on, as a permission retry does).
struct Recorder : FailureHandler {
  explicit Recorder(FakeClock* c = nullptr) : clock(c) {}
  void Handle(Context& ctx, int number) override {
    seen.push_back(number);
    code = ctx.file_code;
    // Returning asks for another attempt, so this is done only for a permission failure and only
    // with a clock. Without one the throw below ends the run at the first failure.
    if (clock && number == kPermissionDenied) {
      clock->Advance(5 * 60);
      return;
    }
    throw ProgramEnd{0};
  }
  void HandleMinimal(Context&, int) override {}
  void HandleDateTime(Context&, int) override {}
  FakeClock* clock;
  std::vector<int> seen;
  int code = 0;
};

TEST(AppendCallerLog, AMissingLogGoesToTheHandlerAndIsNotCreated) {
  const struct {
    const char* path;
    int failure;
  } cases[] = {
      {"C:\\PCB\\CALLR1", kFileNotFound},  // a typo in line 30
      {"C:\\NOWHERE\\CALLER1", kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Recorder recorder;
    TestEnv env;
    env.dir.MakeDir("PCB");
    env.ctx->handler = &recorder;
    EXPECT_THROW(AppendCallerLog(*env.ctx, c.path, Texts({"x"}), true), ProgramEnd);
    EXPECT_EQ(recorder.seen, std::vector<int>{c.failure});
    EXPECT_EQ(recorder.code, kFileCallerLog);
    EXPECT_FALSE(env.dir.Exists("PCB/CALLR1"));
  }
}

TEST(AppendCallerLog, TextsAreMadeWhenTheRecordsAreWritten) {
  TestEnv env;
  Recorder recorder(&env.clock);
  env.ctx->handler = &recorder;
  env.dir.MakeDir("PCB");
  env.dir.Write("PCB/CALLER1", "");
  // The first two attempts are denied and each moves the clock on five minutes. The record must
  // carry the time of the third attempt, 03:20:00; a text made once before the first attempt would
  // be ten minutes behind.
  env.files->InjectFault("C:\\PCB\\CALLER1", kPermissionDenied, 2);
  AppendCallerLog(*env.ctx, "C:\\PCB\\CALLER1",
                  [&]() -> std::vector<std::string> { return {env.clock.TimeText()}; }, false);
  EXPECT_EQ(recorder.seen, (std::vector<int>{kPermissionDenied, kPermissionDenied}));
  EXPECT_EQ(env.dir.Read("PCB/CALLER1"), Rec("03:20:00"));
}

TEST(AppendCallerLog, WithoutLocksTheRecordsAreWrittenAsWithout) {
  TestEnv env;
  Recorder recorder;
  env.ctx->handler = &recorder;
  env.dir.MakeDir("PCB");
  env.dir.Write("PCB/CALLER1", "");
  // Where locking is not available the append still has to go through, without a call to the
  // handler.
  env.files->SimulateNoLocks();
  AppendCallerLog(*env.ctx, "C:\\PCB\\CALLER1", Texts({"x"}), false);
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(env.dir.Read("PCB/CALLER1"), Rec("x"));
}

TEST(AppendCallerLog, ALockHeldElsewhereIsAFailureNotAHang) {
  TestEnv env;
  Recorder recorder;
  env.ctx->handler = &recorder;
  env.dir.MakeDir("PCB");
  env.dir.Write("PCB/CALLER1", "");
  // Another open file description holds the lock (as another process would).
  const std::string host = env.dir.path() + "/PCB/CALLER1";
  // A lock taken with F_OFD_SETLK belongs to this open file description, so it conflicts with
  // other opens even inside one process. An ordinary fcntl lock belongs to the process and would
  // not stop the append under test.
  int fd = open(host.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Zeroed, so l_start and l_len of 0 cover the whole file, and l_pid is 0 as the F_OFD commands
  // require.
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lk), 0);
  env.files->set_lock_wait(0.05);
  EXPECT_THROW(AppendCallerLog(*env.ctx, "C:\\PCB\\CALLER1", Texts({"x"}), true), ProgramEnd);
  EXPECT_EQ(recorder.seen, std::vector<int>{kPermissionDenied});
  EXPECT_EQ(env.dir.Read("PCB/CALLER1"), "");
  // Closing the only descriptor of this open file description releases the lock, so the next
  // append succeeds.
  close(fd);
  AppendCallerLog(*env.ctx, "C:\\PCB\\CALLER1", Texts({"x"}), false);
  EXPECT_EQ(env.dir.Read("PCB/CALLER1"), Rec("x"));
}

}  // namespace
}  // namespace cronella
