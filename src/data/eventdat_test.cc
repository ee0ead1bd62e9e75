/*
 * Tests the julian dates, the layout check, the date matching, the arming plans, the run list and
 * the in-place writes. Most file images come from the Build helper, and the expected positions
 * from RecordAt, FlagsAt and CellAt, so that EventDat's own offsets are not tested against
 * themselves. The plan tests run in memory: Applied plays the part of the file and SameBut proves
 * that nothing outside the named ranges moved. Only the last test writes a real file.
 */
#include "data/eventdat.h"

#include <gtest/gtest.h>

#include <set>

#include "data/test_eventdat.h"
#include "support/dattime.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using eventdat_test::Build;
using eventdat_test::CellAt;
using eventdat_test::FlagsAt;
using eventdat_test::RecordAt;
using eventdat_test::SysopRecords;

// Worked by hand from the formula: 1900-01-01 is day 1; 2000 is a leap year; 06-05-2079 is the
// last day 16 bits hold.
TEST(PcbJulian, DatesWorkedByHand) {
  // Years 0 and 99 test the two-digit rule from both sides: 0 means 2000 and 99 means 1999. The
  // dates around 02-29-2000 and the turn of that year catch an error of one day in the leap
  // correction.
  const struct {
    int month, day, year;
    uint16_t julian;
  } cases[] = {{1, 1, 1900, 1},      {1, 1, 2000, 36525},  {2, 29, 2000, 36584},
               {3, 1, 2000, 36585},  {12, 31, 1999, 36524}, {1, 1, 0, 36525},
               {6, 5, 2079, 65535}, {3, 1, 99, 36219}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "-" + std::to_string(c.day) + "-" +
                 std::to_string(c.year));
    EXPECT_EQ(PcbJulian(c.month, c.day, c.year), c.julian);
  }
}

// Against the astronomical day number: one day apart for one day apart, every day of the
// years a two-digit year stands for, and the weekday the same.
TEST(PcbJulian, StepsOneDayAtATimeWithTheWeekday) {
  CivilDate d{1, 1, 1979};
  // The two day counts start at different dates, so only their difference can be compared; it has
  // to stay the same for the whole loop.
  const int32_t offset = Date2Julian("01-01-1979") - PcbJulian(1, 1, 1979);
  // The year ends the loop. The bound on i, more than the 100 years need, is there so that a Next
  // that stopped advancing would fail the test instead of hanging it.
  for (int i = 0; i < 101 * 366 && d.year <= 2078; ++i, d = d.Next()) {
    // Takes "MM-DD-" from the record text and adds the year in full, because Date2Julian is given
    // four-digit years here.
    const std::string text = d.RecordText().substr(0, 6) + std::to_string(d.year);
    ASSERT_EQ(Date2Julian(text) - d.Julian(), offset) << text;
    // The modulo makes 0 and 7 the same weekday, as PcbWeekday counts Sunday as 0.
    ASSERT_EQ(PcbWeekday(d.Julian()), WeekdayNumber(text) % 7) << text;
  }
  // Shows that the loop ended by reaching the year and not by running out of steps.
  EXPECT_EQ(d.year, 2079);
}

TEST(EventDat, NodeCountFollowsFromTheLength) {
  // 8 and 9 records lie on either side of a flag byte boundary, with 1 and 2 flag bytes; 1 and 64
  // are the ends of the allowed range.
  for (int records : {64, 8, 9, 1}) {
    for (int nodes : {1, 4, 10, 256}) {
      SCOPED_TRACE(std::to_string(records) + " records, " + std::to_string(nodes) + " nodes");
      std::string why;
      const auto dat = EventDat::Parse(Build(records, nodes, {}), &why);
      ASSERT_TRUE(dat) << why;
      EXPECT_EQ(dat->records(), records);
      EXPECT_EQ(dat->nodes(), nodes);
      // The last cell of the last record depends on the flag bytes, the record area and the node
      // count together, so an error in one of them shows here.
      EXPECT_EQ(dat->CellOffset(records - 1, nodes), CellAt(records, nodes, records - 1, nodes));
    }
  }
}

