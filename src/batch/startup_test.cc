#include "batch/startup.h"

#include <gtest/gtest.h>

#include "batch/handler.h"
#include "data/options.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::TestEnv;

TEST(ReadEnvironment, ItemsOfTheCronellaVariable) {
  const struct {
    std::vector<std::string> env;
    std::string home;
    bool use_call, reload_board, super_shell, no_share_check;
    std::string board_batch;
  } cases[] = {
      {{}, "", true, true, false, false, "BOARD"},
      {{"PATH=/bin", "CRONELLA=c:\\bbs\\cronella ; nocall;bb:board2"}, "C:\\BBS\\CRONELLA\\",
       false, true, false, false, "BOARD2"},
      {{"cronella=NOLOAD;SS;NS;C:\\CR\\"}, "C:\\CR\\", true, false, true, true, "BOARD"},
      {{"CRONELLA=BB:"}, "", true, true, false, false, ""},
      {{"CRONELLA= NO CALL;NOCALLX;bb;BBX:Y"}, "", true, true, false, false, "BOARD"},
      // Only six items are seen.
      {{"CRONELLA=A;B;C;D;E;F;NOCALL;C:\\X"}, "", true, true, false, false, "BOARD"},
      {{"CRONELLA=;;;NS;;C:\\FIRST;D:\\SECOND"}, "C:\\FIRST\\", true, true, false, true, "BOARD"},
      {{"CRONELLAX=NS"}, "", true, true, false, false, "BOARD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "" : c.env.back());
    TestEnv env;
    Context& ctx = *env.ctx;
    ctx.environment = c.env;
    ReadEnvironment(ctx);
    EXPECT_EQ(ctx.home, c.home);
    EXPECT_EQ(ctx.use_call, c.use_call);
    EXPECT_EQ(ctx.reload_board, c.reload_board);
    EXPECT_EQ(ctx.super_shell, c.super_shell);
    EXPECT_EQ(ctx.no_share_check, c.no_share_check);
    EXPECT_EQ(ctx.board_batch, c.board_batch);
  }
}

TEST(CommandTail, JoinedUpperCasedAndTrimmed) {
  const struct {
    std::vector<std::string> args;
    const char* tail;
    const char* keyword;
  } cases[] = {
      {{}, "", ""},
      {{"  /r"}, "/R", "R"},
      {{"\\R"}, "\\R", "R"},
      {{"/", ""}, "/ ", ""},
      {{"   "}, "", ""},
      {{"/n3:10", "x"}, "/N3:10 X", "N3:10 X"},
      {{"/ start:1 "}, "/ START:1 ", "START:1"},
      {{"//X"}, "//X", "/X"},
      {{"\xe4sc"}, "\xe4SC", "\xe4SC"},  // only a-z change
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandTail(c.args), c.tail);
    EXPECT_EQ(KeywordText(CommandTail(c.args)), c.keyword);
  }
}

// Keeps every screen shown, for windows that close before the call returns.
class RecordingConsole : public HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  void Flush(const Video& video) override { shown += video.Text(); }
  std::string shown;
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : console(env.clock, false), ctx(*env.files, env.clock, env.video, console) {
    ctx.handler = &handler;
    handler.memory = [] { return MemoryFigures{}; };
  }
  int Run(const std::string& tail) {
    try {
      Dispatch(ctx, tail);
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }
  bool Screen(const std::string& text) { return env.video.Text().find(text) != std::string::npos; }
  bool Shown(const std::string& text) { return console.shown.find(text) != std::string::npos; }
  TestEnv env;
  RecordingConsole console;
  Context ctx;
  ErrorHandler handler;
};

TEST_F(DispatchTest, UnknownKeywordsShowTheSyntaxWindow) {
  for (const char* tail : {"/X", "/HELP", "/?", "\\Q", "/ZR"}) {
    EXPECT_EQ(Run(tail), 0) << tail;
    EXPECT_TRUE(Shown("Cronella v3.1  Syntax Information")) << tail;
    EXPECT_TRUE(Shown("1)  Cronella /N#")) << tail;
    console.shown.clear();
  }
}

TEST_F(DispatchTest, StampArgumentsGoToTheStamp) {
  // No node file: the keyword is recognised and its Part refuses (no syntax window).
  // A wait that never watched ends with 10, so a batch file cannot take it for a success.
  const struct {
    const char* tail;
    int code;
  } cases[] = {{"/START:1", 0}, {"/ENDX:3", 0}, {"/END", 0}, {"/UNWAITUP:1:5", 10},
               {"/WAITDOWN:2", 10}};
  for (const auto& c : cases) {
    const char* tail = c.tail;
    EXPECT_EQ(Run(tail), c.code) << tail;
    EXPECT_FALSE(Shown("Syntax Information")) << tail;
    EXPECT_TRUE(Shown("NEW Instalation Detected!")) << tail;
    EXPECT_EQ(ctx.options.sound_flag, '0');
    console.shown.clear();
  }
}

TEST_F(DispatchTest, NodeNumberBeyondSixteenBitsIsAnOverflow) {
  // Command-line parsing reports through the minimal handler: the screen cleared to blue with
  // "Error" and the number, nothing logged.
  for (const char* tail : {"/START:70000", "/WAITUP:70000:5", "/N70000"}) {
    EXPECT_EQ(Run(tail), std::string(tail).find("WAIT") != std::string::npos ? 10 : 0) << tail;
    EXPECT_TRUE(Screen("Error  6")) << tail;
    EXPECT_FALSE(Screen("Misc Error")) << tail;
    EXPECT_EQ(env.video.At(2, 1).attr, Attr(14, 1)) << tail;
  }
  EXPECT_FALSE(env.dir.Exists("CRONELLA.ERR"));
}

TEST_F(DispatchTest, NodePauseWaitsOnTheClockAndAKeyEndsIt) {
  EXPECT_EQ(Run("N3:10"), 0);
  EXPECT_GE(env.clock.slept(), 10);
  // Centred on row 25: 29 blanks before the 22 characters.
  EXPECT_TRUE(Shown(std::string(29, ' ') + "Pausing For 10 Seconds\n"));
  console.ScriptKey('x');
  const double before = env.clock.slept();
  EXPECT_EQ(Run("N3:30"), 0);
  EXPECT_LT(env.clock.slept() - before, 30);
}

}  // namespace
}  // namespace cronella

namespace cronella {
namespace {

TEST_F(DispatchTest, NoFileSharingEndsTheRunUnlessNS) {
  ctx.dos.sharing = false;
  ctx.dos.netware = false;
  int code = -1;
  try {
    RunCronella(ctx, {"/X"});
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Screen("DOS Share / Novell not detected. See Cronella.doc for information."));
  ASSERT_EQ(console.tones().size(), 1u);
  EXPECT_EQ(console.tones()[0].hz, 1000);
  EXPECT_FALSE(env.dir.Exists("CRONELLA.OPT"));  // stopped before the options file

  // With NS the check is skipped; NetWare alone also passes it.
  for (const char* var : {"CRONELLA=NS", ""}) {
    ctx.environment = {var};
    ctx.dos.netware = std::string(var).empty();
    console.shown.clear();
    EXPECT_THROW(RunCronella(ctx, {"/X"}), ProgramEnd);
    EXPECT_FALSE(Shown("DOS Share / Novell not detected")) << var;
    // Past the check: nobody can answer here, so the defaults stand in for the missing options
    // and the keyword runs.
    EXPECT_TRUE(Shown("Cronella v3.1  Syntax Information")) << var;
  }
}

}  // namespace
}  // namespace cronella
