// Start-up with no node configured: the node setup runs when someone can answer it.
#include <gtest/gtest.h>

#include "batch/handler.h"
#include "batch/startup.h"
#include "data/nodecfg.h"
#include "data/options.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

// Gathers the text of each flushed screen, because a window that has closed or been drawn over is
// gone from the final one.
class ShownConsole : public HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  void Flush(const Video& video) override { shown += video.Text(); }
  std::string shown;
};

class StartupNodesTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, so env has to stay ahead of console and ctx, which
  // take their clock, files and video from it. The body then writes a valid options file, so that
  // the missing node configuration is what start-up has left to ask about.
  StartupNodesTest() : console(env.clock, false), ctx(*env.files, env.clock, env.video, console) {
    ctx.handler = &handler;
    handler.memory = [] { return MemoryFigures{}; };
    env.dir.MakeDir("CRON");
    ctx.environment = {"CRONELLA=C:\\CRON\\"};
    OptionsRecord r;
    r.opt_version = kOptVersion;
    r.editor_command = "QEDIT   ";
    r.viewer_command = "@INT    ";
    r.log_max_kbytes = 100;
    r.burn_minutes = 3;
    r.tone_frequency = 500;
    env.dir.Write("CRON/Cronella.opt", EncodeOptions(r));
  }
  // Scripts the keys, runs start-up with the keyword /X and returns the code carried by
  // ProgramEnd; -1 would mean that the run came back without ending.
  int Start(const std::string& keys) {
    console.ScriptText(keys);
    try {
      RunCronella(ctx, {"/X"});
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }
  testing::TestEnv env;
  ShownConsole console;
  Context ctx;
  ErrorHandler handler;
};

TEST_F(StartupNodesTest, NoNodeRunsNodeSetupWhenSomeoneCanAnswer) {
  EXPECT_EQ(Start("TAB,ENTER"), 0);  // "Quit" the automatic installation
  EXPECT_NE(console.shown.find("New instalation detected!"), std::string::npos);
  // No key may be left over: both were taken by the setup, and the syntax window needed none.
  EXPECT_EQ(console.pending(), 0u);
  EXPECT_NE(console.shown.find("Syntax Information"), std::string::npos);  // then the keyword
}

TEST_F(StartupNodesTest, ABatchRunWithoutATerminalGoesOnToItsKeyword) {
  EXPECT_EQ(Start(""), 0);
  EXPECT_EQ(console.shown.find("New instalation detected!"), std::string::npos);
  EXPECT_NE(console.shown.find("Syntax Information"), std::string::npos);
}

}  // namespace
}  // namespace cronella
