/*
 * Drives the setup dialogs with scripted keys and mouse clicks and checks what they show, return
 * and store. Each test gets its own directory, screen, console and context from SetupTest.
 * RecordingConsole keeps every flushed screen, because a dialog has closed by the time its call
 * returns. Stored results are decoded again from the file, so the tests cover the written bytes as
 * well as ctx.options.
 */
#include "console/setup.h"

#include <gtest/gtest.h>

#include "data/options.h"
#include "support/text.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::TestEnv;

// Keeps the screen text each time a dialog shows it, so a test can read a dialog that is
// already closed when the call returns.
class RecordingConsole : public HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  // Each flush adds a whole screen, so Showed also finds texts that were later overwritten. Tests
  // that run several dialogs clear the list when an earlier match could mislead.
  void Flush(const Video& video) override { screens.push_back(video.Text()); }
  bool Showed(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> screens;
};

class SetupTest : public ::testing::Test {
 protected:
  SetupTest() : console(env.clock, false), ctx(*env.files, env.clock, env.video, console) {
    env.dir.MakeDir("CRON");
    ctx.home = "C:\\CRON\\";
  }
  // The record is written straight into the directory, without going through the code under test.
  void WriteOptions(const OptionsRecord& r) { env.dir.Write("CRON/Cronella.opt", EncodeOptions(r)); }
  // Through the file layer: a file the program creates gets an upper-case name.
  std::string StoredBytes() { return ctx.files.ReadAll("C:\\CRON\\Cronella.opt"); }
  OptionsRecord Stored() { return DecodeOptions(StoredBytes()); }
  // The limits 100 and 3 differ from the fallbacks 999 and 9, so a fallback can't pass for an
  // untouched field.
  static OptionsRecord Valid() {
    OptionsRecord r;
    r.opt_version = kOptVersion;
    r.sound_flag = '0';
    r.editor_command = "QEDIT   ";
    r.viewer_command = "LIST    ";
    r.log_max_kbytes = 100;
    r.memory_display_flag = '0';
    r.burn_minutes = 3;
    r.tone_frequency = 500;
    return r;
  }
  // -1 stands for a normal return, which keeps it apart from the exit codes 0 and 1 that the tests
  // expect from ProgramEnd.
  int Run(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  // The order matters: members are built from top to bottom, the console takes the clock from env,
  // and ctx takes both env's parts and the console.
  TestEnv env;
  RecordingConsole console;
  Context ctx;
};

TEST_F(SetupTest, OptionQuestionsStoreTheirFieldWhateverKeyEndsThem) {
  // Twelve is the most the command field can hold, so this many backspaces empty it whatever it
  // starts with.
  const std::string bs12(12, '\b');
  const struct {
    int kind;
    std::string keys;
    const char* shown;  // the prompt or status text the dialog showed
    std::function<bool(const OptionsRecord&)> stored;
  } cases[] = {
      {kAskEditor, bs12 + "VI\x1b", "Command to load TEXT Editor:",
       [](const OptionsRecord& r) { return r.editor_command == "VI      "; }},
      {kAskEditor, "\r", "Command to load your TEXT editor.   [ESC] to Exit",
       [](const OptionsRecord& r) { return r.editor_command == "QEDIT   "; }},
      {kAskLogLimit, "\b\b\b0\r", "(1 Kbyte = 1024 bytes)",
       [](const OptionsRecord& r) { return r.log_max_kbytes == 999; }},
      {kAskLogLimit, "\b\b\b42\x1b", "Maximum Kbytes for Cronella Log(s):",
       [](const OptionsRecord& r) { return r.log_max_kbytes == 42; }},
      {kAskBurnMinutes, "\b0\r", "Minuets without activity to start screen burn protection?",
       [](const OptionsRecord& r) { return r.burn_minutes == 9; }},
      {kAskBurnMinutes, "\b7\r", "Minutes for screen burn:",
       [](const OptionsRecord& r) { return r.burn_minutes == 7; }},
      {kAskViewer, bs12 + "\r", "For the Cronella internal Viewer select @INT",
       [](const OptionsRecord& r) { return r.viewer_command == "@INT    "; }},
      {kAskViewer, bs12 + "MORE\r", "DOS Command to load your TEXT file viewer.",
       [](const OptionsRecord& r) { return r.viewer_command == "MORE    "; }},
  };
  // Each case starts from a fresh valid file. In the first log limit case three backspaces remove
  // "100" and the typed 0 is stored as 999; the cases ending in \x1b show that Escape stores the
  // field too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteOptions(Valid());
    console.screens.clear();
    console.ScriptKeys(c.keys);
    Question(ctx, c.kind);
    EXPECT_TRUE(console.Showed(c.shown));
    OptionsRecord r = Stored();
    EXPECT_TRUE(c.stored(r));
    EXPECT_EQ(r.tone_frequency, 500);  // the other fields are left as they were
    EXPECT_EQ(r.opt_version, kOptVersion);
    // No key is left over, so the dialog ended on the last key of the script and not before.
    EXPECT_EQ(console.pending(), 0u);
    EXPECT_EQ(env.video.RowText(25), std::string(80, ' '));  // status line cleared
  }
}

