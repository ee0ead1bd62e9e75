#include "engine/arm15.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/eventdat.h"
#include "data/test_eventdat.h"
#include "engine/nodestate.h"
#include "engine/reset.h"
#include "engine/test_install.h"
#include "support/text.h"

namespace cronella {
namespace {

using engine_test::BoardLinesText;
using engine_test::Ev;
using eventdat_test::Build;
using eventdat_test::CellAt;
using eventdat_test::Rec;
using eventdat_test::SysopRecords;

constexpr int kNodes = 4;  // the PCBoard build's node count: EVENT.DAT's last-date cells

// 15.x nodes (PCBoard.dat of 348 lines naming C:\PCB\EVENT.DAT on line 230) on Tuesday
// 03-15-1994 at 03:10, EVENT.DAT with the sysop's records in slots 0-3.
class Pcb15Reset : public engine_test::Install {
 protected:
  void Add15(int n, const std::vector<EventEntry>& events) {
    AddNode(n, events);
    std::vector<std::string> lines = eventdat_test::Pcb15Board(BoardLinesText(198));
    lines[113] = "07";
    env.dir.Write(Dir(n) + "/PCBOARD.DAT", JoinLines(lines));
    env.dir.MakeDir("PCB/EVENTS");
  }
  void WriteEventDat(const std::string& bytes) {
    env.dir.Write("PCB/EVENT.DAT", bytes);
    before_ = bytes;
  }
  // What EVENT.DAT must hold: the file as written, with node n's record in `slot`.
  std::string WithOurs(const std::string& bytes, int n, int slot, const Rec& ours) {
    return eventdat_test::WithOurs(bytes, 64, kNodes, n, slot, ours);
  }
  std::string EventDat() const { return Read("PCB/EVENT.DAT"); }
  std::string before_;
};

// 04:00 every day, sliding ("y"): today, Tuesday (bit 2), until the end of the day.
const Rec kSlide04 = {0, true, 'S', 0x04, "04:00", "23:59", "03-15-94", "CRONL001"};

TEST_F(Pcb15Reset, ArmsOurRecordAndLeavesEverythingElseByteForByte) {
  Add15(1, {Ev("04:00")});
  WriteEventDat(Build(64, kNodes, SysopRecords()));
  const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
  env.dir.Write("PCB/NODE1/EVENT.BAT", "PCBoard's own, running");

  ASSERT_TRUE(ResetNode(ctx, "1", true, false));

  EXPECT_EQ(EventDat(), WithOurs(before_, 1, 63, kSlide04));
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), board);  // line 112 and 113-116, 172 included
  EXPECT_EQ(Read("PCB/EVENTS/CRONL001.001"),
            EventSysText(Record(1), {ctx.dos, true, true, "BOARD"}));
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/EVENT.SYS"));
  EXPECT_EQ(Read("PCB/NODE1/EVENT.BAT"), "PCBoard's own, running");
  EXPECT_NE(Log(1).find("Working on Node 1 at 03:10 on 03-15-94 (PCBoard 15.x, events in "
                        "C:\\PCB\\EVENT.DAT)"),
            std::string::npos);
  EXPECT_NE(Log(1).find("Set Event ON in C:\\PCB\\EVENT.DAT record 64 for Node 1: "
                        "04:00-23:59 on 03-15-94, sliding"),
            std::string::npos);
  EXPECT_NE(Log(1).find("Node Updated Successfully"), std::string::npos);

  // The next reset after the event (at 03:10 still) finds the same: nothing to write.
  ASSERT_TRUE(ResetNode(ctx, "1", true, false));
  EXPECT_EQ(EventDat(), WithOurs(before_, 1, 63, kSlide04));
}