TEST(EventDat, DamagedLengthsAreRefusedNamingTheLayout) {
  // 64 records and 4 nodes make 2122 + 4 * 128 = 2634 bytes. One byte less leaves 511, which is 3
  // * 128 + 127, hence the "leave 127 over" below.
  const std::string good = Build(64, 4, SysopRecords());
  std::string zero = good, many = good;
  zero[0] = zero[1] = 0;
  // Only the low byte of the count changes, from 64 to 65, one above kEventDatMaxRecords.
  many[0] = 65;
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {{"one byte over", good + "x", "leave 1 over"},
               {"one byte short", good.substr(0, good.size() - 1), "leave 127 over"},
               {"records only", good.substr(0, 2 + 8 + 64 * 33), "has only 2122 bytes"},
               {"no header", "", "hold no record count"},
               {"no records", zero, "says 0 records"},
               {"65 records", many, "says 65 records"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(EventDat::Parse(c.bytes, &why));
    // The wording is checked as well as the refusal, so that each case is known to fail at its
    // intended check.
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

TEST(EventDat, DateFieldMatching) {
  const CivilDate d{3, 16, 2026};
  const struct {
    const char* field;
    bool matches;
  } cases[] = {{"03-16-26", true},  {"03-17-26", false}, {"00-16-00", true},
               {"XX-16-xx", true},  {"03-  -26", true},  {"        ", true},
               {"00-00-00", true},  {"04-00-00", false}, {"03-16-27", false},
               {"3-16-26 ", false}};
  // "3-16-26 " fails because its first part is "3-", which is neither a wildcard nor two digits.
  // "03-  -26" passes because a blank day is a wildcard.
  for (const auto& c : cases) EXPECT_EQ(DateMatches(c.field, d), c.matches) << c.field;
  // A record field that was never filled in holds NULs, which must match like blanks.
  EXPECT_TRUE(DateMatches(std::string(8, '\0'), d));
}

// The bytes after the plan's writes, applied as the file would take them.
std::string Applied(std::string bytes, const std::vector<EventDatWrite>& writes) {
  for (const EventDatWrite& w : writes) {
    if (!w.bytes.empty()) {
      bytes.replace(w.offset, w.bytes.size(), w.bytes);
    } else {
      // The same rule as in ApplyEventDatWrites, set first and then clear. The two have to stay
      // alike, since the last test compares their results.
      bytes[w.offset] =
          static_cast<char>((static_cast<uint8_t>(bytes[w.offset]) | w.set_bits) & ~w.clear_bits);
    }
  }
  return bytes;
}

// Every byte outside the given ranges is as it was.
void SameBut(const std::string& before, const std::string& after,
             const std::vector<std::pair<size_t, size_t>>& ranges) {
  // An ASSERT leaves only this helper, not the test that called it. Here it keeps the loop from
  // reading past the end of the shorter string.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    bool inside = false;
    // Each range is an offset and a size, so its end is exclusive.
    for (const auto& [at, n] : ranges) inside |= i >= at && i < at + n;
    if (!inside) {
      ASSERT_EQ(before[i], after[i]) << "byte " << i;
    }
  }
}

// 03-16-26 is a Monday and bit 1 of days is Monday. Node and batch are left out, because PlanArm
// fills them in.
EventRecord Ours() {
  EventRecord r;
  r.mode = 'E';
  r.days = 1 << 1;
  r.begin = "04:00";
  r.end = "05:00";
  r.date = "03-16-26";
  return r;
}

TEST(EventDatPlan, ArmTakesTheLastFreeRecordAndKeepsTheSysopsBytes) {
  for (int nodes : {1, 4, 10}) {
    SCOPED_TRACE(std::to_string(nodes) + " nodes");
    // A file for one node has cells for node 1 only, and PlanArm would refuse node 3 there.
    const int node = nodes == 1 ? 1 : 3;
    const std::string before = Build(64, nodes, SysopRecords());
    const EventDat dat = *EventDat::Parse(before, nullptr);
    const EventDatPlan plan = PlanArm(dat, node, Ours());
    ASSERT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.record, 63);
    const std::string after = Applied(before, plan.writes);
    // Lists the only three places arming may touch: the 33-byte record, the flag byte of records
    // 56 to 63 and this node's 2-byte cell.
    SameBut(before, after,
            {{RecordAt(64, 63), 33}, {FlagsAt(63), 1}, {CellAt(64, nodes, 63, node), 2}});
    // The length is given because the OS/2 byte is a NUL, which would otherwise end the literal.
    std::string want("E\0", 2);
    // Spells out the stored bytes: the node's low and high byte, days 2 for Monday, begin, end and
    // date without separators between them, then an 8-character name with 2 NULs to fill its 10
    // bytes.
    want += std::string{static_cast<char>(node), '\0', '\x02'} + "04:0005:0003-16-26CRONL00" +
            std::to_string(node) + std::string(2, '\0');
    EXPECT_EQ(after.substr(RecordAt(64, 63), 33), want);
    // Record 63 is bit 63 % 8 = 7 of its byte, so 0x80; the full comparison also shows that its
    // seven neighbours are still inactive.
    EXPECT_EQ(static_cast<uint8_t>(after[FlagsAt(63)]), 0x80);
    EXPECT_EQ(after.substr(CellAt(64, nodes, 63, node), 2), std::string(2, '\0'));
    // The record is written before its cell is cleared and its bit set.
    ASSERT_EQ(plan.writes.size(), 3u);
    EXPECT_EQ(plan.writes[0].offset, RecordAt(64, 63));
    EXPECT_EQ(plan.writes[2].set_bits, 0x80);

    // Armed again with the same event: nothing to write. Another event: its record only.
    const EventDat armed = *EventDat::Parse(after, nullptr);
    // Arming must be repeatable without touching the file: the record matches, the cell is 0 and
    // the bit is set.
    EXPECT_TRUE(PlanArm(armed, node, Ours()).writes.empty());
    EventRecord later = Ours();
    later.begin = "06:00";
    const EventDatPlan again = PlanArm(armed, node, later);
    ASSERT_EQ(again.writes.size(), 1u);
    EXPECT_EQ(again.record, 63);
    // The plan writes the whole record again, but only the 5 characters of begin, at offset 5, may
    // come out different.
    SameBut(after, Applied(after, again.writes), {{RecordAt(64, 63) + 5, 5}});

    // Switched off: its active bit only.
    const EventDatPlan off = PlanSwitchOff(armed, node);
    EXPECT_EQ(off.record, 63);
    const std::string offed = Applied(after, off.writes);
    // The record text stays, which lets the node find its own record again when it is next armed.
    SameBut(after, offed, {{FlagsAt(63), 1}});
    EXPECT_EQ(offed[FlagsAt(63)], 0);
    // Switching off twice writes nothing, though the record is still recognised by its name.
    EXPECT_TRUE(PlanSwitchOff(*EventDat::Parse(offed, nullptr), node).writes.empty());
  }
}

TEST(EventDatPlan, ANodesSecondRecordIsSwitchedOff) {
  std::vector<eventdat_test::Rec> recs = SysopRecords();
  recs.push_back({10, true, 'E', 0x7F, "02:00", "03:00", "", "CRONL002"});
  // In lower case, to show that a node's own record is recognised whatever the case of its name.
  recs.push_back({20, true, 'E', 0x7F, "02:00", "03:00", "", "cronl002"});
  recs.push_back({30, true, 'E', 0x7F, "02:00", "03:00", "", "CRONL001"});
  const std::string before = Build(64, 4, recs);
  const EventDatPlan plan = PlanArm(*EventDat::Parse(before, nullptr), 2, Ours());
  // The first of the node's two records is kept and set; a free record is not used while it has
  // one of its own.
  EXPECT_EQ(plan.record, 10);
  const std::string after = Applied(before, plan.writes);
  // Record 20 is bit 20 % 8 = 4 of flag byte 20 / 8 = 2.
  EXPECT_EQ(after[FlagsAt(20)] & (1 << 4), 0);
  // Record 30 is bit 6 of flag byte 3.
  EXPECT_NE(after[FlagsAt(30)] & (1 << 6), 0);  // node 1's own stays
  SameBut(before, after,
          {{RecordAt(64, 10), 33}, {FlagsAt(20), 1}, {CellAt(64, 4, 10, 2), 2}});
}

TEST(EventDatPlan, RefusesWhenNoRecordIsFreeOrTheNodeHasNoCells) {
  std::vector<eventdat_test::Rec> recs;
  // Each record has a name, but the odd ones are inactive. The refusal thus also shows that an
  // inactive record with a name is not free. Records 0 to 2 belong to nodes 2 to 4, which leaves
  // 61 for the sysop.
  for (int r = 0; r < 64; ++r)
    recs.push_back({r, r % 2 == 0, 'E', 0x7F, "01:00", "02:00", "",
                    r < 3 ? "CRONL00" + std::to_string(r + 2) : "SYS" + std::to_string(r)});
  const EventDat full = *EventDat::Parse(Build(64, 8, recs), nullptr);
  const EventDatPlan plan = PlanArm(full, 1, Ours());
  EXPECT_TRUE(plan.writes.empty());
  EXPECT_EQ(plan.refusal,
            "has no free record: all 64 are taken (61 of the sysop's, 3 of Cronella's for other "
            "nodes)");
  // Node 2 has a record of its own there.
  EXPECT_EQ(PlanArm(full, 2, Ours()).refusal, "");

  const EventDat four = *EventDat::Parse(Build(64, 4, SysopRecords()), nullptr);
  // The file has cells for 4 nodes, so node 5 is the first that does not fit.
  EXPECT_EQ(PlanArm(four, 5, Ours()).refusal, "has last-date cells for 4 nodes, none for node 5");
  // Node 1000 is above the three-digit limit and is refused before the cells are looked at.
  EXPECT_NE(PlanArm(four, 1000, Ours()).refusal, "");
}

TEST(EventDatRuns, TheRecordsANodeWillRun) {
  // Monday 03-16-2026 at 01:30; node 2.
  const CivilDate monday{3, 16, 2026};
  std::vector<eventdat_test::Rec> recs = SysopRecords();
  recs.push_back({4, true, 'E', 0x7F, "03:00", "04:00", "", "ONLYTWO"});   // ONLYTWO.002 only
  recs.push_back({5, true, 'E', 0x7F, "03:00", "04:00", "", "ONLYONE"});   // ONLYONE.001 only
  recs.push_back({6, true, 'S', 0x7F, "01:00", "02:00", "", "OPENNOW"});   // window open
  recs.push_back({7, true, 'E', 0x7F, "01:00", "02:00", "", "RANTODAY"});  // cell: today
  recs.push_back({8, true, 'E', 0x7F, "09:00", "10:00", "", "OS2ONLY", 1});
  recs.push_back({9, true, 'E', 0x7F, "09:00", "10:00", "", "NOBATCH"});
  recs.push_back({10, true, 'E', 0x7F, "09:00", "10:00", "03-17-26", "TUESDAY"});
  std::string bytes = Build(64, 4, recs);
  const uint16_t today = monday.Julian();
  // Puts today's date into node 2's cell of record 7, low byte first, so RANTODAY has run today
  // and may appear only for tomorrow.
  bytes[CellAt(64, 4, 7, 2)] = static_cast<char>(today & 0xFF);
  bytes[CellAt(64, 4, 7, 2) + 1] = static_cast<char>(today >> 8);
  const EventDat dat = *EventDat::Parse(bytes, nullptr);
  const std::set<std::string> files = {"NIGHTLY",  "WEEKEND",   "NETMAIL", "ONLYTWO.002",
                                       "ONLYONE.001", "OPENNOW", "RANTODAY", "OS2ONLY",
                                       "TUESDAY"};
  // Finds batch files the way node 2 does. With an empty directory the paths are bare names, so
  // ONLYTWO is found as ONLYTWO.002 and ONLYONE, which has only a .001 file, is not found.
  auto found = [&](const std::string& name) {
    return !EventBatchFor("", name, 2, [&](const std::string& p) { return files.count(p) > 0; })
                .empty();
  };
  std::vector<std::string> got;
  // 90 is 01:30, and a span of 1 day takes in Monday and Tuesday.
  for (const EventRun& run : EventDatRuns(dat, 2, monday, 90, 1, found))
    got.push_back(std::to_string(run.day) + " " + EventClockText(run.at) + " " + run.batch +
                  (run.open_now ? " open" : ""));
  // NIGHTLY's 01:00-02:00 today has begun: it is open now too (its cell holds no date).
  const std::vector<std::string> want = {"0 01:30 NIGHTLY open", "0 01:30 OPENNOW open",
                                         "0 03:00 ONLYTWO",      "1 01:00 NIGHTLY",
                                         "1 01:00 OPENNOW",      "1 01:00 RANTODAY",
                                         "1 03:00 ONLYTWO",      "1 09:00 TUESDAY"};
  // Order counts too: NIGHTLY and OPENNOW share day and minute and keep the order of their
  // records. TUESDAY shows up on day 1 only, through its date field, and OS2ONLY is missing
  // although its file exists.
  EXPECT_EQ(got, want);
}

TEST(EventDatBatch, TheNodesOwnFileBeforeTheBareName) {
  const std::set<std::string> files = {"C:\\PCB\\EV\\NIGHT.003", "C:\\PCB\\EV\\NIGHT"};
  auto exists = [&](const std::string& p) { return files.count(p) > 0; };
  EXPECT_EQ(EventBatchFor("C:\\PCB\\EV", "NIGHT", 3, exists), "C:\\PCB\\EV\\NIGHT.003");
  // The directory ends in a backslash here and must not get a second one. Node 4 has no file of
  // its own, so it gets the bare name.
  EXPECT_EQ(EventBatchFor("C:\\PCB\\EV\\", "NIGHT", 4, exists), "C:\\PCB\\EV\\NIGHT");
  EXPECT_EQ(EventBatchFor("C:\\PCB\\EV", "OTHER", 3, exists), "");
  EXPECT_EQ(EventBatchPath("C:\\PCB\\EV", OurBatchName(12), 12), "C:\\PCB\\EV\\CRONL012.012");
}

TEST(EventDatFiles, Line230MakesA15Node) {
  // 232 elements make 231 the highest index, just enough for both lines.
  std::vector<std::string> lines(232);
  EXPECT_FALSE(Pcb15FilesOf(lines));
  EXPECT_FALSE(Pcb15FilesOf(std::vector<std::string>(200, "x")));
  lines[230] = "   ";
  EXPECT_FALSE(Pcb15FilesOf(lines));
  lines[230] = " C:\\PCB\\EVENT.DAT ";
  lines[231] = "C:\\PCB\\EVENTS  ";
  const auto where = Pcb15FilesOf(lines);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->event_dat, "C:\\PCB\\EVENT.DAT");
  EXPECT_EQ(where->batch_dir, "C:\\PCB\\EVENTS");
}

