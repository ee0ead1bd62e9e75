/*
 * Checks the console's shell from three sides: the banner text, the SS setting, and a child run
 * through Shell or EditFile. The runs use a fake program that reports whether it ran and with
 * which arguments, so a test compares exactly what reached the child. A notice is off the screen
 * again when the call returns, so it is looked for in the frames the console kept, while the
 * banner is read from the video left behind. Runs within one test share the fixture's screen and
 * program.
 */
#include "console/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/fake_program.h"
#include "toolkit/mouse.h"
#include "toolkit/screens.h"
#include "toolkit/state.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

using console_test::FakeProgram;
using toolkit_test::Env;
using toolkit_test::Find;
using toolkit_test::TextAt;

TEST(ShellBanner, FiveLinesOf78Columns) {
  for (bool super : {false, true}) {
    SCOPED_TRACE(super ? "super shell" : "shell");
    const std::vector<std::string> b = ShellBanner(super);
    ASSERT_EQ(b.size(), 5u);
    for (const std::string& line : b) EXPECT_EQ(line.size(), 78u);
    EXPECT_EQ(b[0], "\xD5" + std::string(76, '\xCD') + "\xB8");
    EXPECT_EQ(b[4], "\xD4" + std::string(76, '\xCD') + "\xBE");
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(b[i].front(), '\xB3');
      EXPECT_EQ(b[i].back(), '\xB3');
    }
    // Find counts from 0 and the banner's columns from 1, so column 35 of the layout is index 34
    // here, and likewise 24 is 23 and 33 is 32.
    EXPECT_EQ(b[1].find("Cronella"), 34u);
    EXPECT_EQ(b[3].find("Type EXIT to return to Cronella!"), 23u);
    if (super) {
      EXPECT_EQ(b[2].find("Super  Shell"), 32u);
    } else {
      EXPECT_EQ(b[2].find("Shell"), 35u);
      EXPECT_EQ(b[2].find("Super"), std::string::npos);
    }
  }
}

TEST(SuperShellSetting, TheSsItemOfTheCronellaVariable) {
  // An item has to equal SS once blanks and case are dropped, so SSX does not count. In the last
  // case A to F take up the six slots and the SS behind them is left out.
  const struct {
    std::vector<std::string> env;
    bool want;
  } cases[] = {
      {{"CRONELLA=C:\\CRON\\;SS"}, true},
      {{"cronella= c:\\cron\\ ; ss "}, true},
      {{"CRONELLA=C:\\CRON\\;NOCALL"}, false},
      {{"CRONELLA=SSX"}, false},
      {{"OTHER=SS"}, false},
      {{}, false},
      // Only six items are read.
      {{"CRONELLA=A;B;C;D;E;F;SS"}, false},
  };
  for (const auto& c : cases) {
    testing::TestEnv t;
    t.ctx->environment = c.env;
    EXPECT_EQ(SuperShellSetting(*t.ctx), c.want) << (c.env.empty() ? "" : c.env[0]);
  }
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : program(env.base.dir, "BIN", "FAKE") {}
  // Searches the kept frames, because a notice window is closed again before Shell returns. Find
  // gives row 0 when the text is absent, which reads as false.
  bool Showed(const std::string& text) const {
    for (const Video::Page& p : env.console.frames)
      if (Find(p, text).first) return true;
    return false;
  }
  // Has to stay above `program`: members are built in declaration order, and the program's
  // constructor is given this environment's directory.
  Env env;
  FakeProgram program;
};

TEST_F(ShellTest, BannerThenTheCommandFromItsArgumentVector) {
  // Both are switched on first, so that the two checks at the end show Shell turning them off.
  MouseShow(env.ctx);
  MenuClock(env.ctx, true);
  Shell(env.ctx, {program.path(), "two words", ""});
  ASSERT_TRUE(program.ran());
  EXPECT_EQ(program.args(), (std::vector<std::string>{"two words", ""}));
  // The banner in 15 on 0 on a cleared screen; the caller redraws afterwards.
  Video& v = env.video();
  EXPECT_EQ(TextAt(v, 2, 35, 8), "Cronella");
  EXPECT_EQ(TextAt(v, 3, 36, 5), "Shell");
  EXPECT_EQ(TextAt(v, 4, 24, 32), "Type EXIT to return to Cronella!");
  EXPECT_EQ(v.At(1, 1).ch, 0xD5);
  EXPECT_EQ(v.At(5, 78).ch, 0xBE);
  EXPECT_EQ(v.At(2, 1).attr, Attr(15, 0));
  EXPECT_EQ(v.At(20, 40), (Cell{' ', Attr(15, 0)}));
  EXPECT_FALSE(MousePointerShown(env.ctx));
  EXPECT_FALSE(Toolkit(env.ctx).clock_on);
}