TEST_F(SetupTest, NodeSetupFormsReturnTheTextOrNothingOnEscape) {
  console.ScriptKeys("3\r");
  EXPECT_EQ(Question(ctx, kAskNodeCount), "3");
  EXPECT_TRUE(console.Showed("Number of Nodes to Install:"));
  console.ScriptKeys("12\x1b");
  EXPECT_EQ(Question(ctx, kAskNodeNumber), "");
  // The field opens with the given path and typing goes on at its end, so the two parts join.
  console.ScriptKeys("\\NODE2\r");
  EXPECT_EQ(Question(ctx, kAskBoardPath, "C:\\PCB"), "C:\\PCB\\NODE2");
  EXPECT_TRUE(console.Showed("Path to this Nodes Home Directory.  Example C:\\PCB"));
  // Tab to the button, Space presses it; the close box (left of the top frame) cancels.
  console.ScriptKeys("9\t ");
  EXPECT_EQ(Question(ctx, kAskNodeNumber), "9");
  console.ScriptKeys("9");
  // The window's area starts at row 8, column 15, which puts the corner of its frame at row 7,
  // column 14.
  console.ScriptMouse(7, 14, kMouseLeft);
  EXPECT_EQ(Question(ctx, kAskNodeNumber), "");
  EXPECT_FALSE(env.dir.Exists("CRON/Cronella.opt"));  // kinds 5-7 leave the options alone
}

TEST_F(SetupTest, SoundDialogShowsTheToneListWhateverTheAnswer) {
  WriteOptions(Valid());
  // The stored 500 opens the list on entry 19, so HOME is needed to count from the top: two steps
  // down reach entry 3, 50 + 25 * 2 = 100.
  console.ScriptText("TAB,ENTER,HOME,DOWN,DOWN,ENTER");  // "No", then entry 3
  SoundDialog(ctx);
  EXPECT_TRUE(console.Showed("Sound is now Off"));
  EXPECT_TRUE(console.Showed("Turn Sound On?"));
  EXPECT_EQ(Stored().sound_flag, '0');
  EXPECT_EQ(Stored().tone_frequency, 100);

  console.ScriptText("ENTER,ESC");  // "Yes", then cancel the list
  SoundDialog(ctx);
  EXPECT_EQ(Stored().sound_flag, '1');
  // The cancelled list keeps the 100 chosen in the first run, while the flag is still turned over.
  EXPECT_EQ(Stored().tone_frequency, 100);
  EXPECT_EQ(ctx.options.sound_flag, '1');

  std::vector<std::string> tones = ToneList();
  ASSERT_EQ(tones.size(), 300u);
  EXPECT_EQ(tones[0], "50");
  EXPECT_EQ(tones[2], "100");
  EXPECT_EQ(tones[299], "7525");
}

// The tone list opens on the tone in use; one that is not in the list opens it on the first.
TEST_F(SetupTest, TheToneListOpensOnTheCurrentTone) {
  // 500 is entry 19, so one step down gives 525; 7525 is entry 300, so one step up gives 7500. 510
  // and 20 are not in the list, which then opens on entry 1: Enter takes 50, and a step down takes
  // 75.
  const struct {
    int16_t tone;
    const char* keys;
    int16_t want;
  } cases[] = {
      {500, "TAB,ENTER,ENTER", 500},
      {500, "TAB,ENTER,DOWN,ENTER", 525},
      {7525, "TAB,ENTER,UP,ENTER", 7500},
      {510, "TAB,ENTER,ENTER", 50},
      {20, "TAB,ENTER,DOWN,ENTER", 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tone) + " " + c.keys);
    OptionsRecord r = Valid();
    r.tone_frequency = c.tone;
    WriteOptions(r);
    console.ScriptText(c.keys);
    SoundDialog(ctx);
    EXPECT_EQ(Stored().tone_frequency, c.want);
  }
}

