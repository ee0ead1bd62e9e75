/*
 * Runs the node status display against node records and PCBoard.dat files set up per test, and
 * checks the screens captured while it waits for the sysop. A test adds its nodes first, then
 * queues keys with Script or Click, then calls Show, which works through them. Each page wait
 * leaves a snapshot in `shown`, so the display's lines are read from there and not from the live
 * screen, whose windows are closed by the end. Show gives -1 when the display returns normally and
 * 0 when a file error went to the failure handler.
 */
#include "console/nodestatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

#include "console/test_report.h"
#include "data/eventdat.h"
#include "data/test_eventdat.h"
#include "platform/procedures.h"
#include "toolkit/roles.h"

namespace cronella {
namespace {

using console_test::Shown;

// The list window: interior rows 8-22 from column 2, so list row r is screen row 7 + r and
// column 2 is screen column 3; the buttons stand on screen row 23.
constexpr int kRow0 = 7;
constexpr int kCol = 3;
// Window row 16 of a window whose top frame line is screen row 7: 7 + 16 = 23. The button columns
// 20 and 48 move one to the right in the same way, to 21 and 49.
constexpr int kButtonRow = 23;
constexpr int kOkCol = 21;
constexpr int kQuitCol = 49;

// The node's line on a screen: 77 characters.
std::string Row(const Shown& s, int r) { return s.Text(kRow0 + r, kCol, 77); }
// Three columns of node number and a gap of four put the Y/N at offset 7.
std::string Active(const std::string& line) { return line.substr(7, 1); }
// The batch field is the last 25 of the 77 columns, so it starts at offset 52, after the seven
// RunDays columns (43-49) and two blanks.
std::string Batch(const std::string& line) { return line.substr(52); }

class NodeStatusTest : public console_test::ReportTest {
 protected:
  int Show() { return Run(ShowNodeStatus); }
  // Reads the record back and changes one field, so the node must have been added before; the
  // other fields keep what AddNode gave them.
  void SetBatch(int n, const std::string& batch) {
    NodeRecord r = ReadNode(ctx, n);
    r.batch_file = batch;
    WriteNode(ctx, n, r);
  }
  void Nodes(int count) {
    for (int n = 1; n <= count; ++n) AddNode(n);
  }
};

TEST_F(NodeStatusTest, HeaderListWindowAndTheNodesLine) {
  AddNode(1);
  Script("ENTER");
  ASSERT_EQ(Show(), -1);
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown[0];
  const std::string head1 = " Node Active  Time  Slide Susp  NoUp NoUp   RunDays  Run";
  const std::string head2 = "  #    Y/N          Event Time  Y/N  Time   MTWTFSS  Event Batch File";
  EXPECT_EQ(s.Text(4, 2, 77), head1 + std::string(77 - head1.size(), ' '));
  EXPECT_EQ(s.Text(5, 2, 77), head2 + std::string(77 - head2.size(), ' '));
  // First, middle and last cell of the padded heading (2 + 77 - 1 = 78): the colour must reach
  // past the end of the text.
  for (int c : {2, 40, 78}) {
    EXPECT_EQ(s.AttrAt(4, c), Attr(3, 4));
    EXPECT_EQ(s.AttrAt(5, c), Attr(3, 4));
  }
  EXPECT_EQ(s.Text(kRow0, 30, 22), " Current Event Status ");
  EXPECT_EQ(s.AttrAt(kRow0, 30), Attr(14, 1));

  const std::string line = Row(s, 1);
  EXPECT_EQ(line, "1      Y    23:30    Y    05    N    10    XX XX X  C:\\PCB\\EVENT1.BAT        ");
  EXPECT_EQ(line.size(), 77u);
  for (int c : {kCol, kCol + 50, kCol + 76}) EXPECT_EQ(s.AttrAt(kRow0 + 1, c), Attr(15, 1));

  EXPECT_NE(s.Text(kButtonRow, kOkCol, 8).find("Ok"), std::string::npos);
  EXPECT_NE(s.Text(kButtonRow, kQuitCol, 8).find("Quit"), std::string::npos);
  EXPECT_EQ(s.AttrAt(kButtonRow, kOkCol), RoleAttr(Role::kButtonFocused));
  EXPECT_EQ(s.AttrAt(kButtonRow, kQuitCol), RoleAttr(Role::kButton));
  EXPECT_EQ(s.Text(25, 1, 80), Centered("Press [Space], [Enter], or [ESC] to Quit"));
  // Signed() puts a blank before a positive number, hence the two blanks before each 1.
  EXPECT_TRUE(StatusShown("Reading Node  1 of  1"));

  // Both windows are gone and the status line is cleared.
  EXPECT_EQ(toolkit_test::Find(env.video().cells(), "Current Event Status").first, 0);
  EXPECT_EQ(toolkit_test::Find(env.video().cells(), "MTWTFSS").first, 0);
  EXPECT_EQ(env.video().RowText(25), std::string(80, ' '));
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(NodeStatusTest, EventSwitchOfLine112) {
  AddNode(1, "-1");
  AddNode(2, "0");     // the record's batch file is not shown
  AddNode(3, "5");     // neither: shown as neither, not as node 2
  AddNode(4, "  -1 ");  // trimmed
  AddNode(5, "-1");
  AddNode(6, "");
  // Without its outer blanks the path has 22 characters, so it fits the 23 shown and must appear
  // whole.
  SetBatch(5, "  C:\\PCB\\NODE5\\EVENT.BAT ");
  Script("ENTER");
  ASSERT_EQ(Show(), -1);
  const struct {
    const char* active;
    const char* batch;
  } want[] = {{"Y", "C:\\PCB\\EVENT1.BAT"}, {"N", "None"}, {" ", ""},
              {"Y", "C:\\PCB\\EVENT1.BAT"}, {"Y", "C:\\PCB\\NODE5\\EVENT.BAT"}, {" ", ""}};
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const std::string line = Row(shown.at(0), n);
    EXPECT_EQ(line.substr(0, 3), std::to_string(n) + "  ");
    EXPECT_EQ(Active(line), want[n - 1].active);
    EXPECT_EQ(RTrim(Batch(line)), want[n - 1].batch);
    EXPECT_EQ(line.substr(8, 44), "    23:30    Y    05    N    10    XX XX X  ");  // from the record
  }
}

// The display reads the first lines only: a PCBoard 15.x file, and one far longer than any
// PCBoard.dat, show as a 198-line one does (line 230 blank: naming an EVENT.DAT makes a 15.x
// node, shown below).
TEST_F(NodeStatusTest, LongPcboardDatsShowAsA198LineOne) {
  AddNode(1, "-1", 198);
  AddNode(2, "-1", 348);
  AddNode(3, "0", 5000);
  for (int n : {2, 3}) {
    std::vector<std::string> lines = SplitLines(env.base.dir.Read(Dir(n) + "/PCBOARD.DAT"));
    lines[kLineEventDat - 1].clear();
    env.base.dir.Write(Dir(n) + "/PCBOARD.DAT", JoinLines(lines));
  }
  Script("ENTER");
  ASSERT_EQ(Show(), -1);
  EXPECT_TRUE(handler.failed.empty());
  const std::string first = Row(shown.at(0), 1);
  // Compared from offset 1, as the node number is the only difference allowed.
  EXPECT_EQ(Row(shown.at(0), 2).substr(1), first.substr(1));
  EXPECT_EQ(Active(Row(shown.at(0), 3)), "N");
}

TEST_F(NodeStatusTest, RecordFieldsAsStored) {
  NodeRecord r = AddNode(1);
  r.run_days = " XX XX ";  // Monday and Sunday off
  r.event_time = "7:05";
  r.suspend_minutes = std::string(2, '\0');  // never written
  WriteNode(ctx, 1, r);
  Script("ENTER");
  ASSERT_EQ(Show(), -1);
  // Offsets 12 to 51, from the event time to the blanks before the batch text. The short time is
  // padded to five columns, the zero bytes turn into two blanks, and the leading blank of RunDays
  // keeps its place, or every day would move one column to the left.
  EXPECT_EQ(Row(shown.at(0), 1).substr(12, 40), "7:05     Y          N    10     XX XX   ");
}

TEST_F(NodeStatusTest, ALongBatchFileShowsItsLast23Characters) {
  const struct {
    const char* batch;
    const char* shown;
  } cases[] = {
      {"C:\\PCBOARD\\EVENTS\\NIGHTLY\\EVENT1.BAT", "ENTS\\NIGHTLY\\EVENT1.BAT"},
      {"C:\\PCBX\\EVENTS\\NIGHTLY\\EVENT1.BAT", "ENTS\\NIGHTLY\\EVENT1.BAT"},  // 33
      {"C:\\PCB\\NODE10\\EVENT1.BAT", ":\\PCB\\NODE10\\EVENT1.BAT"},             // 24
      {"C:\\PCB\\NODE1\\EVENT1.BAT", "C:\\PCB\\NODE1\\EVENT1.BAT"},              // 23
  };
  const int n = static_cast<int>(std::size(cases));
  for (int i = 1; i <= n; ++i) {
    AddNode(i);
    SetBatch(i, cases[i - 1].batch);
  }
  Script("ENTER");
  ASSERT_EQ(Show(), -1);
  for (int i = 1; i <= n; ++i) {
    SCOPED_TRACE(cases[i - 1].batch);
    const std::string batch = Batch(Row(shown.at(0), i));
    // At most 23 characters are shown in a field of 25, so two blanks remain at the right edge
    // even for a path that was cut.
    EXPECT_EQ(batch.size(), 25u);
    EXPECT_EQ(batch, Fixed(cases[i - 1].shown, 25));
  }
}

// Node 15 both fills the page and is the last node. The two conditions must lead to one wait, not
// to a second one on an empty page, so a single Enter is enough.
TEST_F(NodeStatusTest, FifteenNodesFillOnePageAndOkEndsTheCommand) {
  Nodes(15);
  Script("ENTER");
  ASSERT_EQ(Show(), -1);
  ASSERT_EQ(shown.size(), 1u);
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(Row(shown[0], n).substr(0, 3), Fixed(std::to_string(n), 3));
  EXPECT_EQ(Pending(), 0u);
}

// The first Enter scrolls the list by 15 rows and sets the row back to 0, so node 16 is printed on
// row 1. Rows 2 to 15 must be blank, with nothing left of nodes 2 to 15.
TEST_F(NodeStatusTest, TheSixteenthNodeOnAFreshPageAfterOk) {
  Nodes(16);
  Script("ENTER,ENTER");
  ASSERT_EQ(Show(), -1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(Row(shown[1], 1).substr(0, 3), "16 ");
  for (int r = 2; r <= 15; ++r) EXPECT_EQ(Row(shown[1], r), std::string(77, ' '));
  EXPECT_EQ(shown[1].tones - shown[0].tones, 2u);  // two clicks at each wait
  EXPECT_EQ(Pending(), 0u);
}

// Sixteen nodes make going on visible: only then does node 16 appear. Up and Down switch the focus
// twice, back to Ok, so Space goes on. In the last two cases the button clicked decides, not the
// one with the focus.
TEST_F(NodeStatusTest, WaitingKeysAndClicks) {
  Nodes(16);
  const struct {
    const char* keys;
    int click_row, click_col;
    bool go_on;
  } cases[] = {
      {"ESC", 0, 0, false},          {"TAB,SPACE", 0, 0, false},
      {"UP,DOWN,SPACE", 0, 0, true}, {"BTAB,ENTER", 0, 0, false},
      {"", kRow0, 1, false},  // the close box
      {"", kButtonRow, kQuitCol + 2, false}, {"TAB", kButtonRow, kOkCol + 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    shown.clear();
    Script(c.keys);
    // A click row of 0 marks a case with keys only.
    if (c.click_row) Click(c.click_row, c.click_col);
    // Going on leads to a second wait, on node 16's page, which needs a key of its own to end.
    if (c.go_on) Script("ENTER");
    ASSERT_EQ(Show(), -1);
    bool second = false;
    for (const Shown& s : shown) second = second || Row(s, 1).substr(0, 3) == "16 ";
    EXPECT_EQ(second, c.go_on);
    EXPECT_EQ(Pending(), 0u);
  }
}

TEST_F(NodeStatusTest, AMissingOrShortPcboardDatGoesToTheFailureHandler) {
  const struct {
    const char* what;
    int lines;
    int number;
  } cases[] = {{"missing", 0, kFileNotFound}, {"114 lines", 114, kInputPastEnd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    handler.failed.clear();
    shown.clear();
    AddNode(1);
    AddNode(2, "-1", c.lines);
    // Only the file goes; the record stays, so the node is still counted and its PCBoard.dat is
    // still looked for.
    if (!c.lines) std::remove(env.base.dir.Host(Dir(2) + "/PCBOARD.DAT").c_str());
    EXPECT_EQ(Show(), 0);
    ASSERT_EQ(handler.failed.size(), 1u);
    const console_test::Failed& f = handler.failed[0];
    EXPECT_EQ(f.number, c.number);
    EXPECT_EQ(f.file_code, kFileBoard);
    EXPECT_EQ(RTrim(f.node_path), "C:\\PCB\\NODE2");  // names node 2's PCBoard.dat
    EXPECT_EQ(f.procedure, kProcNodeStatus);
    EXPECT_EQ(f.area, kAreaOptions);
    EXPECT_TRUE(shown.empty());  // no wait was begun
  }
}

// Nodes are read one at a time as their lines are printed, so node 16's file is not opened until
// the first page has been left. Removing it during that wait must fail like a file missing from
// the start.
TEST_F(NodeStatusTest, APcboardDatThatGoesMissingDuringTheDisplay) {
  Nodes(16);
  on_wait = [&] { std::remove(env.base.dir.Host(Dir(16) + "/PCBOARD.DAT").c_str()); };
  Script("ENTER");
  EXPECT_EQ(Show(), 0);
  ASSERT_EQ(handler.failed.size(), 1u);
  EXPECT_EQ(handler.failed[0].number, kFileNotFound);
  EXPECT_EQ(handler.failed[0].file_code, kFileBoard);
  EXPECT_EQ(RTrim(handler.failed[0].node_path), "C:\\PCB\\NODE16");
}

// With a count of 0 the display returns before it reads a record or opens a window, so no key is
// queued here and -1 is still the result.
TEST_F(NodeStatusTest, NoNodeGivesTheNoticeAndReturns) {
  EXPECT_EQ(Show(), -1);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(NoNodeNoticeShown());
}

// A 15.x node's event is on while line 112 and our record of EVENT.DAT are; its batch text
// begins with 15.x. The 14.5 node beside it shows as before.
TEST_F(NodeStatusTest, Pcb15NodesShowOurRecordsSwitch) {
  AddNode(1);
  for (int n : {2, 3, 4}) {
    AddNode(n, n == 4 ? "0" : "-1", 348);
    std::vector<std::string> lines = SplitLines(env.base.dir.Read(Dir(n) + "/PCBOARD.DAT"));
    lines[kLineEventDat - 1] = "C:\\PCB\\EVENT.DAT";
    env.base.dir.Write(Dir(n) + "/PCBOARD.DAT", JoinLines(lines));
  }
  // Node 2's record active, node 3's not, node 4's active but line 112 is 0.
  env.base.dir.Write("PCB/EVENT.DAT",
                     eventdat_test::Build(64, 4,
                                          {{61, true, 'S', 1, "23:30", "23:59", "", "CRONL002"},
                                           {62, false, 'S', 1, "23:30", "23:59", "", "CRONL003"},
                                           {63, true, 'S', 1, "23:30", "23:59", "", "CRONL004"}}));
  Script("ENTER");
  ASSERT_EQ(Show(), -1);
  EXPECT_TRUE(handler.failed.empty());
  const std::string first = Row(shown.at(0), 1);
  // The tag takes 5 of the 23 characters and leaves 18, enough for the 17 of C:\PCB\EVENT1.BAT.
  // The tag stays in front of "None" too.
  const struct {
    int node;
    const char* active;
    const char* batch;
  } want[] = {{2, "Y", "15.x C:\\PCB\\EVENT1.BAT"}, {3, "N", "15.x None"}, {4, "N", "15.x None"}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.node);
    const std::string line = Row(shown.at(0), w.node);
    EXPECT_EQ(Active(line), w.active);
    EXPECT_EQ(RTrim(Batch(line)), w.batch);
    EXPECT_EQ(line.substr(8, 44), first.substr(8, 44));
  }
  EXPECT_EQ(RTrim(Batch(first)), "C:\\PCB\\EVENT1.BAT");
}

}  // namespace
}  // namespace cronella
