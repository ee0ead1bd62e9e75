/*
 * Drives the file maintenance dialog from end to end with scripted keys and clicks, and checks the
 * specification helpers directly. Input is queued before FileMaintenance is called, which then
 * runs to its end on that queue. The tests judge the result by the flushed screens, by the
 * arguments the fake editor and viewer received, and by the window number left behind. Screens and
 * argument records outlast a run, so tests that loop over cases clear what they are about to
 * check.
 */
#include "console/filemaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/fake_program.h"
#include "data/options.h"
#include "toolkit/mouse.h"
#include "toolkit/roles.h"
#include "toolkit/screens.h"
#include "toolkit/state.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

using console_test::FakeProgram;
using console_test::ScopedPath;
using toolkit_test::Env;
using toolkit_test::Find;
using toolkit_test::Pattern;

// A separator takes precedence over a drive: "C:\BBS\*.BAT" gives the directory, and only a
// specification without any slash, such as "D:*.BAT", falls back to "D:".
TEST(SpecDirectory, UpToTheLastSeparatorOrTheDrive) {
  const struct {
    const char* spec;
    const char* dir;
  } cases[] = {
      {"*.BAT", ""},
      {"C:\\BBS\\*.BAT", "C:\\BBS\\"},
      {"C:\\BBS.OLD\\*.BAT", "C:\\BBS.OLD\\"},  // a dot in a directory name stays
      {"c:/bbs/*.bat", "c:/bbs/"},
      {"D:*.BAT", "D:"},
      {"..\\X.BAT", "..\\"},
      {"\\EVENT.BAT", "\\"},
      {"", ""},
  };
  // The specification is printed on failure to tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(SpecDirectory(c.spec), c.dir) << c.spec;
}

class FileMaintenanceTest : public ::testing::Test {
 protected:
  // Home is C:\CRON\, the directory SetViewer writes the options file to. The viewer is set
  // through that file because FileMaintenance loads the options itself at the start of each run.
  FileMaintenanceTest()
      : editor(env.base.dir, "BIN", "FAKEED"),
        viewer(env.base.dir, "BIN", "FAKEVW"),
        path(env.base.dir.Host("BIN")) {
    env.base.dir.MakeDir("CRON");
    env.ctx.home = "C:\\CRON\\";
    SetViewer("FAKEVW");
  }
  void SetViewer(const std::string& command) {
    OptionsRecord r;
    r.opt_version = kOptVersion;
    // Commands are stored padded with spaces to eight characters, as "FAKEED  " is here and as
    // resize makes "@INT" below. The runs therefore also cover the trimming in FileMaintenance.
    r.editor_command = "FAKEED  ";
    r.viewer_command = command;
    r.viewer_command.resize(8, ' ');
    env.base.dir.Write("CRON/CRONELLA.OPT", EncodeOptions(r));
  }
  // Replaces the default "*.BAT" in the field.
  void Type(const std::string& spec) {
    // One backspace for each of the five characters of "*.BAT"; a longer default in the dialog
    // needs a higher count here.
    for (int i = 0; i < 5; ++i) env.script().ScriptKey(kKeyBackspace);
    env.script().ScriptKeys(spec);
  }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) env.script().ScriptKey(k);
  }
  // Where `text` first stood on a flushed screen, {0, 0} when never.
  std::pair<int, int> Shown(const std::string& text) const {
    // Frames are searched from the oldest on, so text that was later covered or closed still
    // counts. Rows start at 1, which leaves row 0 free to mean not found.
    for (const Video::Page& p : env.console.frames)
      if (Find(p, text).first) return Find(p, text);
    return {0, 0};
  }
  void Touch(const std::string& rel) { env.base.dir.Write(rel, "ECHO\r\n"); }

  // Members are built in this order: env has to come first because the two programs and the path
  // are made from its directory, and it is destroyed last.
  Env env;
  FakeProgram editor, viewer;
  ScopedPath path;
};