// /R and the console's save (a reset of all nodes with write-back): each 15.x node its own
// record, a 14.5 node beside them armed in its PCBoard.dat as before.
TEST_F(Pcb15Reset, AllNodesEachTheirOwnRecord) {
  for (bool write_back : {false, true}) {
    SCOPED_TRACE(write_back ? "console save" : "/R");
    Add15(1, {Ev("04:00")});
    AddNode(2, {Ev("05:00")});
    Add15(3, {EventEntry{"02:00", "XXXXXXX", "00", "n", "n", "00", "c:\\pcb\\ev3.bat"}});
    WriteEventDat(Build(64, kNodes, SysopRecords()));
    const std::string board3 = Read("PCB/NODE3/PCBOARD.DAT");

    const ResetRun run = ResetAllNodes(ctx, write_back);
    EXPECT_EQ(run.first_failed, 0);

    // Node 3: 02:00 is past, so tomorrow, Wednesday (bit 3), a fixed event with an hour.
    const Rec ours3 = {0, true, 'E', 0x08, "02:00", "03:00", "03-16-94", "CRONL003"};
    EXPECT_EQ(EventDat(), WithOurs(WithOurs(before_, 1, 63, kSlide04), 3, 62, ours3));
    EXPECT_EQ(Read("PCB/NODE3/PCBOARD.DAT"), board3);
    EXPECT_EQ(Board(2)[112], "05:00");
    EXPECT_TRUE(env.dir.Exists("PCB/NODE2/EVENT.SYS"));
    EXPECT_TRUE(env.dir.Exists("PCB/EVENTS/CRONL003.003"));
  }
}

// No event within 24 hours: our record's active bit goes, and nothing else: line 112, the
// master switch of the sysop's own events, stays on.
TEST_F(Pcb15Reset, TheSwitchOffClearsOurActiveBitOnly) {
  Add15(1, {Ev("04:00")});
  WriteEventDat(Build(64, kNodes, SysopRecords()));
  ASSERT_TRUE(ResetNode(ctx, "1", true, false));
  const std::string armed = EventDat();
  const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", FormatSchedule({Ev("04:00", "X      ")}));  // Monday

  ASSERT_TRUE(ResetNode(ctx, "1", true, false));

  std::string want = armed;
  want[eventdat_test::FlagsAt(63)] = 0;
  EXPECT_EQ(EventDat(), want);
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), board);
  EXPECT_EQ(RTrim(Record(1).batch_file), "None");
  EXPECT_EQ(Read("PCB/CALLER").size(), 4 * 64u);
  EXPECT_NE(Log(1).find("Set Event OFF in C:\\PCB\\EVENT.DAT record 64 for Node 1"),
            std::string::npos);
}

// A damaged EVENT.DAT, a full one, a node it has no cells for: the reset refuses, names the
// file and why, and writes nothing.
TEST_F(Pcb15Reset, RefusesWithoutWritingAnything) {
  std::vector<Rec> full;
  for (int r = 0; r < 64; ++r)
    full.push_back({r, true, 'E', 0x7F, "01:00", "02:00", "", "SYS" + std::to_string(r)});
  const struct {
    const char* name;
    int node;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"a byte over", 1, Build(64, kNodes, SysopRecords()) + "x", "is damaged: its header says 64"},
      {"full", 1, Build(64, kNodes, full), "has no free record: all 64 are taken (64 of the"},
      {"node 5 of 4", 5, Build(64, kNodes, {}), "has last-date cells for 4 nodes, none for node 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= c.node; ++n) Add15(n, {Ev("04:00")});
    WriteEventDat(c.bytes);
    const std::string board = Read(Dir(c.node) + "/PCBOARD.DAT");
    EXPECT_FALSE(ResetNode(ctx, std::to_string(c.node), true, false));
    EXPECT_EQ(EventDat(), c.bytes);
    EXPECT_EQ(Read(Dir(c.node) + "/PCBOARD.DAT"), board);
    EXPECT_FALSE(env.dir.Exists("PCB/EVENTS/CRONL00" + std::to_string(c.node) + ".00" +
                                std::to_string(c.node)));
    EXPECT_NE(Log(c.node).find("*** NOT Updated: C:\\PCB\\EVENT.DAT " + std::string(c.says)),
              std::string::npos)
        << Log(c.node);
    EXPECT_EQ(Log(c.node).find("Node Updated Successfully"), std::string::npos);
  }
}

TEST_F(Pcb15Reset, AMissingEventDatIsAFailureOnThatFile) {
  Add15(1, {Ev("04:00")});
  try {
    ResetNode(ctx, "1", true, false);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kFileNotFound);
    EXPECT_EQ(f.file, "C:\\PCB\\EVENT.DAT");
  }
  EXPECT_FALSE(env.dir.Exists("PCB/EVENTS/CRONL001.001"));
}

