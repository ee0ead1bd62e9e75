/*
 * Runs the verification command on scripted keys and clicks and reads its report off the screens
 * kept at each wait for input. A test writes the schedules of its nodes, scripts the input and
 * runs the command; the kept screens are then cut into lines with their colours and compared with
 * the expected report. Text that is overwritten before a wait is looked for in the flushed frames
 * instead. Finishing and quitting both return -1, so the paging tests tell them apart by whether
 * the second page came up.
 */
#include "console/verify.h"

#include <gtest/gtest.h>

#include "console/test_report.h"
#include "platform/procedures.h"
#include "toolkit/menu.h"
#include "toolkit/roles.h"

namespace cronella {
namespace {

using console_test::Shown;

// Window 6: interior rows 6-22 from column 5, so report row r is screen row 5 + r and the
// report column 2 is screen column 6; the buttons stand on screen row 23.
constexpr int kRow0 = 5;
constexpr int kCol = 6;
constexpr int kButtonRow = 23;
// Interior column c is screen column 4 + c, so the buttons made at columns 20 and 48 start at 24
// and 52.
constexpr int kNextCol = 24;
constexpr int kQuitCol = 52;

const char kGood[] = "C:\\PCB\\EVENT1.BAT";

// The seven lines of one event in file order. The defaults pass every check, so a case needs to
// change only the field it is about.
std::string Event(const std::string& time = "23:30", const std::string& days = "XXXXXXX",
                  const std::string& suspend = "05", const std::string& slide = "Y",
                  const std::string& no_upload = "N", const std::string& no_upload_min = "10",
                  const std::string& batch = kGood) {
  return JoinLines({time, days, suspend, slide, no_upload, no_upload_min, batch});
}

std::string Events(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += Event();
  return text;
}

// Report row r, the interior from column 2 on, trailing blanks cut.
std::string Row(const Shown& s, int r) { return RTrim(s.Text(kRow0 + r, kCol, 70)); }

struct Line {
  std::string text;
  int fg;
};

class VerifyTest : public console_test::ReportTest {
 protected:
  VerifyTest() { env.base.dir.Write("PCB/EVENT1.BAT", "rem\r\n"); }

  // The report rows of a screen, up to the last one in use.
  static std::vector<Line> Report(const Shown& s) {
    std::vector<Line> lines;
    // The low four bits of an attribute are the foreground: 4 on 7 is 0x74, and 0x74 & 15 is 4.
    // One column is enough to sample, because the leading blanks of a line are printed in its
    // colour too.
    for (int r = 1; r <= 16; ++r) lines.push_back({Row(s, r), s.AttrAt(kRow0 + r, kCol) & 15});
    while (!lines.empty() && lines.back().text.empty()) lines.pop_back();
    return lines;
  }
  int Verify() { return Run(VerifyEventFiles); }
};

TEST_F(VerifyTest, WindowTitleRuleNodeLineAndButtons) {
  AddNode(1);
  Schedule(1, "1\r\n" + Event());
  Script("ENTER");
  EXPECT_EQ(Verify(), -1);
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown[0];
  EXPECT_EQ(s.Text(kRow0, 7, 27), " Verify Cronella.dat Files ");
  EXPECT_EQ(s.AttrAt(kRow0, 7), Attr(1, 7));
  EXPECT_EQ(Row(s, 1), std::string(69, '*'));
  EXPECT_EQ(s.AttrAt(kRow0 + 1, kCol), Attr(5, 7));
  const std::vector<Line> want = {
      {std::string(69, '*'), 5},
      {" Node 1 - C:\\PCB\\NODE1\\Cronella.dat Exists.", 0},
      {"    Event Number 1 Ok!", 1},
      {"       Event batch file C:\\PCB\\EVENT1.BAT exists.", 0},
      {"  Number of Lines in file is OK!", 0},
  };
  const std::vector<Line> got = Report(s);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_EQ(got[i].fg, want[i].fg) << want[i].text;
    EXPECT_EQ(s.AttrAt(kRow0 + 1 + static_cast<int>(i), kCol) >> 4, 7);
  }
  // Next focused at column 20 of the bottom frame line, Quit at column 48.
  EXPECT_NE(s.Text(kButtonRow, kNextCol, 8).find("Next"), std::string::npos);
  EXPECT_NE(s.Text(kButtonRow, kQuitCol, 8).find("Quit"), std::string::npos);
  EXPECT_EQ(s.AttrAt(kButtonRow, kNextCol), RoleAttr(Role::kButtonFocused));
  EXPECT_EQ(s.AttrAt(kButtonRow, kQuitCol), RoleAttr(Role::kButton));
  EXPECT_EQ(s.Text(25, 1, 80), Centered("Press [Space], [Enter], or [ESC] to Quit"));
  EXPECT_EQ(s.AttrAt(25, 1), Attr(15, 1));
  // The status line has changed again by the time the command waits, so the flushed frames are
  // searched. One of the two blanks before the 1 comes from Signed.
  EXPECT_TRUE(StatusShown("Analyzing Event 1 of Node  1"));

