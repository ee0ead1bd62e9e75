/*
 * Checks the child runner with real programs, mostly small sh scripts. A console that records its
 * hand-overs stands in for the terminal, so each run can be seen to suspend and resume it once.
 */
#include "platform/child.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::TestEnv;

// Counts the console's hand-overs, to show the terminal is given to the child and taken back.
class HandOverConsole : public HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  // One letter per call keeps the order visible: "SR" is one complete hand-over.
  void Suspend() override { log += "S"; }
  void Resume() override { log += "R"; }
  std::string log;
};

TEST(CommandWords, SplitsAtBlanksOnly) {
  EXPECT_EQ(CommandWords("  vi  -R\t"), (std::vector<std::string>{"vi", "-R"}));
  // Semicolons, "$(x)" and quotes come through unchanged, since only blanks and tabs separate
  // words.
  EXPECT_EQ(CommandWords("a;b $(x) 'q'"), (std::vector<std::string>{"a;b", "$(x)", "'q'"}));
  EXPECT_TRUE(CommandWords("   ").empty());
}

TEST(CommandInterpreter, ComspecThenShellThenSh) {
  TestEnv env;
  Context& ctx = *env.ctx;
  EXPECT_EQ(CommandInterpreter(ctx), "/bin/sh");
  ctx.environment = {"SHELL=/bin/bash"};
  EXPECT_EQ(CommandInterpreter(ctx), "/bin/bash");
  // SHELL stands first in the list, yet COMSPEC wins: the order of names decides, not the order of
  // entries.
  ctx.environment = {"SHELL=/bin/bash", "COMSPEC=/bin/dash"};
  EXPECT_EQ(CommandInterpreter(ctx), "/bin/dash");
}

// A file name with shell syntax in it reaches the program as one argument and runs nothing.
TEST(RunChild, ArgumentsAreNeverAShellCommandLine) {
  TestEnv env;
  HandOverConsole console(env.clock, false);
  Context ctx(*env.files, env.clock, env.video, console);
  const std::string out = env.dir.Host("args.txt");
  const std::string marker = env.dir.Host("PWNED");
  const std::vector<std::string> hostile = {
      "a; touch " + marker, "$(touch " + marker + ")", "`touch " + marker + "`",
      "name with blanks", "it's \"quoted\"", "x | touch " + marker};
  // The word after the script text becomes $0, here the output file. A "for a" without a list
  // walks the remaining arguments and prints one per line.
  std::vector<std::string> argv = {"sh", "-c", "for a; do printf '%s\\n' \"$a\"; done > \"$0\"", out};
  argv.insert(argv.end(), hostile.begin(), hostile.end());
  const ChildResult r = RunChild(ctx, argv);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(console.log, "SR");
  std::ifstream f(out);
  std::stringstream got;
  got << f.rdbuf();
  std::string want;
  for (const std::string& h : hostile) want += h + "\n";
  EXPECT_EQ(got.str(), want);
  EXPECT_FALSE(env.dir.Exists("PWNED"));
}

TEST(RunChild, StatusSignalAndMissingProgram) {
  TestEnv env;
  HandOverConsole console(env.clock, false);
  Context ctx(*env.files, env.clock, env.video, console);
  EXPECT_EQ(RunChild(ctx, {"sh", "-c", "exit 7"}).status, 7);
  // sh kills itself with SIGTERM, signal 15, so the status is 143.
  EXPECT_EQ(RunChild(ctx, {"sh", "-c", "kill -TERM $$"}).status, 128 + 15);
  const ChildResult missing = RunChild(ctx, {"/no/such/program"});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, ENOENT);
  // Three runs give three pairs, including the program that could not be started. The empty vector
  // below returns before the console is touched.
  EXPECT_EQ(console.log, "SRSRSR") << "the terminal comes back whatever became of the child";
  EXPECT_FALSE(RunChild(ctx, {}).started);
}

}  // namespace
}  // namespace cronella
