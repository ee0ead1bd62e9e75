#include "console/eventlist.h"

#include <gtest/gtest.h>

#include "console/editors.h"
#include "console/test_editors.h"
#include "data/test_eventdat.h"
#include "support/text.h"

namespace cronella {
namespace {

using editors_test::EditorsTest;
using editors_test::kClickSave;

EventEntry At(const std::string& time, const std::string& batch = "C:\\PCB\\EVENT1.BAT") {
  return {time, "XXXXXXX", "05", "Y", "N", "10", batch};
}

const std::string kSave = std::string(kClickSave) + ",ENTER,";
// The list page's buttons by focus: Next is focused first.
const std::string kEdit = "TAB,ENTER,";
const std::string kDel = "TAB,TAB,ENTER,";
const std::string kAdd = "TAB,TAB,TAB,ENTER,";

class EventListTest : public EditorsTest {
 protected:
  void Configure(const std::string& keys) {
    console.ScriptText(keys);
    EXPECT_EQ(Run([&] { ConfigureNodeEvents(ctx); }), -1);
    EXPECT_EQ(console.pending(), 0u) << keys;
  }
  bool WasReset(int n) { return Log(n).find("Working on Node " + std::to_string(n) + " at") != std::string::npos; }
  static std::vector<std::string> Entry(const EventEntry& e) {
    return {e.event_time, e.run_days, e.suspend_minutes, e.slide_flag, e.no_upload_flag,
            e.no_upload_minutes, e.batch_file};
  }
  static std::vector<std::string> File(const std::vector<EventEntry>& events) {
    std::vector<std::string> lines{std::to_string(events.size())};
    for (const EventEntry& e : events)
      for (const std::string& l : Entry(e)) lines.push_back(l);
    return lines;
  }
};

TEST(EventListLine, SeventyTwoCharactersInFixedColumns) {
  const EventEntry e = {"03:15", "XX X  X", "05", "Y", "N", "10",
                        "C:\\PCB\\NODE1\\A-VERY-LONG-BATCH-NAME.BAT"};
  const std::string line = EventListLine(7, e);
  EXPECT_EQ(line, "7      03:15    Y    05    N    10    XX X  X  C:\\PCB\\NODE1\\A-VERY-LONG-");
  EXPECT_EQ(line.size(), 72u);
  EXPECT_EQ(EventListLine(123, {"1:5", "X", "", "", "", "", ""}).substr(0, 20), "123    1:5          ");
}

TEST_F(EventListTest, AddWritesTheDefaultsLastAndResetsEveryNode) {
  AddNode(1, {At("00:00"), At("00:00"), At("00:00")});
  AddNode(2, {At("02:00")});
  env.dir.Write(Dir(1) + "/EVENT4.BAT", "");
  Configure("ENTER," + kAdd + "ENTER," + kSave + "ESC");
  EXPECT_TRUE(console.Showed("Add an Event?"));
  EXPECT_TRUE(console.Showed("Event Number 4 of Node 1"));
  // 00:01 sorts after the three 00:00 events, so the reset's sorted write keeps it last.
  EXPECT_EQ(Schedule(1), File({At("00:00"), At("00:00"), At("00:00"),
                               {"00:01", "XXXXXXX", "00", "Y", "Y", "00", "C:\\PCB\\NODE1\\EVENT4.BAT"}}));
  EXPECT_TRUE(WasReset(1));
  EXPECT_TRUE(WasReset(2));
  EXPECT_TRUE(console.Showed("Select Node to Configure"));
}

TEST_F(EventListTest, EditRewritesTheEventInPlace) {
  AddNode(1, {At("01:00")});
  AddNode(2, {At("02:00"), At("05:00")});
  // Node 2, Edit, event 2, time 04:00, Save; back at the node list, Escape.
  Configure("DOWN,ENTER," + kEdit + "DOWN,ENTER,'\b\b\b\b\b04:00'," + kSave + "ESC");
  EXPECT_TRUE(console.Showed(" Event Information For Node 2 "));
  EXPECT_EQ(Schedule(2), File({At("02:00"), At("04:00")}));
  EXPECT_EQ(Schedule(1), File({At("01:00")}));
  EXPECT_TRUE(WasReset(1));  // every node, not only the edited one
  EXPECT_TRUE(WasReset(2));
  EXPECT_EQ(Board(2)[112], "04:00");  // the next event after 03:10

  // Not saved: nothing written, nothing reset, back to the menu.
  const std::string before = Read(Dir(2) + "/CRONELLA.DAT");
  const std::string log = Log(1);
  Configure("DOWN,ENTER," + kEdit + "ENTER,ESC,ENTER");
  EXPECT_EQ(Read(Dir(2) + "/CRONELLA.DAT"), before);
  EXPECT_EQ(Log(1), log);
}

TEST_F(EventListTest, DelAsksTwiceThenRewrites) {
  AddNode(1, {At("01:00"), At("02:00")});
  const std::string before = Read(Dir(1) + "/CRONELLA.DAT");
  Configure("ENTER," + kDel + "ENTER,ENTER,TAB,ENTER");  // "Are you Sure?" No
  EXPECT_TRUE(console.Showed("Delete Event 1 ?"));
  EXPECT_EQ(Read(Dir(1) + "/CRONELLA.DAT"), before);
  Configure("ENTER," + kDel + "ENTER,TAB,ENTER");  // "Delete Event 1 ?" No
  EXPECT_EQ(Read(Dir(1) + "/CRONELLA.DAT"), before);
  EXPECT_FALSE(WasReset(1));

  Configure("ENTER," + kDel + "ENTER,ENTER,ENTER");
  EXPECT_EQ(Schedule(1), File({At("02:00")}));
  EXPECT_TRUE(WasReset(1));
  // The only event: the count goes to 0 and no reset runs.
  env.dir.Write("CRON/CRONELLA.001", "");
  Configure("ENTER," + kDel + "ENTER,ENTER,ENTER");
  EXPECT_EQ(Schedule(1), (std::vector<std::string>{"0"}));
  EXPECT_FALSE(WasReset(1));
  // Edit and Del on no events: a notice, nothing else.
  Configure("ENTER," + kDel + "ENTER");
  Configure("ENTER," + kEdit + "ENTER");
  EXPECT_TRUE(console.Showed("Node 1 has no events."));
  EXPECT_EQ(Schedule(1), (std::vector<std::string>{"0"}));
}

TEST_F(EventListTest, FifteenToAPageAndNextOnTheLastPageAsksToQuit) {
  std::vector<EventEntry> events;
  for (int i = 0; i < 16; ++i) events.push_back(At(i < 10 ? "0" + std::to_string(i) + ":00" : std::to_string(i) + ":00"));
  AddNode(1, events);
  env.dir.Write("CRON/QCONFIG.HLP", "About the event list\r\n");
  // Help (left with Escape), Next, Next (the quit question), Continue, Escape at the node list.
  Configure("ENTER,BTAB,ENTER,ESC,TAB,ENTER,ENTER,TAB,ENTER,ESC");
  EXPECT_TRUE(console.Showed("About the event list"));
  const std::string line15 = EventListLine(15, events[14]);
  const std::string line16 = EventListLine(16, events[15]);
  int first15 = -1, first16 = -1;
  for (size_t i = 0; i < console.screens.size(); ++i) {
    if (first15 < 0 && console.screens[i].find(line15) != std::string::npos) first15 = static_cast<int>(i);
    if (first16 < 0 && console.screens[i].find(line16) != std::string::npos) first16 = static_cast<int>(i);
  }
  ASSERT_GE(first15, 0);
  EXPECT_GT(first16, first15);
  EXPECT_EQ(console.screens[first15].find(line16), std::string::npos);
  EXPECT_EQ(console.screens[first16].find(line15), std::string::npos);  // the page was cleared
  EXPECT_TRUE(console.Showed("Quit to the Menu?"));
}

TEST_F(EventListTest, NodesComeFromRecordOneAndTheLastMatchingRecord) {
  AddNode(1, {At("01:00")});
  AddNode(2, {At("02:00")});
  AddNode(3, {At("03:00")}, 2);  // a second record for node 2
  NodeRecord first = ReadNode(ctx, 1);
  first.node_count = 2;
  WriteNode(ctx, 1, first);
  Configure("DOWN,DOWN,DOWN,ENTER,ESC,ENTER");  // the list ends at Node 2; Quit, "Quit"
  // Had the list offered a third name, Node 3 would not be found.
  EXPECT_FALSE(console.Showed("Node number not found"));
  EXPECT_TRUE(console.Showed(" Event Information For Node 3 "));  // record 3 is node 2's
  EXPECT_TRUE(console.Showed(EventListLine(1, At("03:00"))));
}

TEST_F(EventListTest, NoticesForNoNodeAndNodeNotFound) {
  Configure("");
  EXPECT_TRUE(console.Showed("NEW Instalation Detected!"));
  AddNode(1, {At("01:00")}, 5);
  NodeRecord first = ReadNode(ctx, 1);
  first.node_count = 2;
  WriteNode(ctx, 1, first);
  Configure("DOWN,ENTER");
  EXPECT_TRUE(console.Showed("Node number not found in Cronella.cfg. Nodes MUST"));
  EXPECT_TRUE(console.Showed("BEFORE you can Configure a Node DAT file."));
}

TEST_F(EventListTest, ACountLineBelowTheEventsIsRepairedOneAboveIsLeftAsItIs) {
  AddNode(1, {At("01:00")});
  // Count 1 over two events: both are listed and saved with the true count. Count 5 over
  // three: an event may have been cut away, and the reset fails on the file (62): the editor
  // says so and changes nothing, whatever the action.
  const struct {
    std::string count;
    std::vector<EventEntry> events;
    bool repaired;
  } cases[] = {{"1", {At("01:00"), At("02:00")}, true},
               {"5", {At("01:00"), At("02:00"), At("03:00")}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::string> lines = File(c.events);
    lines[0] = c.count;
    const std::string text = JoinLines(lines) + "\r\n";  // and a blank line
    env.dir.Write(Dir(1) + "/CRONELLA.DAT", text);
    console.screens.clear();
    if (c.repaired) {
      Configure("ENTER," + kEdit + "ENTER," + kSave + "ESC");
      EXPECT_EQ(Schedule(1), File(c.events));
    } else {
      for (const std::string& action : {kEdit, kDel, kAdd}) Configure("ENTER," + action + "ENTER");
      EXPECT_EQ(Read(Dir(1) + "/CRONELLA.DAT"), text);
      EXPECT_TRUE(console.Showed("says 5 events, the file holds 3."));
    }
    EXPECT_TRUE(console.Showed(EventListLine(static_cast<int>(c.events.size()), c.events.back())));
  }
}

TEST_F(EventListTest, AnEventCutShortIsNeverWrittenBack) {
  AddNode(1, {At("01:00")});
  const std::string text = JoinLines(File({At("01:00")})) + "02:00\r\nXXXXXXX\r\n05\r\n";
  env.dir.Write(Dir(1) + "/CRONELLA.DAT", text);
  for (const std::string& action : {kEdit, kDel, kAdd}) {
    Configure("ENTER," + action + "ENTER");
    EXPECT_EQ(Read(Dir(1) + "/CRONELLA.DAT"), text);
  }
  EXPECT_TRUE(console.Showed("is not complete (an event is seven lines)."));
}

TEST_F(EventListTest, ASaveOverAnotherConsolesChangeComesBackAsTyped) {
  // The other console saves (adds 09:00) while this one asks "Save Changes?" for its edit of
  // 01:00 into 04:00. Nothing is written then; after the notice the dialog is back with 04:00,
  // and a second save puts it into the list as it now is, or Cancel leaves that list alone.
  const std::string theirs = JoinLines(File({At("01:00"), At("09:00")}));
  const struct {
    std::string after_notice;
    std::vector<EventEntry> want;
    bool reset;
  } cases[] = {
      {kSave + "ESC", {At("04:00"), At("09:00")}, true},
      {"ESC,ENTER", {At("01:00"), At("09:00")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after_notice);
    AddNode(1, {At("01:00")});
    env.dir.Write("CRON/CRONELLA.001", "");
    bool written = false;
    console.screens.clear();
    console.WhenShown("Save Changes?", [&] {
      env.dir.Write(Dir(1) + "/CRONELLA.DAT", theirs);  // the other console saves first
    }, written);
    Configure("ENTER," + kEdit + "ENTER,'\b\b\b\b\b04:00'," + kSave + "ENTER," + c.after_notice);
    ASSERT_TRUE(written);
    EXPECT_TRUE(console.Showed("Your event is NOT saved yet."));
    size_t notice = 0;
    while (notice < console.screens.size() &&
           console.screens[notice].find("NOT saved yet") == std::string::npos)
      ++notice;
    bool typed_again = false;
    for (size_t i = notice + 1; i < console.screens.size(); ++i)
      typed_again = typed_again || (console.screens[i].find(" Edit Event ") != std::string::npos &&
                                    console.screens[i].find("04:00") != std::string::npos);
    EXPECT_TRUE(typed_again) << "the dialog comes back with what was typed";
    EXPECT_EQ(Schedule(1), File(c.want));
    EXPECT_EQ(WasReset(1), c.reset);
  }
}

// The first screen from `from` on that holds `text`, or screens.size().
size_t ScreenWith(const std::vector<std::string>& screens, const std::string& text, size_t from = 0) {
  while (from < screens.size() && screens[from].find(text) == std::string::npos) ++from;
  return from;
}

TEST_F(EventListTest, ADeleteOverAnotherConsolesChangeComesBackToTheNodesEvents) {
  AddNode(1, {At("01:00"), At("02:00")});
  AddNode(2, {At("03:00")});
  const std::vector<EventEntry> theirs = {At("01:00"), At("02:00"), At("09:00")};
  bool written = false;
  console.WhenShown("Are you Sure?", [&] {
    env.dir.Write(Dir(1) + "/CRONELLA.DAT", JoinLines(File(theirs)));
  }, written);
  // Node 1, Del, event 1, Yes, Yes; Ok on the notice; the list again: Quit, "Quit".
  Configure("ENTER," + kDel + "ENTER,ENTER,ENTER,ENTER,ESC,ENTER");
  ASSERT_TRUE(written);
  const size_t notice = ScreenWith(console.screens, "The event was NOT deleted.");
  ASSERT_LT(notice, console.screens.size());
  const size_t list = ScreenWith(console.screens, EventListLine(3, theirs[2]), notice);
  ASSERT_LT(list, console.screens.size()) << "the events as they are now";
  EXPECT_NE(console.screens[list].find(" Event Information For Node 1 "), std::string::npos);
  EXPECT_GT(ScreenWith(console.screens, "Select Node to Configure", notice), list)
      << "the node list came first";
  EXPECT_EQ(Schedule(1), File(theirs));
}

TEST_F(EventListTest, AnEditOfAnEventChangedMeanwhileIsToldItGoesInAsNew) {
  // This console edits 01:00 into 04:00 while the other one changes 01:00 into 01:30: the
  // notice says that Save adds this edit as a new event, and Save does so.
  AddNode(1, {At("01:00"), At("02:00")});
  bool written = false;
  console.WhenShown("Save Changes?", [&] {
    env.dir.Write(Dir(1) + "/CRONELLA.DAT", JoinLines(File({At("01:30"), At("02:00")})));
  }, written);
  Configure("ENTER," + kEdit + "ENTER,'\b\b\b\b\b04:00'," + kSave + "ENTER," + kSave + "ESC");
  ASSERT_TRUE(written);
  EXPECT_TRUE(console.Showed("edited was changed there too."));
  EXPECT_TRUE(console.Showed("a new Event 3, Cancel leaves the events so."));
  EXPECT_TRUE(console.Showed("Event Number 3 of Node 1"));
  EXPECT_EQ(Schedule(1), File({At("01:30"), At("02:00"), At("04:00")}));
  // An edit of an event the other console left alone is told it goes back in its place.
  AddNode(1, {At("01:00"), At("02:00")});
  console.screens.clear();
  console.WhenShown("Save Changes?", [&] {
    env.dir.Write(Dir(1) + "/CRONELLA.DAT", JoinLines(File({At("01:00"), At("02:30")})));
  }, written);
  Configure("ENTER," + kEdit + "ENTER,'\b\b\b\b\b04:00'," + kSave + "ENTER," + kSave + "ESC");
  EXPECT_TRUE(console.Showed("events as they are now, Cancel leaves them so."));
  EXPECT_FALSE(console.Showed("changed there too"));
  EXPECT_EQ(Schedule(1), File({At("02:30"), At("04:00")}));
}

TEST_F(EventListTest, TwoSavesAtOnceAreOneAfterTheOther) {
  // Console A adds 05:01 and console B 05:02, from the same list. B's save comes while A is
  // between its look at the file and its write: B cannot get in, writes nothing, and on its
  // next try sees A's event and is told (nothing of A's is undone).
  AddNode(1, {At("01:00")});
  const std::string path = SchedulePath(DosDir(1));
  FileSystem other_files(env.files->drives());
  other_files.set_write_lock_wait(0.05);
  Context b(other_files, env.clock, env.video, console);
  b.home = ctx.home;
  cronella::Schedule a_list = ReadSchedule(ctx, path);
  cronella::Schedule b_list = ReadSchedule(b, path);
  int b_failure = 0;
  bool b_saved = false;
  env.files->BeforeReplace([&](const std::string&) {
    env.files->BeforeReplace(nullptr);
    std::vector<EventEntry> events = b_list.entries;
    events.push_back(At("05:02"));
    try {
      b_saved = SaveEventList(b, path, b_list, events) == SaveOutcome::kSaved;
    } catch (const Failure& f) {
      b_failure = f.number;
    }
  });
  std::vector<EventEntry> a_events = a_list.entries;
  a_events.push_back(At("05:01"));
  EXPECT_EQ(SaveEventList(ctx, path, a_list, a_events), SaveOutcome::kSaved);
  EXPECT_FALSE(b_saved) << "a save said done that A's write then undid";
  EXPECT_EQ(b_failure, kPermissionDenied) << "B waited for the lock and gave up, for a retry";
  EXPECT_EQ(Schedule(1), File({At("01:00"), At("05:01")}));
  // B's retry: the file changed under it, so nothing is written and B now has A's list.
  std::vector<EventEntry> b_events = b_list.entries;
  b_events.push_back(At("05:02"));
  EXPECT_EQ(SaveEventList(b, path, b_list, b_events), SaveOutcome::kChanged);
  EXPECT_EQ(b_list.entries.size(), 2u);
  EXPECT_EQ(Schedule(1), File({At("01:00"), At("05:01")}));
}

TEST_F(EventListTest, AFileOnlySortedMeanwhileIsNoConflict) {
  // Another console's save resets every node, and the write-back sorts this node's file and
  // writes its flags upper case: the same events, so this save goes through without a notice.
  AddNode(1, {At("09:00"), At("01:00", "c:\\pcb\\event1.bat")});
  const std::string path = SchedulePath(DosDir(1));
  cronella::Schedule s = ReadSchedule(ctx, path);
  env.dir.Write(Dir(1) + "/CRONELLA.DAT", JoinLines(File({At("01:00"), At("09:00")})));
  std::vector<EventEntry> events = s.entries;
  events.push_back(At("05:00"));
  EXPECT_EQ(SaveEventList(ctx, path, s, events), SaveOutcome::kSaved);
  EXPECT_EQ(ParseSchedule(Read(Dir(1) + "/CRONELLA.DAT")).entries.size(), 3u);
  // A change of an event's own values is a conflict.
  s = ReadSchedule(ctx, path);
  env.dir.Write(Dir(1) + "/CRONELLA.DAT", JoinLines(File({At("09:00"), At("01:30"), At("05:00")})));
  EXPECT_EQ(SaveEventList(ctx, path, s, s.entries), SaveOutcome::kChanged);
  EXPECT_EQ(s.entries[1].event_time, "01:30") << "the list as it now is";
}

TEST_F(EventListTest, ListWindowsInTheirColours) {
  AddNode(1, {At("01:00")});
  Video::Page shown{};
  bool taken = false;
  console.WhenShown("Event Information For Node 1", [&] {
    shown = env.video.cells();
  }, taken);
  Configure("ENTER,ESC,ENTER");
  auto at = [&](int row, int col) { return shown[(row - 1) * 80 + col - 1]; };
  EXPECT_EQ(at(4, 3).ch, 'E');  // " Event   Time" from the header's first column
  EXPECT_EQ(at(4, 3).attr, Attr(3, 4));
  EXPECT_EQ(at(5, 79).attr, Attr(3, 4));  // padded to 78 columns
  EXPECT_EQ(at(7, 5).ch, 'E');            // the title on the list's top frame line
  EXPECT_EQ(at(7, 5).attr, Attr(14, 1));
  EXPECT_EQ(at(8, 4).ch, '1');            // list line 1 at column 3
  EXPECT_EQ(at(8, 4).attr, Attr(15, 1));
  EXPECT_EQ(at(20, 60).attr, Attr(7, 1));  // the list's interior in its window colours
  EXPECT_EQ(at(23, 3).ch, '[');            // Next on the bottom frame line, focused
}

// A save on a PCBoard 15.x node arms it in EVENT.DAT: our record and nothing else of the file,
// its PCBoard.dat as it was; the 14.5 node beside it as before.
TEST_F(EventListTest, ASaveArmsAPcb15NodeInEventDat) {
  AddNode(1, {At("01:00")});
  AddNode(2, {At("02:00")});
  env.dir.Write(Dir(1) + "/PCBOARD.DAT",
                JoinLines(eventdat_test::Pcb15Board(engine_test::BoardLinesText(198))));
  env.dir.MakeDir("PCB/EVENTS");
  const std::string before = eventdat_test::Build(64, 4, eventdat_test::SysopRecords());
  env.dir.Write("PCB/EVENT.DAT", before);
  const std::string board = Read(Dir(1) + "/PCBOARD.DAT");
  Configure("ENTER," + kEdit + "ENTER,'\b\b\b\b\b04:00'," + kSave + "ESC");
  EXPECT_EQ(Schedule(1), File({At("04:00")}));
  // Tuesday 03-15-94, sliding: to the end of the day.
  EXPECT_EQ(Read("PCB/EVENT.DAT"),
            eventdat_test::WithOurs(before, 64, 4, 1, 63,
                                    {0, true, 'S', 0x04, "04:00", "23:59", "03-15-94", "CRONL001"}));
  EXPECT_EQ(Read(Dir(1) + "/PCBOARD.DAT"), board);
  EXPECT_TRUE(env.dir.Exists("PCB/EVENTS/CRONL001.001"));
  EXPECT_EQ(Board(2)[112], "02:00");
}

}  // namespace
}  // namespace cronella