TEST_F(FileMaintenanceTest, DialogTextsPlacesAndColours) {
  Pattern(env.video());
  // The cells are copied before the dialog opens, for the cell by cell comparison after it has
  // closed.
  const Video::Page before = env.video().cells();
  Video::Page shown{};
  // The hook copies the screen at the first poll, when the dialog is complete and no key has been
  // taken yet, and then removes itself so that later polls can't overwrite the copy.
  env.console.before_poll = [&] {
    shown = env.video().cells();
    env.console.before_poll = nullptr;
  };
  Keys({kKeyEscape});
  FileMaintenance(env.ctx);
  // Screen positions start at 1 while the page is one array of 80-column rows: row 7, column 9 is
  // index 6*80+8 = 488.
  auto at = [&](int row, int col) { return shown[(row - 1) * 80 + col - 1]; };
  auto text = [&](int row, int col, size_t len) {
    std::string s;
    for (size_t i = 0; i < len; ++i) s += static_cast<char>(at(row, col + static_cast<int>(i)).ch);
    return s;
  };
  // Interior rows 8-15, columns 10-70; the frame a row and a column outside.
  EXPECT_EQ(at(7, 9).ch, 254);  // the close box
  EXPECT_EQ(at(7, 71).ch, 187);
  EXPECT_EQ(at(16, 9).ch, 200);
  // The title is written at window row 0, column 23, which is screen row 8+0-1 = 7, on the frame,
  // and column 10+23-1 = 32.
  EXPECT_EQ(text(7, 32, 19), " File Maintainence ");
  EXPECT_EQ(text(9, 13, 27), "Enter a file specification:");
  EXPECT_EQ(at(9, 13).attr, Attr(0, 7));
  EXPECT_EQ(at(10, 13).ch, 218);  // the box, rows 3-5, columns 4-58
  EXPECT_EQ(at(12, 67).ch, 217);
  EXPECT_EQ(text(11, 14, 6), "*.BAT ");
  EXPECT_EQ(at(14, 9).ch, 199);  // the separator joins the double frame
  // Button columns 15 and 37 in the window become 24 and 46 on the screen. OK covers columns 24-29
  // and Quit 46-53, which is where the clicks in the next test land. OK has the focused look
  // although the loop starts on the field.
  EXPECT_EQ(text(15, 24, 6), "[ OK ]");
  EXPECT_EQ(at(15, 24).attr, RoleAttr(Role::kButtonFocused));
  EXPECT_EQ(text(15, 46, 8), "< Quit >");
  // Escape closed it and put back what was beneath.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(env.video().At(r, c), before[(r - 1) * 80 + c - 1]);
  EXPECT_FALSE(editor.ran());
}

