#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "batch/hostcmds.h"
#include "engine/wallclock.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

TEST(Rearming, TheTimersAndCronLinesAsInstalled) {
  struct Case {
    const char* text;
    int interval;
    std::optional<int> daily;
  };
  const Case cases[] = {
      {"[Timer]\nOnBootSec=1min\nOnCalendar=*:0/5\nAccuracySec=10s\n", 5, std::nullopt},
      {"[Timer]\nOnCalendar=*-*-* *:00/10:00\n", 10, std::nullopt},
      {"[Timer]\nOnUnitActiveSec=15min\n", 15, std::nullopt},
      {"[Timer]\nOnCalendar=*-*-* 00:05:00\nPersistent=true\n", 0, 5},
      // A drop-in that empties OnCalendar and sets its own, as systemctl edit writes it.
      {"[Timer]\nOnCalendar=*-*-* 00:05:00\n[Timer]\nOnCalendar=\nOnCalendar=*-*-* 03:30:00\n",
       0, 3 * 60 + 30},
      {"[Timer]\nOnBootSec=1min\n", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TimerIntervalMinutes(c.text), c.interval);
    EXPECT_EQ(TimerDailyMinute(c.text), c.daily);
  }

  testing::TempDir root;
  auto write = [&](const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root.path() + "/" + rel).parent_path());
    std::ofstream(root.path() + "/" + rel) << text;
  };
  HostCommandOptions o;
  Rearming r = InstalledRearming(root.path(), o);
  EXPECT_EQ(r.interval_minutes, 0);
  EXPECT_FALSE(r.nightly);
  // Installed is not enabled: only an enabled timer runs.
  write("usr/lib/systemd/system/cronella-rearm.timer", "[Timer]\nOnCalendar=*:0/5\n");
  EXPECT_EQ(InstalledRearming(root.path(), o).interval_minutes, 0);
  write("etc/systemd/system/timers.target.wants/cronella-rearm.timer", "");
  r = InstalledRearming(root.path(), o);
  EXPECT_EQ(r.interval_minutes, 5);
  EXPECT_EQ(r.source, "cronella-rearm.timer");
  write("etc/systemd/system/cronella-rearm.timer.d/override.conf",
        "[Timer]\nOnCalendar=\nOnCalendar=*:0/10\n");
  EXPECT_EQ(InstalledRearming(root.path(), o).interval_minutes, 10);
  // The options win.
  o.rearm_minutes = 0;
  o.nightly = 5;
  r = InstalledRearming(root.path(), o);
  EXPECT_EQ(r.interval_minutes, 0);
  EXPECT_EQ(r.nightly, 5);

  // Without systemd: the guide's cron lines.
  testing::TempDir cron;
  std::filesystem::create_directories(cron.path() + "/etc/cron.d");
  std::ofstream(cron.path() + "/etc/cron.d/cronella")
      << "PATH=/usr/local/bin:/usr/bin:/bin\n"
         "*/5 * * * * bbs set -a; . /etc/default/cronella; out=$(cronella --rearm 2>&1) || x\n"
         "@reboot bbs set -a; . /etc/default/cronella; cronella --rearm\n"
         "5 0 * * * bbs set -a; . /etc/default/cronella; cronella /R\n";
  r = InstalledRearming(cron.path(), {});
  EXPECT_EQ(r.interval_minutes, 5);
  EXPECT_EQ(r.nightly, 5);
  EXPECT_EQ(r.source, "/etc/cron.d/cronella");
}

TEST(BatchRearmSeconds, WhatABatchFileCallsForItsNode) {
  struct Case {
    const char* text;
    int node;
    std::optional<int> seconds;
  };
  const Case cases[] = {
      {"@ECHO OFF\r\nCRONELLA /START:1\r\nCRONELLA /END:1\r\nCRONELLA /N1\r\n", 1, 0},
      {"cronella /n2:60\r\n", 2, 60},
      {"C:\\CRON\\CRONELLA.COM /N:3\r\n", 3, 0},
      {"CRONELLA N12\r\n", 12, 0},
      {"CRONELLA /N12\r\n", 1, std::nullopt},  // another node's
      {"CRONELLA /N1\r\n", 12, std::nullopt},
      {"CRONELLA /R\r\n", 4, 0},
      {"REM CRONELLA /N1\r\n", 1, std::nullopt},
      {"CRONELLA /WAITDOWN:1:600\r\nCRONELLA /RESET\r\n", 1, 0},  // RESET is taken as R
      {"ECHO done\r\n", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BatchRearmSeconds(c.text, c.node), c.seconds);
  }
}