// The look at a PCBoard.dat's text finds what the look at all its lines finds.
TEST(EventDatFiles, TheTextTellsAsItsLines) {
  auto lines = [](int count, const std::string& end) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i == 230 ? " C:\\EV.DAT " : "v" + std::to_string(i)) + end;
    return text;
  };
  const std::string cases[] = {lines(198, "\r\n"), lines(229, "\r\n"),  lines(230, "\r\n"),
                               lines(231, "\r\n"), lines(240, "\n"),     lines(231, "\r\n") + "\x1a",
                               lines(230, "\r\n") + "BATCH", lines(230, "\r\n") + "\x1a\x1a",
                               "",                   lines(235, "\r")};
  for (const std::string& text : cases) {
    const std::optional<Pcb15Files> all = Pcb15FilesOf(NumberedLines(text));
    const std::optional<Pcb15Files> in = Pcb15FilesIn(text);
    // Both must agree on whether it is a 15.x node before their contents can be compared.
    ASSERT_EQ(in.has_value(), all.has_value()) << text.size();
    if (all) {
      EXPECT_EQ(in->event_dat, all->event_dat);
      EXPECT_EQ(in->batch_dir, all->batch_dir);
    }
  }
  EXPECT_EQ(Pcb15FilesIn(lines(230, "\r\n") + "BATCH")->batch_dir, "BATCH");
}

