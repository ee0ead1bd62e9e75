#include <gtest/gtest.h>

#include "console/editors.h"
#include "console/nodesetup.h"
#include "console/test_editors.h"
#include "support/text.h"

namespace cronella {
namespace {

using editors_test::EditorsTest;

// The first event of a new node, typed into the empty Edit Event dialog (Monday ticked, the
// minutes left blank) and saved.
const std::string kFirstEvent = "'01:00',TAB,TAB,TAB,'C:\\PCB\\EVENT1.BAT',TAB,SPACE,CLICK:21:5,ENTER,";

class NodeSetupTest : public EditorsTest {
 protected:
  void Setup(const std::string& keys) {
    console.ScriptText(keys);
    EXPECT_EQ(Run([&] { NodeSetup(ctx); }), -1);
    EXPECT_EQ(console.pending(), 0u) << keys;
  }
  int Records() { return NodeCount(ctx); }
};

TEST_F(NodeSetupTest, AutomaticInstallationAbandonedAtNodeTwoOfThreeKeepsNodeOne) {
  for (int n = 1; n <= 3; ++n) MakeNodeDir(n);
  Setup("ENTER,'3',ENTER,'C:\\PCB\\NODE1',ENTER," + kFirstEvent +
        "'C:\\PCB\\NODE2',ENTER,ESC,ENTER");
  EXPECT_TRUE(console.Showed("New instalation detected!"));
  EXPECT_TRUE(console.Showed("Number of Nodes to Install:"));
  EXPECT_TRUE(console.Showed("Setting up Event Information for Node 2   [ESC] to Exit"));

  ASSERT_EQ(Records(), 1);
  NodeRecord r = ReadNode(ctx, 1);
  EXPECT_EQ(r.node_count, 1);
  EXPECT_EQ(r.node_number, 1);
  EXPECT_EQ(r.Path(), "C:\\PCB\\NODE1");
  EXPECT_EQ(r.board_tag, "PCB");
  EXPECT_EQ(r.event_time, "01:00");
  EXPECT_EQ(RTrim(r.batch_file), "C:\\PCB\\EVENT1.BAT");
  EXPECT_EQ(Schedule(1), (std::vector<std::string>{"1", "01:00", "X      ", "00", "N", "N", "00",
                                                    "C:\\PCB\\EVENT1.BAT"}));
  EXPECT_EQ(Board(1)[111], "-1");
  EXPECT_EQ(Board(1)[112], "01:00");
  EXPECT_TRUE(env.dir.Exists(Dir(1) + "/EVENT.SYS"));
  const std::string log = Log(1);
  EXPECT_NE(log.find(std::string(63, '*') + "\r\nWorking on Node  1  at 03:10 on 03-15-94\r\n"
                     "Editing Config file for node  1 \r\n"),
            std::string::npos);
  EXPECT_NE(log.find("\r\nNode updated\r\n"), std::string::npos);
  for (int n = 2; n <= 3; ++n) {
    EXPECT_FALSE(env.dir.Exists(Dir(n) + "/CRONELLA.DAT"));
    EXPECT_FALSE(env.dir.Exists(Dir(n) + "/EVENT.SYS"));
    EXPECT_EQ(Log(n), "");
  }
}

TEST_F(NodeSetupTest, TheFirstEventMustHaveADayToRunOn) {
  // The dialog starts with no day ticked: saved so, the node would be armed for an event that
  // never comes round, and the next switch would take the node off. The alert, then Ok brings
  // the values back to tick a day.
  MakeNodeDir(1);
  Setup("ENTER,'1',ENTER,'C:\\PCB\\NODE1',ENTER,'05:00',TAB,TAB,TAB,'C:\\PCB\\EVENT1.BAT',"
        "CLICK:21:5,ENTER,ENTER,CLICK:5:66,CLICK:21:5,ENTER,");
  EXPECT_TRUE(console.Showed("Error in Event Days"));
  ASSERT_EQ(Records(), 1);
  EXPECT_EQ(ReadNode(ctx, 1).run_days, "X      ");
  EXPECT_EQ(Schedule(1), (std::vector<std::string>{"1", "05:00", "X      ", "00", "N", "N", "00",
                                                    "C:\\PCB\\EVENT1.BAT"}));
  // Left with Cancel on the alert: nothing is set up.
  env.dir.Write("CRON/CRONELLA.CFG", "");
  MakeNodeDir(2);
  Setup("ENTER,'1',ENTER,'C:\\PCB\\NODE2',ENTER,'05:00',TAB,TAB,TAB,'C:\\PCB\\EVENT1.BAT',"
        "CLICK:21:5,ENTER,ESC");
  EXPECT_EQ(Records(), 0);
  EXPECT_FALSE(env.dir.Exists(Dir(2) + "/CRONELLA.DAT"));
}

TEST_F(NodeSetupTest, EscapeAtEveryQuestionOfTheInstallationWritesNoNode) {
  MakeNodeDir(1);
  const std::string keys[] = {
      "ESC,ESC",                                          // the auto-install alert, then the node number
      "TAB,ENTER",                                        // Quit
      "ENTER,ESC",                                        // number of nodes
      "ENTER,'0',ENTER",                                  // not above 0
      "ENTER,'2',ENTER,ESC",                              // path of node 1
      "ENTER,'999',ENTER,ESC",                            // 999 nodes, left at the first
      "ENTER,'2',ENTER,'C:\\PCB\\NODE1',ENTER,ESC,ENTER",  // its first event
      "ESC,'1',ENTER,TAB,ENTER",                          // "Add Node 1": No
  };
  for (const std::string& k : keys) {
    SCOPED_TRACE(k);
    Setup(k);
    EXPECT_EQ(Records(), 0);
    EXPECT_FALSE(env.dir.Exists(Dir(1) + "/CRONELLA.DAT"));
    EXPECT_EQ(Log(1), "");
  }
}

TEST_F(NodeSetupTest, PathsWithoutPCBoardDatAreAskedAgain) {
  MakeNodeDir(1);
  env.dir.MakeDir("PCB/EMPTY");
  // A directory without PCBoard.dat, a missing one, one longer than the field, then a good one
  // typed with a trailing backslash.
  Setup("ENTER,'1',ENTER,'C:\\PCB\\EMPTY',ENTER,'C:\\NOWHERE',ENTER,'" + std::string(60, 'A') +
        "',ENTER,'C:\\PCB\\NODE1\\',ENTER," + kFirstEvent);
  ASSERT_EQ(Records(), 1);
  EXPECT_EQ(ReadNode(ctx, 1).Path(), "C:\\PCB\\NODE1");
  EXPECT_TRUE(env.dir.Exists(Dir(1) + "/CRONELLA.DAT"));
  EXPECT_FALSE(env.dir.Exists("PCB/EMPTY/CRONELLA.DAT"));
}

TEST_F(NodeSetupTest, AnUnmappedDriveIsPathNotFound) {
  MakeNodeDir(1);
  // Continue asks again; the second time Quit ends the command.
  Setup("ENTER,'1',ENTER,'Q:\\PCB',ENTER,ENTER,'Q:\\PCB',ENTER,TAB,ENTER");
  EXPECT_TRUE(console.Showed("Path Not Found!"));
  EXPECT_NE(env.video.RowText(25).find("Aborted!"), std::string::npos);
  EXPECT_EQ(console.tones().size(), 0u);  // sound is off: the three clicks are silent
  EXPECT_EQ(Records(), 0);
}

TEST_F(NodeSetupTest, NodeNumbersBeyondTheNextAreAskedAgain) {
  AddNode(1, {engine_test::Ev("01:00")});
  AddNode(2, {engine_test::Ev("02:00")});
  MakeNodeDir(3);
  const std::string before = Read("CRON/CRONELLA.CFG");
  Setup("'4',ENTER,'999',ENTER,'3',ENTER,TAB,ENTER");  // "Add Node 3": No
  EXPECT_TRUE(console.Showed("Add Node 3"));
  Setup("'0',ENTER");
  Setup("ENTER");
  Setup("ESC");
  EXPECT_EQ(Read("CRON/CRONELLA.CFG"), before);
  Setup("'3',ENTER,ENTER,'C:\\PCB\\NODE3',ENTER," + kFirstEvent);
  EXPECT_EQ(Records(), 3);
  EXPECT_EQ(ReadNode(ctx, 1).node_count, 3);
  EXPECT_EQ(ReadNode(ctx, 3).node_number, 3);
}

TEST_F(NodeSetupTest, EditingAPathKeepsTheNextEventAndTheSchedule) {
  AddNode(1, {engine_test::Ev("01:00")});
  AddNode(2, {engine_test::Ev("02:00")});
  MakeNodeDir(5);
  NodeRecord r = ReadNode(ctx, 2);
  r.event_time = "02:00";
  r.batch_file = "C:\\PCB\\EVENT1.BAT";
  r.run_days = "XXXXXXX";
  WriteNode(ctx, 2, r);
  NodeRecord first = ReadNode(ctx, 1);
  first.node_count = 0;  // stale: refreshed by the save
  WriteNode(ctx, 1, first);
  const std::string schedule = Read(Dir(2) + "/CRONELLA.DAT");

  Setup("'2',ENTER,ENTER,'\b\b\b\b\b\b\b\b\b\b\b\bC:\\PCB\\NODE5',ENTER");
  EXPECT_TRUE(console.Showed("Edit Node 2"));
  EXPECT_TRUE(console.Showed("Editing Path Information for Node 2   [ESC] to Exit"));
  EXPECT_TRUE(console.Showed("C:\\PCB\\NODE2"));  // the form showed the old path
  NodeRecord now = ReadNode(ctx, 2);
  EXPECT_EQ(now.Path(), "C:\\PCB\\NODE5");
  EXPECT_EQ(now.event_time, "02:00");
  EXPECT_EQ(RTrim(now.batch_file), "C:\\PCB\\EVENT1.BAT");
  EXPECT_EQ(ReadNode(ctx, 1).node_count, 2);
  EXPECT_EQ(Read(Dir(2) + "/CRONELLA.DAT"), schedule);
  EXPECT_FALSE(env.dir.Exists(Dir(5) + "/CRONELLA.DAT"));
  EXPECT_EQ(Board(5)[112], "02:00");  // armed in its new directory
}

TEST_F(NodeSetupTest, ANodeAddedMeanwhileComesBackAsTypedForTheNextNumber) {
  // While the sysop installs node 1 (C:\PCB\NODE1, 01:00), another console saves node 1 first,
  // with its own first event. The sysop is told, and the path and the event come back as
  // typed, now for node 2: saved again, or left. A path that is now the other node's comes
  // back empty: saving there would replace that node's Cronella.dat.
  const struct {
    const char* what;
    int theirs;         // the other console's node directory
    std::string after;  // keys after the notice's Ok
    int ours;           // our node's directory as saved for node 2; 0: not saved
  } cases[] = {
      {"saved again as typed", 7, "ENTER,CLICK:21:5,ENTER", 1},
      {"left at the path", 7, "ESC", 0},
      {"left in the event", 7, "ENTER,ESC,ENTER", 0},
      {"their directory, another typed", 1, "'C:\\PCB\\NODE8',ENTER,CLICK:21:5,ENTER", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n : {1, 7, 8}) {
      const std::string dat = DosDir(n) + "\\CRONELLA.DAT";
      if (env.files->IsFile(dat)) env.files->Remove(dat);
      MakeNodeDir(n);
    }
    for (const char* f : {"C:\\CRON\\CRONELLA.CFG", "C:\\CRON\\CRONELLA.002"})
      if (env.files->IsFile(f)) env.files->Remove(f);
    console.screens.clear();
    bool added = false;
    console.WhenShown("Save Changes?", [&] {
      NodeRecord theirs;
      theirs.node_number = 1;
      theirs.node_path = DosDir(c.theirs);
      theirs.event_time = "04:00";
      WriteNode(ctx, 1, theirs);
      UpdateNodeCount(ctx);
      env.dir.Write(Dir(c.theirs) + "/CRONELLA.DAT", FormatSchedule({engine_test::Ev("04:00")}));
    }, added);
    Setup("ENTER,'1',ENTER,'C:\\PCB\\NODE1',ENTER," + kFirstEvent + "ENTER," + c.after);
    console.before_poll = nullptr;
    ASSERT_TRUE(added);
    EXPECT_TRUE(console.Showed("Node 1 was set up by another program"));
    EXPECT_TRUE(console.Showed(c.theirs == 1 ? "in the directory you typed:" : "Save adds it as Node 2,"));
    EXPECT_TRUE(console.Showed(DosDir(c.theirs)));
    EXPECT_FALSE(console.Showed("Nothing was saved"));
    // The other console's node is never undone.
    EXPECT_EQ(ReadNode(ctx, 1).Path(), DosDir(c.theirs));
    EXPECT_EQ(ReadNode(ctx, 1).event_time, "04:00");
    EXPECT_EQ(Schedule(c.theirs)[1], "04:00");
    EXPECT_EQ(Records(), c.ours ? 2 : 1);
    EXPECT_EQ(ReadNode(ctx, 1).node_count, c.ours ? 2 : 1);
    if (!c.ours) {
      if (c.theirs != 1) {
        EXPECT_FALSE(env.dir.Exists(Dir(1) + "/CRONELLA.DAT"));
      }
      continue;
    }
    EXPECT_TRUE(console.Showed("Setting up Event Information for Node 2"));
    const NodeRecord ours = ReadNode(ctx, 2);
    EXPECT_EQ(ours.node_number, 2);
    EXPECT_EQ(ours.Path(), DosDir(c.ours));
    EXPECT_EQ(ours.event_time, "01:00");
    EXPECT_EQ(RTrim(ours.batch_file), "C:\\PCB\\EVENT1.BAT");
    EXPECT_EQ(Schedule(c.ours)[1], "01:00");
    EXPECT_EQ(Board(c.ours)[112], "01:00");
    EXPECT_NE(Log(2).find("Working on Node  2  at "), std::string::npos);
  }
}

TEST_F(NodeSetupTest, APathEditKeepsWhatOthersWroteMeanwhile) {
  // While the sysop types node 2's new path, a reset arms another event in its record (kept),
  // or another console gives it another path: the sysop is told, and the typed path comes back
  // to be saved over it or left.
  AddNode(1, {engine_test::Ev("01:00")});
  AddNode(2, {engine_test::Ev("02:00")});
  MakeNodeDir(5);
  MakeNodeDir(6);
  const struct {
    const char* what;
    std::function<void(NodeRecord&)> meanwhile;
    std::string after;  // keys after the notice's Ok
    std::string want_path, want_time;
  } cases[] = {
      {"a reset armed 04:30", [](NodeRecord& r) { r.event_time = "04:30"; }, "", DosDir(5), "04:30"},
      {"another console moved it, left", [&](NodeRecord& r) { r.node_path = DosDir(6); }, ",ENTER,ESC",
       DosDir(6), "00:00"},
      {"another console moved it, saved over", [&](NodeRecord& r) { r.node_path = DosDir(6); },
       ",ENTER,ENTER", DosDir(5), "00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodeRecord r = ReadNode(ctx, 2);
    r.node_path = DosDir(2);
    r.event_time = "00:00";
    WriteNode(ctx, 2, r);
    bool done = false;
    console.screens.clear();
    console.WhenShown("Path to PCBoard.dat:", [&] {
      NodeRecord theirs = ReadNode(ctx, 2);
      c.meanwhile(theirs);
      WriteNode(ctx, 2, theirs);
    }, done);
    Setup("'2',ENTER,ENTER,'\b\b\b\b\b\b\b\b\b\b\b\bC:\\PCB\\NODE5',ENTER" + c.after);
    console.before_poll = nullptr;
    ASSERT_TRUE(done);
    const NodeRecord now = ReadNode(ctx, 2);
    EXPECT_EQ(now.Path(), c.want_path);
    EXPECT_EQ(RTrim(now.event_time), c.want_time);
    const bool told = !c.after.empty();
    EXPECT_EQ(console.Showed("Node 2 was changed by another program"), told);
    EXPECT_EQ(console.Showed("while you were entering it: its directory is now"), told);
    EXPECT_FALSE(console.Showed("Nothing was saved"));
  }
}

TEST_F(NodeSetupTest, TwoSavesOfOneNodeAtOnceAreOneAfterTheOther) {
  // Consoles A and B both add node 1. B's save comes while A is between its look at
  // Cronella.cfg and its writes: B cannot get in and writes nothing; on its next try it finds
  // A's node, and A's node is never overwritten.
  MakeNodeDir(1);
  MakeNodeDir(7);
  env.dir.Write("CRON/CRONELLA.CFG", "");  // as node setup opens it on a new installation
  FileSystem other_files(env.files->drives());
  other_files.set_write_lock_wait(0.05);
  Context b(other_files, env.clock, env.video, console);
  b.home = ctx.home;
  const EventEntry a_event = engine_test::Ev("01:00"), b_event = engine_test::Ev("07:00");
  NodeRecord a_record, b_record;
  int b_failure = 0;
  bool b_saved = false;
  env.files->BeforeReplace([&](const std::string&) {
    env.files->BeforeReplace(nullptr);
    try {
      b_saved = SaveNodeSetup(b, 1, true, DosDir(7), b_event, b_record) == SaveOutcome::kSaved;
    } catch (const Failure& f) {
      b_failure = f.number;
    }
  });
  EXPECT_EQ(SaveNodeSetup(ctx, 1, true, DosDir(1), a_event, a_record), SaveOutcome::kSaved);
  env.files->BeforeReplace(nullptr);
  EXPECT_FALSE(b_saved) << "a save said done that A's write then undid";
  EXPECT_EQ(b_failure, kPermissionDenied) << "B waited for the lock and gave up, for a retry";
  // B's retry: node 1 is there now, so nothing is written and B is given A's node.
  EXPECT_EQ(SaveNodeSetup(b, 1, true, DosDir(7), b_event, b_record), SaveOutcome::kChanged);
  EXPECT_EQ(b_record.Path(), DosDir(1));
  ASSERT_EQ(Records(), 1);
  const NodeRecord now = ReadNode(ctx, 1);
  EXPECT_EQ(now.Path(), DosDir(1));
  EXPECT_EQ(now.event_time, "01:00");
  EXPECT_EQ(now.node_count, 1);
  EXPECT_EQ(Schedule(1)[1], "01:00");
  EXPECT_FALSE(env.dir.Exists(Dir(7) + "/CRONELLA.DAT"));
  // Node 2 is B's to add.
  EXPECT_EQ(SaveNodeSetup(b, 2, true, DosDir(7), b_event, b_record), SaveOutcome::kSaved);
  EXPECT_EQ(ReadNode(ctx, 1).node_count, 2);
  EXPECT_EQ(ReadNode(ctx, 2).Path(), DosDir(7));
}

}  // namespace
}  // namespace cronella