// Europe/Berlin, where the clock skips 02:00-03:00 on 2026-03-29 and shows 02:00-03:00 twice
// on 2026-10-25.
class BerlinPlan : public ::testing::Test {
 protected:
  static int64_t At(int y, int mo, int d, int h, int mi, int offset_hours) {
    return testing::InstantAt(y, mo, d, h, mi, offset_hours);
  }
  // The node armed as a reset at `now` arms it, with daily events.
  static NodeFacts Facts(const std::vector<std::string>& times, int64_t now) {
    NodeFacts f;
    f.node = 1;
    for (const std::string& t : times) f.entries.push_back({t, "XXXXXXX", "00", "N", "N", "00", "C:\\PCB\\E.BAT"});
    const ArmingPlan p = PlanArming(f.entries, std::nullopt, 1, now);
    if (p.kind == ArmingPlan::kArm) {
      f.armed = {true, FieldText(p.event.event_time), "00", "0", "0", "00"};
      f.event_sys = "Rem * This Event Will Be Executed At " + f.armed.time +
                    "\r\nCALL C:\\PCB\\E.BAT\r\n";
    }
    return f;
  }
  static std::vector<std::string> Planned(const NodePlan& plan) {
    std::vector<std::string> out;
    for (const PlannedEvent& e : plan.events) {
      const WallMinute w = WallAt(e.at);
      out.push_back(w.date + " " + HourMinute(w.minute) + " " + std::to_string(e.at) +
                    (e.moved_from.empty() ? "" : " from " + e.moved_from));
    }
    return out;
  }