// The writes go to their offsets of the file, and a file whose length changed since it was read
// is not written at all.
TEST(EventDatWrites, InPlaceAndNeverOnAnotherLength) {
  testing::TestEnv env;
  const std::string before = Build(64, 4, SysopRecords());
  env.dir.Write("EVENT.DAT", before);
  const EventDat dat = *EventDat::Parse(before, nullptr);
  const EventDatPlan plan = PlanArm(dat, 2, Ours());
  ApplyEventDatWrites(*env.ctx, "C:\\EVENT.DAT", dat.length(), plan.writes);
  // Comparing with Applied shows that the file got the planned writes and nothing else.
  EXPECT_EQ(env.dir.Read("EVENT.DAT"), Applied(before, plan.writes));

  // Two extra bytes stand for a file rewritten since it was parsed; the old plan's offsets are
  // still within it, so only the length check can stop the write.
  env.dir.Write("EVENT.DAT", before + "xx");
  EXPECT_EQ(testing::FailureOf([&] {
              ApplyEventDatWrites(*env.ctx, "C:\\EVENT.DAT", dat.length(), plan.writes);
            }),
            kBadRecordNumber);
  // The refusal must come before the first write, so the file is still exactly as the test left
  // it.
  EXPECT_EQ(env.dir.Read("EVENT.DAT"), before + "xx");
}

}  // namespace
}  // namespace cronella