// Which keys and clicks end the dialog, and which go on to the search (no *.BAT here, so
// going on shows the no-match alert, which Enter closes).
TEST_F(FileMaintenanceTest, FocusCycleAndTheWaysOut) {
  const struct {
    const char* name;
    std::vector<InputEvent> input;
    bool goes_on;
  } cases[] = {
      {"Escape", {{InputEvent::kKey, kKeyEscape, {}}}, false},
      {"Enter", {{InputEvent::kKey, kKeyEnter, {}}}, true},
      {"Tab Space is OK", {{InputEvent::kKey, kKeyTab, {}}, {InputEvent::kKey, kKeySpace, {}}}, true},
      {"Tab Tab Space is Quit",
       {{InputEvent::kKey, kKeyTab, {}}, {InputEvent::kKey, kKeyTab, {}}, {InputEvent::kKey, kKeySpace, {}}},
       false},
      // Up and Shift+Tab step the same way round as Tab and Down.
      {"Up Space is OK", {{InputEvent::kKey, kKeyUp, {}}, {InputEvent::kKey, kKeySpace, {}}}, true},
      {"Shift+Tab twice is Quit",
       {{InputEvent::kKey, kKeyShiftTab, {}}, {InputEvent::kKey, kKeyShiftTab, {}}, {InputEvent::kKey, kKeySpace, {}}},
       false},
      {"round to the field: Space is typed",
       {{InputEvent::kKey, kKeyDown, {}}, {InputEvent::kKey, kKeyDown, {}}, {InputEvent::kKey, kKeyDown, {}},
        {InputEvent::kKey, kKeySpace, {}}, {InputEvent::kKey, kKeyEscape, {}}},
       false},
      {"Enter on Quit goes on",
       {{InputEvent::kKey, kKeyTab, {}}, {InputEvent::kKey, kKeyTab, {}}, {InputEvent::kKey, kKeyEnter, {}}},
       true},
      {"click Quit", {{InputEvent::kMouse, 0, {15, 48, kMouseLeft}}}, false},
      {"click OK", {{InputEvent::kMouse, 0, {15, 25, kMouseLeft}}}, true},
      {"close box", {{InputEvent::kMouse, 0, {7, 9, kMouseLeft}}}, false},
      {"click the field, then Space types",
       {{InputEvent::kKey, kKeyTab, {}}, {InputEvent::kMouse, 0, {11, 20, kMouseLeft}},
        {InputEvent::kKey, kKeySpace, {}}, {InputEvent::kKey, kKeyEscape, {}}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.console.frames.clear();
    for (const InputEvent& e : c.input) {
      env.script().Script(e);
      // Each press is followed by an event at the same place with no buttons down, so the button
      // doesn't stay held.
      if (e.kind == InputEvent::kMouse) env.script().ScriptMouse(e.mouse.row, e.mouse.col, 0);
    }
    // Where the dialog is left by Quit, Escape or the close box, no alert opens and this Enter
    // stays in the queue.
    Keys({kKeyEnter});  // closes the alert when there is one
    FileMaintenance(env.ctx);
    // The alert is the sign that the search was reached, so its presence has to equal goes_on.
    EXPECT_EQ(Shown("No match to your file specification could be found.").first != 0, c.goes_on);
    // 0 shows that window 6 was closed on this way out.
    EXPECT_EQ(CurrentWindow(env.ctx), 0);
    // Unused input is dropped, or the leftover Enter would answer the next case's dialog.
    while (env.script().pending()) {
      InputEvent drop;
      env.script().Poll(&drop, 0);
    }
  }
}

TEST_F(FileMaintenanceTest, InvalidSpecificationsAndNoMatch) {
  env.base.dir.MakeDir("BBS");
  Touch("BBS/EVENT.BAT");
  const struct {
    std::string spec;
    const char* alert;
  } cases[] = {
      {"C:X:Y", "You selected a Non-Valad Path\\FileName."},
      {"AB:*.BAT", "You selected a Non-Valad Path\\FileName."},
      {"A|B.BAT", "You selected a Non-Valad Path\\FileName."},
      {"\"X.BAT", "You selected a Non-Valad Path\\FileName."},
      {"C:\\NOPE\\*.BAT", "You selected a Non-Valad Path\\FileName."},
      {"Q:\\*.BAT", "You selected a Non-Valad Path\\FileName."},
      {"..\\*.BAT", "You selected a Non-Valad Path\\FileName."},  // above the root
      {"", "You selected a Non-Valad Path\\FileName."},
      {"C:\\BBS\\*.TXT", "No match to your file specification could be found."},
      {"C:\\BBS", "No match to your file specification could be found."},  // a directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    env.console.frames.clear();
    // For the empty specification this only erases the default, leaving the field blank.
    Type(c.spec);
    // The first Enter accepts the dialog and the second closes the alert.
    Keys({kKeyEnter, kKeyEnter});
    FileMaintenance(env.ctx);
    // Both alerts are opened with top row 10, and their text stands on that row. The missing "File
    // List" shows that neither outcome went on to the list.
    EXPECT_EQ(Shown(c.alert).first, 10);
    EXPECT_EQ(Shown("File List").first, 0);
    EXPECT_EQ(CurrentWindow(env.ctx), 0);
    EXPECT_FALSE(editor.ran());
  }
  // A control character cannot be typed into the field, but a specification holding one is
  // refused all the same.
  EXPECT_TRUE(MatchSpecification(env.ctx, "C:\\BBS\\\x01*.BAT").rejected);
  EXPECT_TRUE(MatchSpecification(env.ctx, "C:\\BBS\\*.BAT\x7f").rejected);
  // The same specification without the control character is accepted, so the refusals above come
  // from that character and not from the directory.
  EXPECT_FALSE(MatchSpecification(env.ctx, "C:\\BBS\\*.BAT").rejected);
}

TEST_F(FileMaintenanceTest, ListsFilesNotDirectoriesAndEditsTheChosenOne) {
  Touch("A.BAT");
  Touch("B.BAT");
  Touch("NOTE.TXT");
  // A directory whose name fits "*.BAT", so that its absence from the list proves directories are
  // left out, not merely unmatched.
  env.base.dir.MakeDir("SUB.BAT");
  Video::Page list{};
  bool listed = false;
  // Only the first screen that holds the list is kept; later polls see the action box as well.
  env.console.before_poll = [&] {
    if (!listed && Find(env.video().cells(), "File List").first) {
      list = env.video().cells();
      listed = true;
    }
  };
  Keys({kKeyEnter, kKeyEnter, kKeyEnter});  // OK, the first file, Edit
  // The pointer starts hidden, so finding it shown at the end means the run turned it on.
  MouseHide(env.ctx);
  FileMaintenance(env.ctx);

  ASSERT_NE(Find(list, "File List").first, 0);
  EXPECT_NE(Find(list, " A.BAT").first, 0);
  EXPECT_NE(Find(list, " B.BAT").first, 0);
  EXPECT_EQ(Find(list, "SUB.BAT").first, 0);
  EXPECT_EQ(Find(list, "NOTE.TXT").first, 0);
  EXPECT_EQ(Find(list, "Shell to your Editor / View Selected File").first, 25);

  // The test doesn't assume a search order: it repeats the search and takes found[0], the entry
  // that Enter picks from the list.
  const std::vector<std::string> found = MatchSpecification(env.ctx, "*.BAT").names;
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(Shown("Edit or View File:").first, 0);
  EXPECT_NE(Shown(found[0]).first, 0);
  ASSERT_TRUE(editor.ran());
  // The editor receives the host's path for the file, not the DOS path that the dialog shows.
  EXPECT_EQ(editor.args(), std::vector<std::string>{env.base.dir.Host(found[0])});
  EXPECT_FALSE(viewer.ran());
  EXPECT_TRUE(MousePointerShown(env.ctx));
  EXPECT_TRUE(Toolkit(env.ctx).clock_on);
  // Turns off the clock that the run left on.
  MenuClock(env.ctx, false);
}

TEST_F(FileMaintenanceTest, PathsPassedForEachFormOfSpecification) {
  env.base.dir.MakeDir("BBS");
  env.base.dir.MakeDir("BBS.OLD");
  Touch("BBS/EVENT1.BAT");
  Touch("BBS.OLD/EVENT2.BAT");
  const struct {
    std::string spec, path, host;
  } cases[] = {
      {"C:\\BBS\\*.BAT", "C:\\BBS\\EVENT1.BAT", "BBS/EVENT1.BAT"},
      {"c:/bbs/*.bat", "c:/bbs/EVENT1.BAT", "BBS/EVENT1.BAT"},
      {"\\BBS\\EVENT?.BAT", "\\BBS\\EVENT1.BAT", "BBS/EVENT1.BAT"},
      {"C:\\BBS.OLD\\*.BAT", "C:\\BBS.OLD\\EVENT2.BAT", "BBS.OLD/EVENT2.BAT"},
      {"C:*.BAT", "", ""},  // the root holds none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    env.console.frames.clear();
    // Removes the previous case's argument record, so that ran() and args() speak of this case
    // alone.
    std::remove(env.base.dir.Host("BIN/FAKEED.args").c_str());
    Type(c.spec);
    // OK, then the first file and Edit, or the no-match alert's OK.
    if (c.path.empty())
      Keys({kKeyEnter, kKeyEnter});
    else
      Keys({kKeyEnter, kKeyEnter, kKeyEnter});
    FileMaintenance(env.ctx);
    // An empty queue shows that the run asked for as many answers as were scripted, with no step
    // skipped.
    EXPECT_EQ(env.script().pending(), 0u);
    if (c.path.empty()) {
      EXPECT_NE(Shown("No match to your file specification could be found.").first, 0);
      EXPECT_FALSE(editor.ran());
      continue;
    }
    EXPECT_NE(Shown(c.path).first, 0);
    ASSERT_TRUE(editor.ran());
    EXPECT_EQ(editor.args(), std::vector<std::string>{env.base.dir.Host(c.host)});
  }
  MenuClock(env.ctx, false);
}

TEST_F(FileMaintenanceTest, ViewWithTheViewerCommandOrTheBuiltInViewer) {
  env.base.dir.MakeDir("BBS");
  Touch("BBS/EVENT.BAT");
  // View with a command: the viewer gets the host path.
  Type("C:\\BBS\\*.BAT");
  // OK, the first file, then Tab moves from Edit to View and Enter takes it.
  Keys({kKeyEnter, kKeyEnter, kKeyTab, kKeyEnter});
  FileMaintenance(env.ctx);
  ASSERT_TRUE(viewer.ran());
  EXPECT_EQ(viewer.args(), std::vector<std::string>{env.base.dir.Host("BBS/EVENT.BAT")});
  EXPECT_FALSE(editor.ran());

  // "@INT", in any case: the built-in viewer, titled with the path.
  for (const char* command : {"@INT", "@int"}) {
    SCOPED_TRACE(command);
    SetViewer(command);
    env.console.frames.clear();
    Type("C:\\BBS\\*.BAT");
    // As above, with a final Escape to leave the built-in viewer, which reads from the same queue.
    Keys({kKeyEnter, kKeyEnter, kKeyTab, kKeyEnter, kKeyEscape});
    FileMaintenance(env.ctx);
    EXPECT_EQ(Shown(" View File C:\\BBS\\EVENT.BAT ").first, 3);
    EXPECT_EQ(CurrentWindow(env.ctx), 0);
    EXPECT_FALSE(editor.ran());
  }
  // A file named like a help file, picked from the current directory, is that file (not the
  // home directory's help file of the same name, which is not even there).
  env.base.dir.Write("MENU.HLP", "the menu file of the root\r\n");
  env.console.frames.clear();
  // Without a directory in the specification the path is the bare name "MENU.HLP", the form in
  // which the console's help items also name their files.
  Type("*.HLP");
  Keys({kKeyEnter, kKeyEnter, kKeyTab, kKeyEnter, kKeyEscape});
  FileMaintenance(env.ctx);
  EXPECT_EQ(Shown(" View File MENU.HLP ").first, 3);
  EXPECT_EQ(Shown("the menu file of the root").first, 4);
  EXPECT_EQ(Shown("Help File NOT Found!").first, 0);

  // Cancel runs nothing.
  env.console.frames.clear();
  // The viewer ran at the start of this test, so its record must go before the check that Cancel
  // starts nothing.
  std::remove(env.base.dir.Host("BIN/FAKEVW.args").c_str());
  // The last loop pass left "@int" in the options; with the command back, a wrongly started viewer
  // would leave a record.
  SetViewer("FAKEVW");
  Type("C:\\BBS\\*.BAT");
  // Escape answers the Edit or View box with neither 1 nor 2, and FileMaintenance returns without
  // running a program.
  Keys({kKeyEnter, kKeyEnter, kKeyEscape});
  FileMaintenance(env.ctx);
  EXPECT_FALSE(viewer.ran());
  EXPECT_EQ(CurrentWindow(env.ctx), 0);
  MenuClock(env.ctx, false);
}

TEST_F(FileMaintenanceTest, TwoThousandMatchesAndAHostileName) {
  env.base.dir.MakeDir("MANY");
  for (int i = 1; i <= 2000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MANY/F%04d.BAT", i);
    Touch(name);
  }
  EXPECT_EQ(MatchSpecification(env.ctx, "C:\\MANY\\*.BAT").names.size(), 2000u);
  Type("C:\\MANY\\*.BAT");
  // End moves to the last of the 2000 entries, which checks that a choice far beyond one screen
  // still maps to the right name.
  Keys({kKeyEnter, kKeyEnd, kKeyEnter, kKeyEnter});
  FileMaintenance(env.ctx);
  ASSERT_TRUE(editor.ran());
  // The repeated search gives the order the list had, so back() is the entry End stopped on.
  const std::vector<std::string> names = MatchSpecification(env.ctx, "C:\\MANY\\*.BAT").names;
  EXPECT_EQ(editor.args(), std::vector<std::string>{env.base.dir.Host("MANY/" + names.back())});

  // A name that a shell would take for commands reaches the editor as one argument.
  env.base.dir.MakeDir("ODD");
  const std::string odd = "$(touch PWNED); x 'y'.bat";
  Touch("ODD/" + odd);
  Type("C:\\ODD\\*.BAT");
  Keys({kKeyEnter, kKeyEnter, kKeyEnter});
  FileMaintenance(env.ctx);
  // A single element in args() shows that the spaces, quotes and semicolon did not split the path.
  EXPECT_EQ(editor.args(), std::vector<std::string>{env.base.dir.Host("ODD/" + odd)});
  // The touch in the name would leave this file if a shell ran it, so both the root and the file's
  // own directory are checked.
  EXPECT_FALSE(env.base.dir.Exists("PWNED"));
  EXPECT_FALSE(env.base.dir.Exists("ODD/PWNED"));
  MenuClock(env.ctx, false);
}

}  // namespace
}  // namespace cronella
