/*
 * Checks the choice of the next arming and the judgement of a node against fixed instants, so the
 * results do not depend on the day the tests run. The clock-dependent tests share a fixture that
 * sets Berlin time; they build a schedule or a NodeFacts, hand an explicit now to PlanArming or
 * JudgeNode, and compare what comes back. Plans are flattened to a line of text by Describe, and
 * node facts start from ArmedFor and are then altered. The last tests need no clock: they feed
 * texts to TakeSchedule and read back what EventSysText writes.
 */
#include "engine/nodestate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/activate.h"
#include "engine/wallclock.h"
#include "support/text.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

// The clock changes of Europe/Berlin: 2026-03-29 02:00 CET becomes 03:00 CEST, 2026-10-25
// 03:00 CEST becomes 02:00 CET.
class Berlin : public ::testing::Test {
  // The zone lasts as long as the fixture object, which gtest builds anew for each test, so it is
  // in force before a test body computes its first instant.
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

// Seconds since the epoch of a Berlin time with its offset: "2026-10-25 02:30 +0200".
const auto At = testing::InstantAt;

// Seven X make the entry due on each weekday. The default batch file is the one ArmedFor calls in
// its EVENT.SYS, so the two agree unless a test changes one of them.
EventEntry Daily(const std::string& time, const std::string& batch = "C:\\PCB\\E.BAT") {
  return {time, "XXXXXXX", "00", "N", "N", "00", batch};
}

// The armed time comes from the record's text and the firing time from the instant turned back by
// WallAt, so a wrong instant shows even when the text is right.
std::string Describe(const ArmingPlan& p) {
  switch (p.kind) {
    case ArmingPlan::kArm: {
      const WallMinute w = WallAt(p.fires);
      return "arm " + RTrim(p.event.event_time) + " fires " + w.date + " " + HourMinute(w.minute) +
             (p.moved_from.empty() ? "" : " from " + p.moved_from);
    }
    case ArmingPlan::kHold: return "hold until " + std::to_string(p.until);
    default: return "off";
  }
}

TEST_F(Berlin, PlanArmingAcrossClockChanges) {
  struct Case {
    const char* name;
    std::vector<EventEntry> entries;
    int64_t now;
    std::string want;
  };
  // Both holds end when the repeated hour reaches the minute the reset was made in: a reset at
  // 02:31 +0200 waits until 02:31 +0100, 3600 seconds later. In the 02:50 case, ending the hold
  // just after the repeated 02:10 would be too early, as the clock has still to show 02:50 again.
  const int64_t cet_0231 = At(2026, 10, 25, 2, 31, 1);
  const int64_t cet_0250 = At(2026, 10, 25, 2, 50, 1);
  const std::vector<Case> cases = {
      {"a day without a change: as the texts compare", {Daily("04:00")},
       At(2026, 3, 15, 3, 10, 1), "arm 04:00 fires 03-15-2026 04:00"},
      {"spring: a skipped time runs at the first minute after the skip",
       {Daily("02:00"), Daily("04:00")}, At(2026, 3, 29, 0, 5, 1),
       "arm 03:00 fires 03-29-2026 03:00 from 02:00"},
      {"spring: after the skip, the next event", {Daily("02:00"), Daily("04:00")},
       At(2026, 3, 29, 3, 0, 2), "arm 04:00 fires 03-29-2026 04:00"},
      {"autumn: /N1:60 after 02:30 summer time holds until the repeated 02:30 has passed",
       {Daily("02:30")}, At(2026, 10, 25, 2, 31, 2), "hold until " + std::to_string(cet_0231)},
      {"autumn: once it has passed, tomorrow's 02:30", {Daily("02:30")}, cet_0231,
       "arm 02:30 fires 10-26-2026 02:30"},
      {"autumn: 02:10 after 02:50 summer time is held", {Daily("02:10"), Daily("02:50")},
       At(2026, 10, 25, 2, 50, 2) + 30, "hold until " + std::to_string(cet_0250)},
      {"autumn: a later event that shows once is armed at once", {Daily("02:50"), Daily("04:00")},
       At(2026, 10, 25, 2, 20, 1), "arm 04:00 fires 10-25-2026 04:00"},
      {"autumn: in the first pass, an event of the repeated hour runs then",
       {Daily("02:40")}, At(2026, 10, 25, 2, 10, 2), "arm 02:40 fires 10-25-2026 02:40"},
      {"nothing within 24 hours", {{"04:00", "X      ", "00", "N", "N", "00", "E"}},
       At(2026, 3, 17, 5, 0, 1), "off"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(PlanArming(c.entries, std::nullopt, 1, c.now)), c.want) << c.name;
  // The repeated 02:40 fires in the first pass: its instant is summer time.
  EXPECT_EQ(PlanArming({Daily("02:40")}, std::nullopt, 1, At(2026, 10, 25, 2, 10, 2)).fires,
            At(2026, 10, 25, 2, 40, 2));
}

// The schedule stays at 04:00 whatever `time` is, so another time gives a node whose lines and
// EVENT.SYS agree with each other but not with the schedule. `armed_at` stays unset, which leaves
// the judgement without a known moment of arming.
NodeFacts ArmedFor(const std::string& time) {
  NodeFacts f;
  f.node = 1;
  f.entries = {Daily("04:00")};
  f.armed = {true, time, "00", "0", "0", "00"};
  f.event_sys = "Rem * This Event Will Be Executed At " + time + "\r\nCALL C:\\PCB\\E.BAT\r\n";
  return f;
}

TEST_F(Berlin, JudgeNodeOutcomes) {
  // The schedule's 04:00 is an hour ahead and no clock change is near, so the outcomes below
  // follow from the facts alone.
  const int64_t now = At(2026, 3, 16, 3, 0, 1);
  struct Case {
    const char* name;
    NodeFacts facts;
    NodeOutcome outcome;
    // Held apart from the outcome, because a node can need re-arming and still have to wait, as
    // the `due` case does.
    bool rearm_now;
  };
  NodeFacts off = ArmedFor("04:00");
  off.armed.on = false;
  NodeFacts in_event = off;
  // The members are endpcb, event_bat and spent, in that order. Down with a live Event.bat 3600
  // seconds old, well under kLongestEventSeconds, the node counts as in its event, and being
  // switched off is then no error.
  in_event.markers = {true, true, false};
  in_event.event_bat = now - 3600;
  NodeFacts stale = off;  // PCBoard loaded again: its Event.bat is left over
  stale.markers = {false, true, false};
  NodeFacts spent = off;  // down, but its own reset has re-armed after that Event.bat
  spent.markers = {true, true, true};
  NodeFacts passed = ArmedFor("02:30");
  // 03:01 is not in the schedule, but it comes within kDueSeconds of now, so the node is left
  // alone until that minute is over.
  NodeFacts due = ArmedFor("03:01");
  NodeFacts other_batch = ArmedFor("04:00");
  // The time still matches; only the called batch file differs, so this case fails if EVENT.SYS is
  // compared by its time alone.
  other_batch.event_sys = "Rem * This Event Will Be Executed At 04:00\r\nCALL C:\\PCB\\X.BAT\r\n";
  NodeFacts refused = ArmedFor("04:00");
  refused.problem = "C:\\PCB\\NODE1\\PCBoard.dat refused (failure 9)";
  const std::vector<Case> cases = {
      {"armed as its schedule says", ArmedFor("04:00"), NodeOutcome::kArmed, false},
      {"off", off, NodeOutcome::kRearm, true},
      {"in its event", in_event, NodeOutcome::kArmed, false},
      {"an Event.bat, endpcb gone", stale, NodeOutcome::kRearm, true},
      {"a spent Event.bat", spent, NodeOutcome::kRearm, true},
      {"armed for a time past", passed, NodeOutcome::kRearm, true},
      {"due the next minute, though not the schedule's", due, NodeOutcome::kRearm, false},
      {"EVENT.SYS runs another batch file", other_batch, NodeOutcome::kRearm, true},
      {"a file a reset refuses", refused, NodeOutcome::kBroken, false},
  };
  for (const Case& c : cases) {
    const NodeState s = JudgeNode(c.facts, now);
    EXPECT_EQ(s.outcome, c.outcome) << c.name;
    EXPECT_EQ(s.rearm_now, c.rearm_now) << c.name;
  }
  // From 03:00:00 the 120 seconds lead to 03:02:00, the first instant at which the clock no longer
  // shows the armed 03:01.
  EXPECT_EQ(JudgeNode(due, now).rearm_at, now + 120) << "after the due minutes";
  // The same facts are kArmed without the callback. Arming again cannot bring a batch file back,
  // so the outcome is kBroken and the reason has to name the path.
  const NodeState missing =
      JudgeNode(ArmedFor("04:00"), now, [](const std::string&) { return false; });
  EXPECT_EQ(missing.outcome, NodeOutcome::kBroken);
  EXPECT_NE(missing.reason.find("C:\\PCB\\E.BAT"), std::string::npos);
}

// Two events the jump would bring into one minute both run: each skipped time gets a minute
// of its own after the jump, in their order, past the minutes the day's events hold.
TEST_F(Berlin, EachSkippedTimeHasAMinuteOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<EventEntry> entries;
    std::optional<MonthlyEvent> monthly;
    int64_t now;
    std::string want;
  };
  // Day 29 is the day of the spring change, and the cases that use this event are set on it.
  const auto monthly = [](const char* time) {
    return MonthlyEvent{"1", "29", time, "00", "N", "N", "00", "C:\\PCB\\M.BAT"};
  };
  // With no event of its own at 03:00 the day gives 02:10 the minute 03:00 and 02:50 the minute
  // 03:01.
  const std::vector<EventEntry> two = {Daily("02:10"), Daily("02:50"), Daily("05:00")};
  // Here 03:00 is taken by the day's own event, so the skipped 02:00 gets 03:01 and a monthly
  // 02:30 gets 03:02. The monthly event still replaces the 02:00, since both belong to hour 02 of
  // the schedule; the replaced event's minute is not handed on.
  const std::vector<EventEntry> onto = {Daily("02:00"), Daily("03:00"), Daily("04:00")};
  const std::vector<Case> cases = {
      {"the night before, the first of the two", two, std::nullopt, At(2026, 3, 28, 23, 0, 1),
       "arm 03:00 fires 03-29-2026 03:00 from 02:10"},
      {"after the first has run, the second", two, std::nullopt, At(2026, 3, 29, 3, 0, 2) + 30,
       "arm 03:01 fires 03-29-2026 03:01 from 02:50"},
      {"after both, the day's next", two, std::nullopt, At(2026, 3, 29, 3, 1, 2) + 30,
       "arm 05:00 fires 03-29-2026 05:00"},
      {"the day's own 03:00 keeps its minute", onto, std::nullopt, At(2026, 3, 29, 0, 5, 1),
       "arm 03:00 fires 03-29-2026 03:00"},
      {"the skipped 02:00 follows it", onto, std::nullopt, At(2026, 3, 29, 3, 0, 2) + 30,
       "arm 03:01 fires 03-29-2026 03:01 from 02:00"},
      {"a day later the schedule's times again", two, std::nullopt, At(2026, 3, 30, 0, 5, 2),
       "arm 02:10 fires 03-30-2026 02:10"},
      {"a skipped monthly event replaces the regular event of its schedule hour",
       {Daily("02:10"), Daily("04:00")}, monthly("02:30"), At(2026, 3, 29, 0, 5, 1),
       "arm 03:01 fires 03-29-2026 03:01 from 02:30"},
      {"but not the day's own 03:00, of another hour", onto, monthly("02:30"),
       At(2026, 3, 29, 0, 5, 1), "arm 03:00 fires 03-29-2026 03:00"},
      {"then the monthly event, in place of the skipped 02:00 of its hour", onto,
       monthly("02:30"), At(2026, 3, 29, 3, 0, 2) + 30, "arm 03:02 fires 03-29-2026 03:02 from 02:30"},
      {"and after it the day's next", onto, monthly("02:30"), At(2026, 3, 29, 3, 2, 2) + 30,
       "arm 04:00 fires 03-29-2026 04:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(PlanArming(c.entries, c.monthly, 1, c.now)), c.want) << c.name;
  // Armed for the second's minute, a node holds an occurrence of its schedule, and is kept;
  // a minute that no skipped time was given is none.
  for (const auto& [time, outcome] :
       {std::make_pair("03:01", NodeOutcome::kArmed), std::make_pair("03:02", NodeOutcome::kRearm)}) {
    NodeFacts f = ArmedFor(time);
    // At 00:05 a reset would arm 03:00 for the 02:10, yet 03:01 is kept: an armed time has to be
    // an occurrence of the schedule, not necessarily the one a reset would choose now.
    f.entries = two;
    EXPECT_EQ(JudgeNode(f, At(2026, 3, 29, 0, 5, 1)).outcome, outcome) << time;
  }
}

TEST_F(Berlin, AnArmedTimeThatPassedIsNoLaterOccurrence) {
  // Armed for 04:00 two days ago; at 05:00 a reset arms 10:00. Tomorrow's 04:00 would be an
  // occurrence of the schedule, but PCBoard missed the one meant (the host was off).
  const int64_t now = At(2026, 3, 16, 5, 0, 1);
  NodeFacts f = ArmedFor("04:00");
  f.entries = {Daily("04:00"), Daily("10:00")};
  EXPECT_EQ(JudgeNode(f, now).outcome, NodeOutcome::kArmed) << "no arming time known: kept";
  // Armed on the 14th at 05:00, the node was meant to fire at 04:00 on the 15th. That has passed,
  // so the 04:00 of the 17th does not count in its place.
  f.armed_at = now - 2 * 86400;
  const NodeState s = JudgeNode(f, now);
  EXPECT_EQ(s.outcome, NodeOutcome::kRearm);
  EXPECT_TRUE(s.rearm_now);
  f.armed_at = now - 3600;  // armed at 04:00 for tomorrow's 04:00: still ahead
  EXPECT_EQ(JudgeNode(f, now).outcome, NodeOutcome::kArmed);
}

TEST_F(Berlin, ARegularEventTheMonthlyEventReplacesIsNoOccurrence) {
  // Armed the day before for 02:00, the first event of the monthly event's day; on that day
  // the monthly event at 02:40 takes the place of its hour's 02:00.
  struct Case {
    const char* name;
    const char* monthly_time;
    int64_t now;
    NodeOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"the day before: tomorrow's 02:00, as a reset then arms it", "02:40",
       At(2026, 3, 15, 23, 0, 1), NodeOutcome::kArmed},
      {"its day: the monthly event replaces the 02:00", "02:40", At(2026, 3, 16, 0, 5, 1),
       NodeOutcome::kRearm},
      {"its day, the monthly event in another hour: 02:00 stays", "03:40",
       At(2026, 3, 16, 0, 5, 1), NodeOutcome::kArmed},
  };
  for (const Case& c : cases) {
    NodeFacts f = ArmedFor("02:00");
    f.entries = {Daily("02:00"), Daily("04:00")};
    // Day 16 is the date of the second and third cases. At 23:00 on the 15th the monthly event is
    // not yet due, so 02:00 stands; on the 16th a 02:40 shares its hour and replaces it, while a
    // 03:40 does not.
    f.monthly = MonthlyEvent{"1", "16", c.monthly_time, "00", "N", "N", "00", "C:\\PCB\\M.BAT"};
    EXPECT_EQ(JudgeNode(f, c.now).outcome, c.outcome) << c.name;
  }
}

TEST(TakeSchedule, RefusalsAsTheResetMeetsThem) {
  // A count and a lone time are less than one entry, which is the format error and not a file
  // failure.
  EXPECT_EQ(TakeSchedule("1\r\n04:00\r\n").refusal, TakenSchedule::kTooShort);
  const std::string one = "1\r\n04:00\r\nXXXXXXX\r\n00\r\nN\r\nN\r\n00\r\nC:\\PCB\\E.BAT\r\n";
  // Dropping the first character swaps the count digit: the text now claims three entries and
  // holds one, so reading runs past its end.
  const TakenSchedule counted_above = TakeSchedule("3" + one.substr(1));
  EXPECT_EQ(counted_above.refusal, TakenSchedule::kFailed);
  EXPECT_EQ(counted_above.failure, kInputPastEnd);
  // The last piece is `one` without its count line, so the text holds three entries, 05:00, 7:05
  // and 04:00, in that order. The leading 2 is replaced wherever the text is used.
  const std::string two = "2\r\n05:00\r\nXXXXXXX\r\n00\r\nN\r\nN\r\n00\r\nC:\\B.BAT\r\n"
                          "7:05\r\nXXXXXXX\r\n00\r\nN\r\nN\r\n00\r\nC:\\C.BAT\r\n" +
                          one.substr(3);
  // The reset's take moves the entries instead of copying them: the same result.
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    const TakenSchedule taken = TakeSchedule("3" + two.substr(1), keep);
    ASSERT_EQ(taken.refusal, TakenSchedule::kTaken);
    EXPECT_EQ(taken.skipped, std::vector<size_t>{2});
    EXPECT_EQ(taken.skipped_times, std::vector<std::string>{"7:05"});
    EXPECT_TRUE(taken.count_agrees);
    // The 7:05 entry is reported as skipped but stays among the entries, which is why three are
    // expected and not two.
    ASSERT_EQ(taken.entries.size(), 3u);
    EXPECT_EQ(taken.entries.front().event_time, "04:00");  // sorted
    EXPECT_EQ(taken.read.entries.size(), keep ? 3u : 0u);
    if (keep) {
      EXPECT_EQ(taken.read.entries.front().event_time, "05:00");  // file order
    }
    EXPECT_FALSE(TakeSchedule("2" + two.substr(1), keep).count_agrees);  // counted below
  }
}

// The decoder of EVENT.SYS reads what the activation writes, in each of its forms.
TEST(ReadEventSysText, ReadsEveryFormTheActivationWrites) {
  NodeRecord r;
  r.node_number = 2;
  r.node_path = "C:\\PCB\\NODE2";
  r.event_time = "04:30";
  r.batch_file = "C:\\PCB\\EVENT2.BAT";
  // Sixteen combinations change the shape of the text, but the decoder has to find the same time
  // and batch file in each.
  for (const char* dos : {"3.30", "5.0", "6.22", "4DOS"})
    for (bool call : {true, false})
      for (bool reload : {true, false}) {
        SCOPED_TRACE(std::string(dos) + (call ? " CALL" : " NOCALL") + (reload ? "" : " NOLOAD"));
        const std::optional<EventSysCall> runs =
            ReadEventSysText(EventSysText(r, {DosInfo::FromText(dos), call, reload, "BOARD"}));
        ASSERT_TRUE(runs.has_value());
        EXPECT_EQ(runs->batch, "C:\\PCB\\EVENT2.BAT");
        EXPECT_EQ(runs->time, "04:30");
      }
  // Neither line runs a batch file, so there is no event to report, not even one with a blank
  // batch name.
  EXPECT_FALSE(ReadEventSysText("ECHO OFF\r\nRem * nothing\r\n").has_value());
  EXPECT_FALSE(ReadEventSysText("").has_value());
}

}  // namespace
}  // namespace cronella