// The terminal is handed over cleared, with the banner in its colours, every time: nothing of
// an earlier shell's output stays under the banner of the next.
TEST_F(ShellTest, EveryShellClearsTheTerminalAndWritesTheBannerInItsColours) {
  const std::vector<std::string> banner = ShellBanner(false);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Shell(env.ctx, {program.path()});
    const auto& written = env.script().rows_written();
    ASSERT_EQ(written.size(), static_cast<size_t>(run));
    const RowsRecord& r = written.back();
    EXPECT_TRUE(r.clear);
    EXPECT_EQ(r.row1, 1);
    EXPECT_EQ(r.row2, 5);
    std::string want;
    // A 78-column banner line leaves two blanks to fill the 80-column row, so the five rows come
    // to 5 * 81 = 405 characters with their line ends.
    for (const std::string& line : banner) want += line + "  \n";
    EXPECT_EQ(r.text, want);
    for (const Cell& c : r.cells) ASSERT_EQ(c.attr, Attr(15, 0));
    // The screen behind it as well, so that the terminal is cleared in 15 on 0.
    EXPECT_EQ(env.video().At(25, 80), (Cell{' ', Attr(15, 0)}));
    // Spoils both colour and cells, so that the second run passes only if Shell fills the whole
    // screen again.
    env.video().Color(7, 1);
    env.video().Fill(1, 1, 25, 80, 'x', Attr(7, 1));  // what the console drew meanwhile
  }
}

TEST_F(ShellTest, EmptyCommandRunsTheInterpreterAndSuperShellNamesItself) {
  const struct {
    const char* cronella;
    std::vector<std::string> command;
    std::string line3;
    int col;
  } cases[] = {
      {"CRONELLA=C:\\CRON\\;SS", {}, "Super  Shell", 33},
      {"CRONELLA=C:\\CRON\\", {}, "Shell", 36},
      // A command is never the super shell.
      {"CRONELLA=C:\\CRON\\;SS", {"-c", "true"}, "Shell", 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cronella) + " with " + std::to_string(c.command.size()) + " words");
    env.ctx.environment = {c.cronella, "COMSPEC=" + program.path()};
    std::vector<std::string> command = c.command;
    // The path goes in front only when there are words; an empty vector has to stay empty for
    // Shell to pick the interpreter.
    if (!command.empty()) command.insert(command.begin(), program.path());
    Shell(env.ctx, command);
    EXPECT_EQ(TextAt(env.video(), 3, c.col, static_cast<int>(c.line3.size())), c.line3);
    EXPECT_EQ(TextAt(env.video(), 3, 2, c.col - 2), std::string(c.col - 2, ' '));
    // With a command, the context's flag still follows the variable, though the banner says plain
    // Shell.
    EXPECT_EQ(env.ctx.super_shell, std::string(c.cronella).find(";SS") != std::string::npos);
    EXPECT_EQ(program.args(), c.command);
  }
}

TEST_F(ShellTest, ACommandThatCannotStartGetsANotice) {
  Shell(env.ctx, {env.base.dir.Host("BIN/NOTHERE")});
  // Notice cuts a line at 59 characters and the words before the path take 14 of them, so this
  // match needs a host path of at most 45.
  EXPECT_TRUE(Showed("Could not run " + env.base.dir.Host("BIN/NOTHERE")));
  EXPECT_TRUE(Showed("No such file or directory"));
  EXPECT_EQ(CurrentWindow(env.ctx), 0);
}

// A file name is one argument of the editor, whatever it holds: nothing in it is run.
TEST_F(ShellTest, HostileFileNamesReachTheEditorAsOneArgument) {
  env.base.dir.MakeDir("BBS");
  const std::vector<std::string> names = {
      "a;b.bat", "$(touch PWNED1).bat", "x y.bat", "q\"uo't.bat", "`touch PWNED2`.bat",
      "-rf.bat", "c&&touch PWNED3|d.bat", "$HOME.bat",
  };
  env.ctx.options.editor_command = program.path() + " --flag";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    env.base.dir.Write("BBS/" + name, "ECHO\r\n");
    EditFile(env.ctx, "C:\\BBS\\" + name);
    ASSERT_TRUE(program.ran());
    const std::vector<std::string> args = program.args();
    // The flag and the path, no more: a name split at its blank, such as x y.bat, would give
    // three.
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "--flag");
    EXPECT_EQ(args[1], env.base.dir.Host("BBS/" + name));
  }
  for (const char* marker : {"PWNED1", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(env.base.dir.Exists(marker)) << marker;
    EXPECT_FALSE(env.base.dir.Exists("BBS/" + std::string(marker))) << marker;
    EXPECT_NE(access(marker, F_OK), 0) << marker;
  }
}

TEST_F(ShellTest, NoCommandSetOrADriveNotMappedRunsNothing) {
  // The file itself is a program that would leave a mark if it were run.
  env.base.dir.Write("RUNME.BAT", "#!/bin/sh\ntouch '" + env.base.dir.Host("MARK") + "'\n");
  chmod(env.base.dir.Host("RUNME.BAT").c_str(), 0755);
  const struct {
    std::string editor, path, notice;
  } cases[] = {
      {"", "C:\\RUNME.BAT", "No command is set for the Text Editor."},
      {"        ", "C:\\RUNME.BAT", "No command is set for the Text Editor."},
      {program.path(), "Q:\\RUNME.BAT", "Q: is not mapped to a host directory (CRONELLA_DRIVES)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " with '" + c.editor + "'");
    // The first two cases expect the same notice, so a frame kept from the first would satisfy the
    // second.
    env.console.frames.clear();
    env.ctx.options.editor_command = c.editor;
    EditFile(env.ctx, c.path);
    EXPECT_TRUE(Showed(c.notice));
    EXPECT_FALSE(program.ran());
    EXPECT_FALSE(env.base.dir.Exists("MARK"));
    EXPECT_EQ(CurrentWindow(env.ctx), 0);
  }
}

}  // namespace
}  // namespace cronella