 private:
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(BerlinPlan, EveryEventOnceAcrossBothClockChanges) {
  Rearming rearm;
  rearm.interval_minutes = 5;
  const auto self = [](const std::string&) { return std::optional<int>(0); };      // /N1
  const auto late = [](const std::string&) { return std::optional<int>(60); };     // /N1:60
  // Spring: 02:30 does not exist; it runs when the clock jumps past it, at 03:00, and the
  // 03:00 event after it in the same minute is not lost either way: it is the one armed.
  {
    const int64_t now = At(2026, 3, 28, 23, 0, 1);
    const NodeFacts f = Facts({"02:30", "04:00"}, now);
    const NodePlan plan =
        PlanNode(f, JudgeNode(f, now), now, now + 6 * 3600, rearm, self);
    const std::vector<std::string> want = {
        "03-29-2026 03:00 " + std::to_string(At(2026, 3, 29, 3, 0, 2)) + " from 02:30",
        "03-29-2026 04:00 " + std::to_string(At(2026, 3, 29, 4, 0, 2))};
    EXPECT_EQ(Planned(plan), want);
  }
  // Two events the jump brings together run one after the other, in minutes of their own.
  {
    const int64_t now = At(2026, 3, 28, 23, 0, 1);
    const NodeFacts f = Facts({"02:10", "02:50"}, now);
    const NodePlan plan = PlanNode(f, JudgeNode(f, now), now, now + 6 * 3600, rearm, self);
    const std::vector<std::string> want = {
        "03-29-2026 03:00 " + std::to_string(At(2026, 3, 29, 3, 0, 2)) + " from 02:10",
        "03-29-2026 03:01 " + std::to_string(At(2026, 3, 29, 3, 1, 2)) + " from 02:50"};
    EXPECT_EQ(Planned(plan), want);
  }
  // Autumn: 02:30 shows twice; it runs once, in the first pass, and /N1:60 after it does not
  // arm the second pass.
  {
    const int64_t now = At(2026, 10, 24, 23, 0, 2);
    const NodeFacts f = Facts({"02:30"}, now);
    const NodePlan plan = PlanNode(f, JudgeNode(f, now), now, now + 30 * 3600, rearm, late);
    const std::vector<std::string> want = {
        "10-25-2026 02:30 " + std::to_string(At(2026, 10, 25, 2, 30, 2)),
        "10-26-2026 02:30 " + std::to_string(At(2026, 10, 26, 2, 30, 1))};
    EXPECT_EQ(Planned(plan), want);
    // The second arming comes from the re-arming run, once the repeated hour has passed.
    ASSERT_EQ(plan.events.size(), 2u);
    EXPECT_EQ(plan.events[1].armed_by, "the re-arming run");
  }
  // Without the re-arming run the held node stays off: --next says where it stops.
  {
    const int64_t now = At(2026, 10, 24, 23, 0, 2);
    const NodeFacts f = Facts({"02:30"}, now);
    const NodePlan plan = PlanNode(f, JudgeNode(f, now), now, now + 30 * 3600, {}, late);
    EXPECT_EQ(plan.events.size(), 1u);
    EXPECT_EQ(plan.stop, NodePlan::kOff);
  }
}

// A nightly /R arms a node anew; a node whose batch file never re-arms it waits for the
// installation once its event counts as over.
TEST_F(BerlinPlan, TheNightlyResetAndABatchFileThatDoesNotRearm) {
  const auto none = [](const std::string&) { return std::optional<int>(); };
  const int64_t now = At(2026, 3, 16, 12, 0, 1);
  const NodeFacts f = Facts({"13:00", "14:00"}, now);
  Rearming nightly;
  nightly.nightly = 5;
  NodePlan plan = PlanNode(f, JudgeNode(f, now), now, now + 24 * 3600, nightly, none);
  // 13:00 runs; nothing arms the node again before the reset of 00:05, which arms the next
  // day's 13:00, after the window: 14:00 is lost.
  EXPECT_EQ(Planned(plan), std::vector<std::string>{
                               "03-16-2026 13:00 " + std::to_string(At(2026, 3, 16, 13, 0, 1))});
  EXPECT_EQ(plan.stop, NodePlan::kWindowEnd);
  Rearming every5;
  every5.interval_minutes = 5;
  const auto self = [](const std::string&) { return std::optional<int>(0); };
  plan = PlanNode(f, JudgeNode(f, now), now, now + 24 * 3600, every5, self);
  EXPECT_EQ(plan.events.size(), 2u) << ::testing::PrintToString(Planned(plan));
  // The re-arming run re-arms a node once PCBoard is up again, whatever its batch file does:
  // it is not taken as held in its event for hours.
  plan = PlanNode(f, JudgeNode(f, now), now, now + 24 * 3600, every5, none);
  EXPECT_EQ(plan.events.size(), 2u) << ::testing::PrintToString(Planned(plan));
}

// Armed the day before for 02:00, the first event of the monthly event's day: on that day the
// re-arming run arms the monthly event at 02:40 in its place, and --next says so.
TEST_F(BerlinPlan, TheReArmingRunPutsTheMonthlyEventInItsPlace) {
  const auto self = [](const std::string&) { return std::optional<int>(0); };
  const int64_t now = At(2026, 3, 15, 23, 0, 1);
  NodeFacts f = Facts({"02:00", "04:00"}, now);
  f.monthly = MonthlyEvent{"1", "16", "02:40", "00", "N", "N", "00", "C:\\PCB\\M.BAT"};
  Rearming every5;
  every5.interval_minutes = 5;
  const NodePlan plan = PlanNode(f, JudgeNode(f, now), now, now + 6 * 3600, every5, self);
  const std::vector<std::string> want = {
      "03-16-2026 02:40 " + std::to_string(At(2026, 3, 16, 2, 40, 1)),
      "03-16-2026 04:00 " + std::to_string(At(2026, 3, 16, 4, 0, 1))};
  EXPECT_EQ(Planned(plan), want);
  ASSERT_EQ(plan.events.size(), 2u);
  EXPECT_TRUE(plan.events[0].monthly);
  EXPECT_EQ(plan.events[0].armed_by, "the re-arming run");
}

}  // namespace
}  // namespace cronella
