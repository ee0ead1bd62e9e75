#include <gtest/gtest.h>

#include "console/editors.h"
#include "console/test_editors.h"

namespace cronella {
namespace {

using editors_test::EditorsTest;
using editors_test::kClickSave;

const std::string kSave = std::string(kClickSave) + ",ENTER";
const char* const kFile = "CRON/CRONELLA.MTH";

std::string Keys(int n, const char* key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(key) + ",";
  return s;
}

class MonthlyTest : public EditorsTest {
 protected:
  // Nodes 1 and 2 are set up: the stored event runs on node 2.
  MonthlyTest() {
    AddNode(1, {engine_test::Ev("01:00")});
    AddNode(2, {engine_test::Ev("01:00")});
  }
  void Edit(const std::string& keys) {
    console.ScriptText(keys);
    EXPECT_EQ(Run([&] { MonthlyEventEditor(ctx); }), -1);
    EXPECT_EQ(console.pending(), 0u) << keys;
  }
  void WriteFile(const std::vector<std::string>& lines) { env.dir.Write(kFile, JoinLines(lines)); }
  const std::vector<std::string> stored = {"2", "15", "03:30", "05", "Y", "N", "10",
                                           "C:\\PCB\\EVENT1.BAT"};
};

TEST_F(MonthlyTest, SavingUnchangedWritesTheSameEightLines) {
  WriteFile(stored);
  Edit(kSave);
  EXPECT_TRUE(console.Showed(" Edit Monthly Event "));
  EXPECT_TRUE(console.Showed("(\x07) Slide this event"));
  EXPECT_TRUE(console.Showed("( ) No Uploads Prior Event    <->"));
  EXPECT_EQ(Lines(kFile), stored);
}

TEST_F(MonthlyTest, FocusCycleWithEnterMovingOnFromTheFields) {
  const struct {
    std::string keys;
    int line;  // 0-based line of the file that changes
    const char* value;
  } cases[] = {
      {Keys(6, "ENTER") + "SPACE,", 4, "N"},                  // toggle 1
      {Keys(7, "TAB") + "SPACE,", 5, "Y"},                     // toggle 2
      {Keys(4, "BTAB") + "SPACE,", 5, "Y"},                    // back over Help, Cancel, Save
      {Keys(5, "UP") + "SPACE,", 4, "N"},
      {Keys(6, "BTAB") + "'\b\b\b\b\b\b\b\b\b\bEVENT2.BAT',", 7, "C:\\PCB\\EVENT2.BAT"},
      {Keys(1, "DOWN") + "'\b\b31',", 1, "31"},               // day 31 is allowed
      {Keys(4, "TAB") + "'\b1',", 0, "1"},                     // node 1 is set up
      {Keys(11, "TAB") + "'\b\b\b\b\b23:59',", 2, "23:59"},   // round to the time field
      {"CLICK:11:6,", 5, "Y"},                                 // a click on toggle 2
      {Keys(3, "TAB") + "'\b\b7',", 6, "07"},
  };
  env.dir.Write("PCB/EVENT2.BAT", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile(stored);
    Edit(c.keys + kSave);
    std::vector<std::string> want = stored;
    want[c.line] = c.value;
    EXPECT_EQ(Lines(kFile), want);
  }
  // Save and Help by focus; Help goes on without rebuilding.
  WriteFile(stored);
  Edit(Keys(10, "TAB") + "ENTER,TAB," + "'\b\b\b\b\b04:00'," + Keys(8, "TAB") + "ENTER,ENTER");
  EXPECT_EQ(Lines(kFile)[2], "04:00");
}

TEST_F(MonthlyTest, QuestionsAnsweredNoKeepTheTypedValues) {
  WriteFile(stored);
  // "Save Changes?" No, then Escape and "Quit the Editor?" No, then Save.
  Edit("'\b\b\b\b\b06:45'," + std::string(kClickSave) + ",TAB,ENTER,ESC,TAB,ENTER," + kSave);
  EXPECT_EQ(Lines(kFile)[2], "06:45");
  // Escape, Yes: nothing written.
  Edit("'\b\b\b\b\b07:45',ESC,ENTER");
  EXPECT_EQ(Lines(kFile)[2], "06:45");
}

TEST_F(MonthlyTest, LoadingNoFileAShortFileAndARejectedName) {
  // No file: every field empty, both toggles clear; a time, a day, a node and a batch file
  // make one.
  Edit("'01:00',TAB,'15'," + Keys(3, "TAB") + "'2',TAB,'c:\\pcb\\event1.bat'," + kSave);
  EXPECT_TRUE(console.Showed("( ) Slide this event"));
  EXPECT_TRUE(console.Showed("( ) No Uploads Prior Event"));
  // Minutes left blank are 00, as the engine reads them, not the "0" a check would refuse.
  EXPECT_EQ(Lines(kFile), (std::vector<std::string>{"2", "15", "01:00", "00", "N", "N", "00",
                                                     "C:\\PCB\\EVENT1.BAT"}));
  // Shorter than 30 bytes: empty fields, and the file is left as it is on Escape.
  env.dir.Write(kFile, "1\r\n2\r\n03:00\r\n");
  console.screens.clear();
  Edit("ESC,ENTER");
  EXPECT_FALSE(console.Showed("03:00"));
  EXPECT_EQ(Read(kFile), "1\r\n2\r\n03:00\r\n");
  // A name the parser rejects: empty, toggle 2 set.
  ctx.home = "Q:\\CRON\\";  // drive Q is not mapped
  console.screens.clear();
  Edit("ESC,ENTER");
  EXPECT_TRUE(console.Showed("(\x07) No Uploads Prior Event"));
  EXPECT_TRUE(console.Showed("( ) Slide this event"));
}

TEST_F(MonthlyTest, ErrorsAreThoseOfTheEventDialog) {
  AddNode(1, {engine_test::Ev("01:00")});
  WriteFile(stored);
  const std::string before = Read(kFile);
  // A missing batch file: the field comes back as typed, to be mended.
  Edit(Keys(5, "TAB") + "'\b\b\b\b\b\b\b\b\b\bNOPE.BAT'," + kSave + ",ENTER,ESC,ENTER");
  EXPECT_TRUE(console.Showed("C:\\PCB\\NOPE.BAT Not Found"));
  bool kept = false;
  for (const std::string& screen : console.screens)
    kept = kept || (screen.find(" Edit Monthly Event ") != std::string::npos &&
                    screen.find("C:\\PCB\\NOPE.BAT") != std::string::npos &&
                    screen.find("Not Found") == std::string::npos);
  EXPECT_TRUE(kept) << "the dialog is built again with the name typed";
  EXPECT_FALSE(console.Showed("C:\\PCB\\NODE1\\"));
  EXPECT_EQ(Read(kFile), before);
  // Kinds 1-3: Ok builds again from the stored lines, Cancel leaves.
  console.screens.clear();
  Edit("'\b\b\b\b\b24:00'," + kSave + ",ENTER," + "'\b\b\b\b\b23:00'," + kSave);
  EXPECT_TRUE(console.Showed("Please Fix the Event Time"));
  EXPECT_EQ(Lines(kFile)[2], "23:00");
  Edit(Keys(2, "TAB") + "'\b\b75'," + kSave + ",TAB,ENTER");
  EXPECT_TRUE(console.Showed("Please Fix the Event Suspend Time"));
  Edit(Keys(3, "TAB") + "'\b\b60'," + kSave + ",ESC");
  EXPECT_TRUE(console.Showed("Please Fix the Dis-Allow Uploads Time"));
  EXPECT_EQ(Lines(kFile)[3], "05");
  // A batch path DOS runs nothing by, though the host finds the file.
  for (const char* batch : {"C:/PCB/EVENT1.BAT", "\\PCB\\EVENT1.BAT"}) {
    console.screens.clear();
    Edit(Keys(5, "TAB") + "'" + std::string(20, '\b') + batch + "'," + kSave + ",ESC");
    EXPECT_TRUE(console.Showed("Error in Event Batch File")) << batch;
    EXPECT_EQ(Lines(kFile)[7], "C:\\PCB\\EVENT1.BAT");
  }
}

TEST_F(MonthlyTest, ADayOrNodeThatCanNeverRunIsRefused) {
  // Day field: one DOWN from the time; node field: four TABs.
  const struct {
    std::string keys;
    const char* alert;
  } cases[] = {
      {Keys(1, "DOWN") + "'\b\b0',", "Error in Event Day"},
      {Keys(1, "DOWN") + "'\b\b32',", "Error in Event Day"},
      {Keys(1, "DOWN") + "'\b\bab',", "Error in Event Day"},
      {Keys(1, "DOWN") + "'\b\b',", "Error in Event Day"},
      {Keys(4, "TAB") + "'\b0',", "The node must be set up: 1 to 2"},
      {Keys(4, "TAB") + "'\b3',", "The node must be set up: 1 to 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile(stored);
    console.screens.clear();
    // The alert's Ok builds the dialog again with what was typed; Escape there leaves unsaved.
    Edit(c.keys + kSave + ",ENTER," + kSave + ",ESC");
    EXPECT_TRUE(console.Showed(c.alert));
    EXPECT_EQ(Lines(kFile), stored);
  }
}

TEST_F(MonthlyTest, ASaveOverAnotherConsolesChangeKeepsBoth) {
  // This console changes the time while another saves a new day: the save is held back, the
  // dialog comes back with this time and that day, and a second save keeps both.
  std::vector<std::string> theirs = stored;
  theirs[1] = "20";
  const struct {
    std::string after_notice;
    std::vector<std::string> want;
  } cases[] = {
      {kSave, {"2", "20", "06:45", "05", "Y", "N", "10", "C:\\PCB\\EVENT1.BAT"}},
      {"ESC,ENTER", theirs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after_notice);
    WriteFile(stored);
    bool written = false;
    console.screens.clear();
    console.WhenShown("Save Changes?", [&] {
      WriteFile(theirs);
    }, written);
    Edit("'\b\b\b\b\b06:45'," + kSave + ",ENTER," + c.after_notice);
    ASSERT_TRUE(written);
    EXPECT_TRUE(console.Showed("Cronella.mth was changed by another program"));
    EXPECT_TRUE(console.Showed("Your change is NOT saved yet."));
    EXPECT_EQ(Lines(kFile), c.want);
  }
}

}  // namespace
}  // namespace cronella
