/*
 * Checks the preview by running the real reset beside it. The fixture sets up five nodes and a
 * monthly event on a Sunday evening; the main test asks for a node's occurrences, then runs the
 * reset in the minute of each one's predecessor and compares what got armed with what was listed.
 * The order matters there, since a reset moves the clock and rewrites the node's files. The
 * remaining tests give PreviewNode, Compare and the Minute functions fixed values and need no
 * install.
 */
#include "engine/preview.h"

#include <gtest/gtest.h>

#include "engine/reset.h"
#include "engine/select.h"
#include "engine/test_install.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {
namespace {

using engine_test::Ev;

// 03-20-1994 is a Sunday; the monthly event is for node 2 on the 21st, a Monday.
const char kSunday[] = "03-20-1994";
// From Sunday 20:00 the window ends on Tuesday 20:00, so it holds the whole of Monday the 21st,
// the monthly event's day, and the Tuesday morning after it, when the regular 04:00 event must be
// back.
constexpr int kWindowHours = 48;

class PreviewAgainstReset : public engine_test::Install {
 protected:
  PreviewAgainstReset() : Install(kSunday, "20:00:00") {
    // Events at 00:00 and 23:59, one on Sundays only, weekdays only.
    AddNode(1, {Ev("12:00", "XXXXX  "), Ev("23:59"), Ev("00:00"), Ev("06:30", "      X")});
    // 04:00 every day, replaced by the monthly event on the 21st when the reset after 01:00
    // chooses it; 05:15 on Mondays.
    AddNode(2, {Ev("04:00", "XXXXXXX", "c:\\pcb\\event2.bat"), Ev("05:15", "X      "),
                Ev("01:00")});
    // Mondays only: found by Sunday's tomorrow pass; after Monday's last event nothing is left.
    AddNode(3, {Ev("23:59", "X      "), Ev("01:00", "X      ")});
    // One event a day: a reset in its own minute switches the node off.
    AddNode(4, {Ev("23:59")});
    // Wednesdays only: nothing within 24 hours of Sunday evening.
    AddNode(5, {Ev("09:00", "  X    ")});
    env.dir.Write("CRON/CRONELLA.MTH",
                  JoinLines({"2", "21", "04:30", "07", "n", "y", "20", "c:\\pcb\\monthly.bat"}));
  }

  // PreviewNode needs sorted entries, so the schedule is read and sorted here first. The start
  // minute is fixed and does not follow the clock that ResetAt moves.
  NodePreview Preview(int n) {
    std::vector<EventEntry> entries = ReadScheduleEntries(ctx, DosDir(n) + "\\Cronella.dat");
    SortSchedule(entries);
    return PreviewNode(entries, ReadMonthly(ctx), n, MinuteOf(kSunday, "20:00"),
                       kWindowHours * 60);
  }

  // /N at a minute, some seconds into it, as a batch file at the end of an event runs it.
  ArmedEvent ResetAt(int n, const Minute& at) {
    env.clock.Set(DateTextOf(at), TimeTextOf(at) + ":17");
    ResetNode(ctx, std::to_string(n), true, false);
    BoardLines lines = Board(n);
    lines.insert(lines.begin(), "");  // line numbers count from 1
    return ArmedFrom(lines, Record(n));
  }
};

TEST_F(PreviewAgainstReset, EachOccurrenceIsWhatNArmsInThePreviousOnesMinute) {
  // Each flag records that the walk met one hard case. The check at the end fails if a change to
  // the schedules above stops producing one, which would otherwise go unnoticed.
  bool monthly = false, midnight = false, last_minute = false, into_monday = false;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    const NodePreview p = Preview(n);
    Minute at = MinuteOf(kSunday, "20:00");
    for (const Occurrence& o : p.next) {
      SCOPED_TRACE("reset at " + IsoMinute(at) + ", listed " + IsoMinute(o.at));
      const ArmedEvent armed = ResetAt(n, at);
      ASSERT_TRUE(armed.on);
      EXPECT_EQ(armed.time, TimeTextOf(o.at));
      EXPECT_EQ(armed.batch, Trim(o.event.batch_file));
      // With 0 event minutes nothing can count as being in an event, so a mismatch cannot hide
      // behind kInEvent.
      EXPECT_EQ(Compare(armed, o.event, at, 0), Agreement::kAgrees);
      // The listed day is the first one after the reset whose clock shows the armed time.
      EXPECT_GT(o.at.Total(), at.Total());
      // An armed time holds no date, so the listed day is right only if it is the first time the
      // clock shows that time after the reset, at most 24 hours on.
      EXPECT_LE(o.at.Total() - at.Total(), 1440);
      monthly = monthly || o.monthly;
      midnight = midnight || o.at.minute == 0;
      last_minute = last_minute || o.at.minute == 23 * 60 + 59;
      into_monday = into_monday || (WeekdayNumber(DateTextOf(at)) == 7 &&
                                    WeekdayNumber(DateTextOf(o.at)) == 1);
      at = o.at;
    }
    // After the last occurrence /N finds nothing, or arms something past the window.
    const ArmedEvent after = ResetAt(n, at);
    if (p.stop == NodePreview::kSwitchedOff) {
      EXPECT_FALSE(after.on);
      EXPECT_EQ(Compare(after, std::nullopt, at, 0), Agreement::kAgrees);
    } else {
      ASSERT_TRUE(after.on);
      const Minute end = AddMinutes(MinuteOf(kSunday, "20:00"), kWindowHours * 60);
      // The bracket is the wait from `at` to the armed time, 1 to 1440 minutes, an equal clock
      // time counting as a full day. Node 1 ends at Tuesday 12:00 (720) with 23:59 (1439) armed:
      // (1439 - 720 + 1439) % 1440 + 1 = 719 minutes, which is Tuesday 23:59 and past the window's
      // end at 20:00.
      EXPECT_GE(at.Total() + ((*ClockMinute(after.time) - at.minute + 1439) % 1440) + 1,
                end.Total());
    }
  }
  EXPECT_TRUE(monthly && midnight && last_minute && into_monday);
}