TEST_F(SetupTest, MemoryDisplayTurnsOverOnYes) {
  OptionsRecord r = Valid();
  r.memory_display_flag = 'x';  // anything but "1" is off
  WriteOptions(r);
  console.ScriptText("ENTER");
  MemoryDisplayDialog(ctx);
  EXPECT_TRUE(console.Showed("Memory Display is now Off"));
  EXPECT_EQ(Stored().memory_display_flag, '1');
  // The flag is now on, so the question is the other one, and "No" leaves the '1' in the file.
  console.ScriptText("TAB,ENTER");
  MemoryDisplayDialog(ctx);
  EXPECT_TRUE(console.Showed("Turn Display Off?"));
  EXPECT_EQ(Stored().memory_display_flag, '1');
}

TEST_F(SetupTest, NewInstallationAsksEverythingAndResetsNothing) {
  // OK, Continue, editor, viewer, log limit, screen burn, sound Yes, no tone, memory No.
  console.ScriptText("ENTER,ENTER,'QE',ENTER,ENTER,ENTER,ENTER,ENTER,ESC,TAB,ENTER");
  EXPECT_EQ(Run([&] { Installation(ctx); }), -1);
  EXPECT_TRUE(console.Showed("Installing Cronella Options for v3.1"));
  EXPECT_TRUE(console.Showed("6) Minuets until Screen Burn Protection."));
  EXPECT_EQ(env.video.RowText(1).substr(9, 27), "Installing Cronella Options");
  OptionsRecord r = Stored();
  // The fields add up to 29 bytes: 5 for the version, 8 for each of the two commands, 1 for each
  // of the two flags and 2 for each of the three numbers.
  EXPECT_EQ(StoredBytes().size(), 29u);
  EXPECT_EQ(r.opt_version, kOptVersion);
  EXPECT_EQ(r.editor_command, "QE      ");
  EXPECT_EQ(r.viewer_command, "@INT    ");
  // Enter alone accepts the 999 that the field offers.
  EXPECT_EQ(r.log_max_kbytes, 999);
  EXPECT_EQ(r.burn_minutes, 9);
  EXPECT_EQ(r.sound_flag, '1');
  EXPECT_EQ(r.memory_display_flag, '0');
  EXPECT_EQ(r.tone_frequency, 500);  // the list was cancelled: the rebuilt record's tone
  EXPECT_EQ(console.pending(), 0u);
  EXPECT_FALSE(env.dir.Exists("CRON/Cronella.001"));
}

TEST_F(SetupTest, QuitLeavesNoValidOptionsFile) {
  OptionsRecord old = Valid();
  old.opt_version = "v3.0 ";
  WriteOptions(old);
  env.dir.Write("CRON/Cronella.cfg", std::string(170, ' '));  // one node: an upgrade
  // Enter closes the first box; in the second, Tab moves from "Continue" to "Quit" and Enter
  // presses it.
  console.ScriptText("ENTER,TAB,ENTER");
  EXPECT_EQ(Run([&] { Installation(ctx); }), 0);
  EXPECT_TRUE(console.Showed("Up-Grading Cronella files to v3.1"));
  EXPECT_EQ(env.video.RowText(1).substr(9, 23), "Up-Grade Cronella Files");
  // The old v3.0 record is gone and nothing was written after it, so the next start finds no valid
  // options.
  EXPECT_EQ(StoredBytes(), "");
  EXPECT_FALSE(OptionsValid(ctx));
}

TEST_F(SetupTest, ValidOptionsAreOnlyLoaded) {
  OptionsRecord r = Valid();
  // A limit of -5 doesn't make the file invalid; loading turns it into 999.
  r.log_max_kbytes = -5;
  WriteOptions(r);
  Installation(ctx);
  // No flush took place, so no dialog was shown.
  EXPECT_TRUE(console.screens.empty());
  EXPECT_EQ(ctx.options.log_max_kbytes, 999);
  EXPECT_EQ(ctx.options.editor_command, "QEDIT   ");
}

TEST_F(SetupTest, NoTerminalAndNoAnswersEndsTheRun) {
  // With no keys scripted the wait can't be answered, and the run ends with code 1 instead of
  // hanging.
  EXPECT_EQ(Run([&] { Question(ctx, kAskNodeCount); }), 1);
}

}  // namespace
}  // namespace cronella