// An EVENT.DAT we may not write: the failure names it, and neither the batch file nor
// PCBoard.dat is written before it.
TEST_F(Pcb15Reset, AReadOnlyEventDatStopsTheArmingBeforeAnythingIsWritten) {
  Add15(1, {Ev("04:00")});
  WriteEventDat(Build(64, kNodes, SysopRecords()));
  ctx.node_wide = true;
  const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
  ASSERT_EQ(chmod(env.dir.Host("PCB/EVENT.DAT").c_str(), 0444), 0);
  try {
    ResetNode(ctx, "1", true, false);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kPermissionDenied);
    EXPECT_EQ(f.file, "C:\\PCB\\EVENT.DAT");
    EXPECT_FALSE(f.lasting.empty());
  }
  EXPECT_EQ(EventDat(), before_);
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), board);
  EXPECT_FALSE(env.dir.Exists("PCB/EVENTS/CRONL001.001"));
}

// NODEWIDE: lines 114, 115 and 172, which hold for all of a 15.x node's events, from ours.
TEST_F(Pcb15Reset, NodeWideLinesOnlyWhenAsked) {
  Add15(1, {Ev("04:00")});
  WriteEventDat(Build(64, kNodes, SysopRecords()));
  ctx.node_wide = true;
  std::vector<std::string> want = Board(1);
  ASSERT_TRUE(ResetNode(ctx, "1", true, false));
  want[113] = "05";
  want[114] = "0";
  want[171] = "10";
  EXPECT_EQ(Board(1), want);
  EXPECT_EQ(Board(1)[111], "-1");
  EXPECT_EQ(EventDat(), WithOurs(before_, 1, 63, kSlide04));
}

// The judgement that the re-arming run and the host commands share: our record, armed by a
// reset, is right; its bit cleared, or another day's date, is wrong and re-armed now.
TEST_F(Pcb15Reset, TheJudgementReadsOurRecord) {
  Add15(1, {Ev("04:00")});
  WriteEventDat(Build(64, kNodes, SysopRecords()));
  ASSERT_TRUE(ResetNode(ctx, "1", true, false));
  const std::string armed = EventDat();
  auto judge = [&] {
    return JudgeNode(ReadNodeFacts(ctx, Record(1), 1, ReadMonthlyFacts(ctx)),
                     ctx.clock.EpochSeconds());
  };
  NodeState s = judge();
  EXPECT_EQ(s.outcome, NodeOutcome::kArmed) << s.reason;
  std::string off = armed;
  off[eventdat_test::FlagsAt(63)] = 0;
  std::string tomorrow = armed;
  tomorrow[eventdat_test::RecordAt(64, 63) + 15 + 4] = '6';
  for (const std::string& wrong : {off, tomorrow}) {
    env.dir.Write("PCB/EVENT.DAT", wrong);
    s = judge();
    EXPECT_EQ(s.outcome, NodeOutcome::kRearm);
    EXPECT_TRUE(s.rearm_now);
  }
  // The sysop's line 112 at 0 switches all of the node's events off, which no reset of ours
  // changes: our record, as a reset arms it, is still right, not re-armed every run.
  env.dir.Write("PCB/EVENT.DAT", armed);
  const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
  std::vector<std::string> lines = SplitLines(board);
  lines[111] = "0";
  env.dir.Write("PCB/NODE1/PCBOARD.DAT", JoinLines(lines));
  s = judge();
  EXPECT_EQ(s.outcome, NodeOutcome::kArmed) << s.reason;
  env.dir.Write("PCB/NODE1/PCBOARD.DAT", board);
  env.dir.Write("PCB/EVENT.DAT", armed + "x");
  s = judge();
  EXPECT_EQ(s.outcome, NodeOutcome::kBroken);
  EXPECT_NE(s.reason.find("C:\\PCB\\EVENT.DAT is damaged"), std::string::npos) << s.reason;
}

TEST(EventRecordFor, DayDateAndWindow) {
  NodeRecord r;
  r.event_time = "23:30";
  r.slide_flag = "N";
  const CivilDate sunday{3, 15, 2026};
  auto rec = EventRecordFor(r, sunday, "22:00:00");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->mode, 'E');
  EXPECT_EQ(rec->days, 0x01);
  EXPECT_EQ(rec->end, "23:59");  // an hour, but never past midnight
  EXPECT_EQ(rec->date, "03-15-26");
  rec = EventRecordFor(r, sunday, "23:30:00");  // its own minute: tomorrow, as PCBoard fires it
  EXPECT_EQ(rec->date, "03-16-26");
  EXPECT_EQ(rec->days, 0x02);
  r.event_time = "4:00 ";
  EXPECT_FALSE(EventRecordFor(r, sunday, "22:00"));
}

}  // namespace
}  // namespace cronella