TEST_F(PreviewAgainstReset, MonthlyEventTakesTheHourOfTheRegularOneOnItsDayOnly) {
  const NodePreview p = Preview(2);
  std::vector<std::string> seen;
  for (const Occurrence& o : p.next)
    seen.push_back(IsoMinute(o.at) + " " + Trim(o.event.batch_file) + (o.monthly ? " M" : ""));
  // After Monday 01:00 the regular choice would be 04:00, and the monthly 04:30 stands in its
  // place. So 04:00 is missing on Monday and back on Tuesday, while 05:15 runs on Mondays only.
  const std::vector<std::string> want = {
      "1994-03-21T01:00 C:\\PCB\\EVENT1.BAT", "1994-03-21T04:30 C:\\PCB\\MONTHLY.BAT M",
      "1994-03-21T05:15 C:\\PCB\\EVENT1.BAT", "1994-03-22T01:00 C:\\PCB\\EVENT1.BAT",
      "1994-03-22T04:00 C:\\PCB\\EVENT2.BAT"};
  EXPECT_EQ(seen, want);
  ASSERT_GE(p.next.size(), 2u);
  EXPECT_EQ(Trim(p.next[1].event.suspend_minutes), "07");
  EXPECT_EQ(Trim(p.next[1].event.no_upload_flag), "Y");
}

TEST_F(PreviewAgainstReset, StopsWhereTheResetSwitchesTheNodeOff) {
  const NodePreview four = Preview(4);
  ASSERT_EQ(four.next.size(), 1u);
  EXPECT_EQ(four.stop, NodePreview::kSwitchedOff);
  EXPECT_EQ(IsoMinute(four.stopped_at), "1994-03-20T23:59");
  const NodePreview five = Preview(5);
  EXPECT_TRUE(five.next.empty());
  // Wednesday 09:00 is 61 hours ahead, so the very first selection finds nothing and there is no
  // occurrence to step from.
  EXPECT_FALSE(five.armed_now);
  EXPECT_EQ(five.stop, NodePreview::kSwitchedOff);
}

// The engine skips a time PCBoard cannot run; so does the preview, which is its selection.
TEST(PreviewNode, ATimeNoClockShowsIsSkippedAsTheResetSkipsIt) {
  const std::vector<EventEntry> entries = {Ev("25:00"), Ev("ab:cd"), Ev("04:00")};
  const NodePreview p = PreviewNode(entries, std::nullopt, 1, MinuteOf("03-15-1994", "03:10"),
                                    24 * 60);
  ASSERT_TRUE(p.armed_now);
  EXPECT_EQ(Trim(p.armed_now->event_time), "04:00");
  ASSERT_EQ(p.next.size(), 1u);
  EXPECT_EQ(p.stop, NodePreview::kSwitchedOff);
}