  // The window is gone and the status line is cleared.
  EXPECT_EQ(env.video().RowText(25), std::string(80, ' '));
  EXPECT_EQ(env.video().At(25, 1).attr, Attr(15, 1));
  EXPECT_EQ(toolkit_test::TextAt(env.video(), kRow0 + 1, kCol, 10).find('*'), std::string::npos);
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(VerifyTest, EveryCheckOnItsOwnEvent) {
  const std::string kFound = "       Event batch file C:\\PCB\\EVENT1.BAT exists.";
  const std::string kHas = "    Event Number 1 Has Errors!";
  // Each case is the only event of a schedule whose count line says 1, so differences come from
  // the event alone. Other lines are cut to their field before the check, 059 to 05 and YES to Y,
  // but a time with text behind it is refused and only blanks are let pass. A missing batch file
  // makes an event faulty by itself, as D:\NONE.BAT shows, with no format error beside it.
  const struct {
    const char* what;
    std::string event;
    std::vector<Line> lines;  // after the node line, up to the count line
  } cases[] = {
      // The time is checked as the engine arms it: one it skips is reported.
      {"29:59 has the form but no such hour", Event("29:59"),
       {{kHas, 4}, {"       Error in event time format.", 4}, {kFound, 0}}},
      {"letters in place of digits", Event("ab:cd"),
       {{kHas, 4}, {"       Error in event time format.", 4}, {kFound, 0}}},
      {"a time with more after it", Event("12:30:00"),
       {{kHas, 4}, {"       Error in event time format.", 4}, {kFound, 0}}},
      {"a time with blanks after it", Event("12:30  "), {{"    Event Number 1 Ok!", 1}, {kFound, 0}}},
      {"a line longer than its field is cut", Event("12:30", "XXXXXXXX", "059", "YES", "No"),
       {{"    Event Number 1 Ok!", 1}, {kFound, 0}}},
      {"9:30 is four characters", Event("9:30"),
       {{kHas, 4}, {"       Error in event time format.", 4}, {kFound, 0}}},
      {"12-30", Event("12-30"), {{kHas, 4}, {"       Error in event time format.", 4}, {kFound, 0}}},
      {"minute 60", Event("12:60"), {{kHas, 4}, {"       Error in event time format.", 4}, {kFound, 0}}},
      {"hour 30", Event("30:00"), {{kHas, 4}, {"       Error in event time format.", 4}, {kFound, 0}}},
      {"suspend 60", Event("23:30", "XXXXXXX", "60"),
       {{kHas, 4}, {"       Error in suspend time format.", 4}, {kFound, 0}}},
      {"lower-case x", Event("23:30", "xxxxxxx"),
       {{kHas, 4}, {"       Error in event days format.", 4}, {kFound, 0}}},
      {"blanks between the days", Event("23:30", "X X X  "), {{"    Event Number 1 Ok!", 1}, {kFound, 0}}},
      {"no days", Event("23:30", "       "),
       {{kHas, 4}, {"       Error in event days format.", 4}, {kFound, 0}}},
      {"suspend of one digit", Event("23:30", "XXXXXXX", "5"),
       {{kHas, 4}, {"       Error in suspend time format.", 4}, {kFound, 0}}},
      {"lower-case y", Event("23:30", "XXXXXXX", "05", "y"),
       {{kHas, 4}, {"       Error in slide event. (Y\\N)", 4}, {kFound, 0}}},
      {"no-upload flag missing", Event("23:30", "XXXXXXX", "05", "N", ""),
       {{kHas, 4}, {"       Error in disallow uploads. (Y\\N)", 4}, {kFound, 0}}},
      {"no-upload minutes 60", Event("23:30", "XXXXXXX", "05", "N", "Y", "60"),
       {{kHas, 4}, {"       Error in disallow uploads time format.", 4}, {kFound, 0}}},
      {"lower-case batch file is tested upper-cased", Event("23:30", "XXXXXXX", "05", "N", "N", "10",
                                                             "c:\\pcb\\event1.bat"),
       {{"    Event Number 1 Ok!", 1}, {kFound, 0}}},
      {"no dot fourth from the end", Event("23:30", "XXXXXXX", "05", "N", "N", "10", "C:\\PCB\\EVENT1.BA"),
       {{kHas, 4},
        {"       Error in batch file format or Path\\FileName.", 4},
        {"       Error - Event batch file C:\\PCB\\EVENT1.BA not found!", 4}}},
      {"well formed but missing", Event("23:30", "XXXXXXX", "05", "N", "N", "10", "D:\\NONE.BAT"),
       {{kHas, 4}, {"       Error - Event batch file D:\\NONE.BAT not found!", 4}}},
      {"everything wrong, in order", Event("2330", "Y", "a", "x", "", "99", "EV"),
       {{kHas, 4},
        {"       Error in event time format.", 4},
        {"       Error in event days format.", 4},
        {"       Error in suspend time format.", 4},
        {"       Error in slide event. (Y\\N)", 4},
        {"       Error in disallow uploads. (Y\\N)", 4},
        {"       Error in disallow uploads time format.", 4},
        {"       Error in batch file format or Path\\FileName.", 4},
        {"       Error - Event batch file EV not found!", 4}}},
  };
  AddNode(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    Schedule(1, "1\r\n" + c.event);
    Script("ESC");
    ASSERT_EQ(Verify(), -1);
    ASSERT_EQ(shown.size(), 1u);
    std::vector<Line> got = Report(shown[0]);
    // Three lines surround the expected ones: the rule and the node line above, the count line
    // below. The longest case has nine lines of its own, 12 in all, and still fits on one page.
    ASSERT_EQ(got.size(), c.lines.size() + 3);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(got[i + 2].text, c.lines[i].text);
      EXPECT_EQ(got[i + 2].fg, c.lines[i].fg) << c.lines[i].text;
    }
    EXPECT_EQ(got.back().text, "  Number of Lines in file is OK!");
  }
}

TEST_F(VerifyTest, CountLineAgainstTheEventsRead) {
  const std::string kWrong = "  Number of Lines in file NOT Correct!";
  // A mismatch ends the report with two lines and agreement with one; `fg` is the colour of all of
  // them. A count of 0 over no events agrees, and a single event is worded without the s.
  const struct {
    std::string text;
    std::vector<std::string> last;  // the report's last lines
    int fg;
  } cases[] = {
      {"6\r\n" + Events(3), {kWrong, "  Its count line says 6, it holds 3 events."}, 4},
      {"2\r\n" + Events(3), {kWrong, "  Its count line says 2, it holds 3 events."}, 4},
      {"0\r\n" + Events(1), {kWrong, "  Its count line says 0, it holds 1 event."}, 4},
      {"0\r\n", {"  Number of Lines in file is OK!"}, 0},
      {"3\r\n" + Events(3), {"  Number of Lines in file is OK!"}, 0},
      {"2.6\r\n" + Events(3), {"  Number of Lines in file is OK!"}, 0},  // read as 3
  };
  AddNode(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 4));
    shown.clear();
    Schedule(1, c.text);
    Script("ESC");
    ASSERT_EQ(Verify(), -1);
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<Line> got = Report(shown[0]);
    // Without this the unsigned subtraction below would wrap round on a report that is too short.
    ASSERT_GE(got.size(), c.last.size());
    for (size_t i = 0; i < c.last.size(); ++i) {
      EXPECT_EQ(got[got.size() - c.last.size() + i].text, c.last[i]);
      EXPECT_EQ(got[got.size() - c.last.size() + i].fg, c.fg);
    }
  }
  EXPECT_TRUE(handler.failed.empty());
}

