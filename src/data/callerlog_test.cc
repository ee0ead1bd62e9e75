#include "data/callerlog.h"

#include <gtest/gtest.h>

#include "support/text.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::TestEnv;

std::string Rec(const std::string& text) { return Fixed(text, 62) + "\r\n"; }
const std::string kStars = Rec(std::string(62, '*'));

TEST(CallerLogRecord, CutsOrPadsTo62ThenCrLf) {
  EXPECT_EQ(CallerLogRecord("abc"), "abc" + std::string(59, ' ') + "\r\n");
  EXPECT_EQ(CallerLogRecord(std::string(70, 'x')), std::string(62, 'x') + "\r\n");
}

TEST(AppendCallerLog, StartsAtTheFirstFreeRecord) {
  const struct {
    const char* what;
    size_t existing;  // bytes already in the log
    bool separator;
    std::string added;  // what follows the existing bytes
  } cases[] = {
      {"missing log", std::string::npos, true, kStars + Rec("one") + Rec("two")},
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
    if (c.existing != std::string::npos) {
      for (size_t i = 0; i < c.existing; ++i) before += static_cast<char>('A' + i % 26);
      env.dir.Write("PCB/CALLER1", before);
    }
    AppendCallerLog(*env.ctx, "C:\\PCB\\CALLER1", {"one", "two"}, c.separator);
    EXPECT_EQ(env.dir.Read("PCB/CALLER1"), before + c.added);
    EXPECT_EQ(env.ctx->file_code, kFileCallerLog);
  }
}

TEST(AppendCallerLog, MissingDirectoryGoesToTheHandlerWithTheCallerLogCode) {
  struct Recorder : FailureHandler {
    void Handle(Context& ctx, int number) override {
      seen = number;
      code = ctx.file_code;
      throw ProgramEnd{0};
    }
    void HandleMinimal(Context&, int) override {}
    void HandleDateTime(Context&, int) override {}
    int seen = 0, code = 0;
  } recorder;
  TestEnv env;
  env.ctx->handler = &recorder;
  EXPECT_THROW(AppendCallerLog(*env.ctx, "C:\\NOWHERE\\CALLER1", {"x"}, true), ProgramEnd);
  EXPECT_EQ(recorder.seen, kPathNotFound);
  EXPECT_EQ(recorder.code, kFileCallerLog);
}

}  // namespace
}  // namespace cronella