TEST(PreviewNode, AWeekOfADailyEventPairStaysInTimeOrder) {
  const std::vector<EventEntry> entries = {Ev("02:00"), Ev("14:00")};
  const NodePreview p = PreviewNode(entries, std::nullopt, 1, MinuteOf("03-15-1994", "03:10"),
                                    168 * 60);
  // Seven days of two events: the first is 14:00 on the 15th, the fourteenth 02:00 on the 22nd, 70
  // minutes before the window closes at 03:10.
  ASSERT_EQ(p.next.size(), 14u);
  for (size_t i = 1; i < p.next.size(); ++i) EXPECT_EQ(p.next[i].at.Total() - p.next[i - 1].at.Total(), 720);
  EXPECT_EQ(p.stop, NodePreview::kWindowEnd);
}

TEST(Compare, ArmedEventAgainstTheSchedule) {
  NodeRecord want;
  RecordEntry(want, Ev("04:00", "XXXXXXX", "c:\\pcb\\event1.bat"));  // 05 y n 10
  const Minute now = MinuteOf("03-15-1994", "03:10");
  const ArmedEvent same{true, "04:00", "05", "0", "-1", "C:\\PCB\\EVENT1.BAT", "", true};
  struct Case {
    const char* name;
    ArmedEvent armed;
    bool expected_on;
    int event_minutes;
    Agreement result;
  };
  auto with = [&](auto change) {
    ArmedEvent a = same;
    change(a);
    return a;
  };
  // At 03:10 an armed 02:11 is 59 minutes old and within the limit of 60, while 02:10 is exactly
  // 60 and outside it. 23:50 is counted across midnight as 200 minutes, under the 240 given there.
  // A limit of 0 leaves no minute that counts as in the event, not even the armed one.
  const Case cases[] = {
      {"as armed", same, true, 60, Agreement::kAgrees},
      {"numbers as PCBoard writes them", with([](ArmedEvent& a) { a.suspend = "5"; }), true, 60,
       Agreement::kAgrees},
      {"other time", with([](ArmedEvent& a) { a.time = "04:05"; }), true, 60,
       Agreement::kDiffers},
      {"other batch", with([](ArmedEvent& a) { a.batch = "C:\\PCB\\EVENT2.BAT"; }), true, 60,
       Agreement::kDiffers},
      {"other slide", with([](ArmedEvent& a) { a.slide = "0"; }), true, 60, Agreement::kDiffers},
      {"off, schedule has one", with([](ArmedEvent& a) { a.on = false; }), true, 60,
       Agreement::kDiffers},
      {"off, schedule has none", with([](ArmedEvent& a) { a.on = false; }), false, 60,
       Agreement::kAgrees},
      {"on, schedule has none", same, false, 60, Agreement::kDiffers},
      {"fired this minute", with([](ArmedEvent& a) { a.time = "03:10"; }), true, 60,
       Agreement::kInEvent},
      {"fired 59 minutes ago", with([](ArmedEvent& a) { a.time = "02:11"; }), true, 60,
       Agreement::kInEvent},
      {"fired an hour ago", with([](ArmedEvent& a) { a.time = "02:10"; }), true, 60,
       Agreement::kDiffers},
      {"fired before midnight", with([](ArmedEvent& a) { a.time = "23:50"; }), true, 240,
       Agreement::kInEvent},
      {"in-event hour set to 0", with([](ArmedEvent& a) { a.time = "03:10"; }), true, 0,
       Agreement::kDiffers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compare(c.armed, c.expected_on ? std::optional<NodeRecord>(want) : std::nullopt,
                      now, c.event_minutes),
              c.result);
  }
}

TEST(Minute, IsoTextAndDayArithmetic) {
  const Minute m = MinuteOf("12-31-1999", "23:59:30");
  EXPECT_EQ(IsoMinute(m), "1999-12-31T23:59");
  EXPECT_EQ(IsoMinute(AddMinutes(m, 1)), "2000-01-01T00:00");
  EXPECT_EQ(DateTextOf(AddMinutes(m, 1)), "01-01-2000");
  // Midnight is the value 0, which an optional keeps apart from no value; the texts refused below
  // give no value at all.
  EXPECT_EQ(ClockMinute("00:00"), 0);
  EXPECT_EQ(ClockMinute("23:59"), 1439);
  for (const char* bad : {"24:00", "12:60", "1:00", "ab:cd", "12:00 "}) EXPECT_FALSE(ClockMinute(bad));
}

}  // namespace
}  // namespace cronella