TEST_F(VerifyTest, AMissingScheduleIsReportedAndTheNextNodeChecked) {
  AddNode(1);
  AddNode(2);
  AddNode(3);
  Schedule(1, "1\r\n" + Event());
  Schedule(3, "1\r\n" + Event("23:30", "XXXXXXX", "05", "N", "N", "10", "C:\\PCB\\EVENT3.BAT"));
  Script("ESC");
  ASSERT_EQ(Verify(), -1);
  const std::vector<Line> got = Report(shown.at(0));
  // Node 1 gives five lines, 0 to 4, node 2 gives two, its rule and the missing file, and node 3
  // five again from 7 on, 12 in all. That is below a page, so the one ESC answers the final wait.
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[5].text, std::string(69, '*'));
  EXPECT_EQ(got[6].text, "    C:\\PCB\\NODE2\\Cronella.dat Does NOT Exist!");
  EXPECT_EQ(got[6].fg, 4);
  EXPECT_EQ(got[8].text, " Node 3 - C:\\PCB\\NODE3\\Cronella.dat Exists.");
  EXPECT_EQ(got[9].text, "    Event Number 1 Has Errors!");
  EXPECT_EQ(got[10].text, "       Error - Event batch file C:\\PCB\\EVENT3.BAT not found!");
  EXPECT_TRUE(StatusShown("Analyzing Event 1 of Node  3"));
}

// Node 1 with seven good events: 3 + 2 * 7 = 17 report lines.
class VerifyPagesTest : public VerifyTest {
 protected:
  VerifyPagesTest() {
    AddNode(1);
    Schedule(1, "7\r\n" + Events(7));
  }
  // The empty second row shows that the first page was cleared, not just overwritten in its top
  // row.
  static bool SecondPage(const Shown& s) {
    return Row(s, 1) == "  Number of Lines in file is OK!" && Row(s, 2).empty();
  }
  // Going on brings a second wait with the count line alone on its page; quitting leaves the first
  // page as the last one kept.
  bool WentOn() const {
    for (const Shown& s : shown)
      if (SecondPage(s)) return true;
    return false;
  }
};

TEST_F(VerifyPagesTest, SeventeenthLineOnAFreshPageAfterNext) {
  Script("ENTER,ENTER");
  ASSERT_EQ(Verify(), -1);
  ASSERT_EQ(shown.size(), 2u);
  const std::vector<Line> first = Report(shown[0]);
  ASSERT_EQ(first.size(), 16u);
  // Two lines precede the events and each event takes two, so event k starts at index 2k: 14 for
  // the seventh.
  EXPECT_EQ(first[14].text, "    Event Number 7 Ok!");
  EXPECT_FALSE(SecondPage(shown[0]));
  EXPECT_TRUE(SecondPage(shown[1]));
  EXPECT_EQ(Report(shown[1]).size(), 1u);
  EXPECT_EQ(shown[1].tones - shown[0].tones, 1u);  // one click at each wait
  EXPECT_EQ(Pending(), 0u);
}

// While the report waits, the wheel brings back what scrolled away, a line a notch, three
// with Shift, never past the page it waits on; the page is as it was when the report goes on.
TEST_F(VerifyPagesTest, TheWheelScrollsBackOverTheReport) {
  // Screen i is kept before input i is read, so each input shows up in the next screen. On the
  // second page one notch and a Shift notch go back 1 + 3 = 4 lines, which puts first[12] on row 1
  // and the count line on row 5. Nine down stop after four, and two back bring the count line to
  // row 3.
  Script("WHEEL:10:40:-1,ENTER,WHEEL:10:40:-1,SWHEEL:10:40:-1,WHEEL:10:40:9,WHEEL:10:40:-2,ENTER");
  ASSERT_EQ(Verify(), -1);
  ASSERT_EQ(shown.size(), 7u);
  const std::vector<Line> first = Report(shown[0]);
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(Report(shown[1]).size(), 16u) << "the first page cannot scroll up";
  EXPECT_TRUE(SecondPage(shown[2]));
  EXPECT_EQ(Row(shown[3], 1), first[15].text);
  EXPECT_EQ(Row(shown[3], 2), "  Number of Lines in file is OK!");
  EXPECT_EQ(Row(shown[4], 1), first[12].text);
  EXPECT_EQ(Row(shown[4], 5), "  Number of Lines in file is OK!");
  EXPECT_TRUE(SecondPage(shown[5])) << "down stops at the page it waits on";
  EXPECT_EQ(Row(shown[6], 3), "  Number of Lines in file is OK!");
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(VerifyPagesTest, SixteenLinesWaitOnce) {
  // Five good events and a bad one: 3 + 10 + 3 = 16 lines.
  Schedule(1, "6\r\n" + Events(5) + Event("9:30"));
  // A full page does not wait by itself; the wait comes when a seventeenth line is to be printed.
  // With exactly 16 only the closing wait is left.
  Script("ENTER");
  ASSERT_EQ(Verify(), -1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Report(shown[0]).size(), 16u);
  EXPECT_EQ(Report(shown[0]).back().text, "  Number of Lines in file is OK!");
}

TEST_F(VerifyPagesTest, WaitingStepKeysAndClicks) {
  const int next = kNextCol + 2, quit = kQuitCol + 2;
  // Focus starts on Next and the keys move it between two buttons, wrapping at both ends: an odd
  // number of steps ends on Quit, an even number on Next. ENTER and SPACE press the focused one. A
  // click acts on the button it hits, wherever the focus stands.
  const struct {
    const char* keys;
    int click_row, click_col;  // after the keys; 0: none
    bool go_on;
  } cases[] = {
      {"ENTER", 0, 0, true},         {"SPACE", 0, 0, true},
      {"TAB,ENTER", 0, 0, false},    {"TAB,TAB,SPACE", 0, 0, true},
      {"BTAB,SPACE", 0, 0, false},   {"UP,ENTER", 0, 0, false},
      {"DOWN,UP,ENTER", 0, 0, true}, {"DOWN,DOWN,DOWN,SPACE", 0, 0, false},
      {"ESC", 0, 0, false},          {"", kRow0, 4, false},  // the close box
      {"", kButtonRow, next, true},  {"", kButtonRow, quit, false},
      {"TAB", kButtonRow, next, true}, {"TAB", kButtonRow, quit, false},
      {"LEFT,F1,'x',ENTER", 0, 0, true},  // keys the step does not take change nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " click " + std::to_string(c.click_col));
    shown.clear();
    Script(c.keys);
    if (c.click_row) Click(c.click_row, c.click_col);
    // Going on leads to the final wait, which needs an input of its own. A run that quits reads
    // nothing more, so an extra key would stay pending and fail the check below.
    if (c.go_on) Script("ESC");
    ASSERT_EQ(Verify(), -1);
    EXPECT_EQ(WentOn(), c.go_on);
    EXPECT_EQ(Pending(), 0u);
  }
}

TEST_F(VerifyPagesTest, TheFocusIndexIsDrawnOnTheButtons) {
  Script("TAB,TAB,ESC");
  ASSERT_EQ(Verify(), -1);
  ASSERT_EQ(shown.size(), 3u);
  const uint8_t focused = RoleAttr(Role::kButtonFocused), normal = RoleAttr(Role::kButton);
  // The focused button at each wait: Next at first, Quit after one TAB, Next again after the
  // second.
  const int at[] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i].AttrAt(kButtonRow, kNextCol), at[i] == 1 ? focused : normal);
    EXPECT_EQ(shown[i].AttrAt(kButtonRow, kQuitCol), at[i] == 2 ? focused : normal);
  }
}

TEST_F(VerifyPagesTest, AMenuSelectionEndsTheCommandAndStaysPending) {
  // F10 and ENTER pick a menu item during the wait. The report stops as if quit, but the choice is
  // still pending when the command returns.
  Script("F10,ENTER");
  ASSERT_EQ(Verify(), -1);
  EXPECT_FALSE(WentOn());
  EXPECT_TRUE(MenuPending(ctx));
}

TEST_F(VerifyTest, AFileThatEndsEarlyGoesToTheFailureHandler) {
  // The last case loses its first line to the count: 23:30 is taken as the count line, and the six
  // lines left are one short of an event.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"ends in the middle of an event", "2\r\n" + Event() + "12:00\r\nXXXXXXX\r\n"},
      {"no count line", Event()},
  };
  AddNode(1);
  AddNode(2);
  // Node 1 is sound, so the failure arises on node 2 and the path the handler sees has to be that
  // of node 2. The lines before it, five and two, fill no page, hence no keys are scripted.
  Schedule(1, "1\r\n" + Event());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    handler.failed.clear();
    Schedule(2, c.text);
    // The handler ends the run by throwing ProgramEnd with code 0, which Run hands back; -1 would
    // mean the command returned normally.
    EXPECT_EQ(Verify(), 0);
    ASSERT_EQ(handler.failed.size(), 1u);
    const console_test::Failed& f = handler.failed[0];
    EXPECT_EQ(f.number, kInputPastEnd);
    EXPECT_EQ(f.file_code, kFileSchedule);
    EXPECT_EQ(RTrim(f.node_path), "C:\\PCB\\NODE2");  // names node 2's Cronella.dat
    EXPECT_EQ(f.procedure, kProcVerify);
    EXPECT_EQ(f.area, kAreaEditors);
    EXPECT_EQ(Pending(), 0u);
  }
}

TEST_F(VerifyTest, NoNodeGivesTheNoticeAndReturns) {
  EXPECT_EQ(Verify(), -1);
  // The notice takes the place of the report window, and the command returns without having asked
  // for input.
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(NoNodeNoticeShown());
  EXPECT_EQ(toolkit_test::Find(env.video().cells(), "Verify Cronella.dat Files").first, 0);
}

}  // namespace
}  // namespace cronella
