/*
 * Checks the selection with tables of schedules and clock times, then the copying of a chosen
 * event into a node record. Each table row goes through Armed, which calls the SelectNextEvent
 * overload that takes a plain entry list and turns the result into text to compare with the row's
 * want. The rows cover the today and tomorrow passes, malformed days and times, and the monthly
 * event's precedence. No test here calls the DayView overload or SelectAndRecord.
 */
#include "engine/select.h"

#include <gtest/gtest.h>

namespace cronella {
namespace {

// Weekday numbers as the selection takes them, from 1 for Monday to 7 for Sunday.
constexpr int kMon = 1, kFri = 5, kSat = 6, kSun = 7;
// One position per weekday, Monday first; a capital X marks a day the entry runs.
const char* const kDaily = "XXXXXXX";

// The batch name takes the first two characters of the time, so "04:00" gives ev04.bat. Flags and
// path are lower case so that upper-casing shows in the record tests.
EventEntry Ev(const std::string& time, const std::string& days = kDaily) {
  return {time, days, "05", "y", "n", "10", "c:\\pcb\\ev" + time.substr(0, 2) + ".bat"};
}

// Flags and minutes differ from those in Ev, so a value left over from a regular entry would be
// noticed.
MonthlyEvent Monthly(const std::string& node, const std::string& day, const std::string& time) {
  return {node, day, time, "03", "n", "y", "07", "c:\\pcb\\monthly.bat"};
}

// One row: the schedule (sorted, as the reset run hands it over), today, now, and what is
// armed: a time of the schedule, the monthly event's time, or "" for no event.
struct Case {
  const char* name;
  // Kept in list order by the selection, so a row with several times must list them as the case
  // needs.
  std::vector<EventEntry> entries;
  int weekday;
  const char* now;
  const char* want;
  // These defaults agree with a monthly event for node 2 on day 15, and let rows without a monthly
  // event stop after want.
  int day_of_month = 15;
  int node = 2;
  std::optional<MonthlyEvent> monthly = std::nullopt;
};

// Pass out when the time alone cannot tell which entry was chosen.
std::string Armed(const Case& c, NextEvent* out = nullptr) {
  NextEvent next =
      SelectNextEvent(c.entries, c.now, c.weekday, c.day_of_month, c.node, c.monthly);
  if (out) *out = next;
  switch (next.kind) {
    case NextEvent::kNone: return "";
    case NextEvent::kRegular: return c.entries[next.index].event_time;
    // The prefix keeps a monthly event apart from a regular one at the same time. Reading
    // c.monthly is sound here because this kind is set only when a monthly event was given.
    case NextEvent::kMonthly: return "monthly " + c.monthly->event_time;
  }
  return "?";
}

TEST(SelectNextEvent, TodayThenTomorrow) {
  // Two rows traced: on Friday, 5 % 7 + 1 = 6, and "     X " has its X in sixth place, so 09:00 is
  // before 10:00 and is taken for tomorrow. On Monday at 03:00, that day's 01:00 is past and
  // Tuesday's 05:00 is not before 03:00, so nothing is armed.
  const std::vector<Case> cases = {
      {"later today", {Ev("04:00")}, kMon, "03:10", "04:00"},
      {"past today, so tomorrow's", {Ev("04:00")}, kMon, "05:00", "04:00"},
      {"the event's own minute is neither today nor tomorrow", {Ev("04:00")}, kMon, "04:00", ""},
      {"Saturday's 09:00 on Friday at 10:00", {Ev("09:00", "     X ")}, kFri, "10:00", "09:00"},
      {"Saturday's 11:00 is more than 24 hours away", {Ev("11:00", "     X ")}, kFri, "10:00",
       ""},
      {"Sunday wraps to Monday", {Ev("01:00", "X      ")}, kSun, "10:00", "01:00"},
      {"Sunday-only event on Sunday, past", {Ev("01:00", "      X")}, kSun, "10:00", ""},
      {"earliest later today beats an earlier one tomorrow",
       {Ev("01:00"), Ev("06:00"), Ev("08:00")}, kMon, "05:00", "06:00"},
      {"first of tomorrow's past times", {Ev("01:00"), Ev("02:00"), Ev("06:00")}, kMon, "07:00",
       "01:00"},
      {"today's all past, tomorrow's all later", {Ev("01:00", "X      "), Ev("05:00", " X     ")},
       kMon, "03:00", ""},
      {"nothing runs today: tomorrow pass", {Ev("02:00", " X     "), Ev("23:00", " X     ")},
       kMon, "12:00", "02:00"},
      {"nothing today or tomorrow", {Ev("02:00", "  X    ")}, kMon, "01:00", ""},
      {"lower-case x marks no day", {Ev("04:00", "xxxxxxx")}, kMon, "03:00", ""},
      {"empty schedule", {}, kMon, "03:00", ""},
      {"midnight after 23:59", {Ev("00:00"), Ev("23:59")}, kMon, "23:59", "00:00"},
      {"23:59 before midnight", {Ev("00:00"), Ev("23:59")}, kMon, "23:58", "23:59"},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(Armed(c), c.want) << c.name;
}

// Several bad times would win on text order alone: "4:00" sorts after "03:00" and "24:00" after
// "23:00", so the validity check is what leaves 04:30 and 01:00. "04:00 " is longer than "04:00"
// with the same start, so it compares as later and the today pass takes it.
TEST(SelectNextEvent, ShortDaysAndMalformedTimes) {
  // Trailing blanks cut by an editor: the missing days do not run. Times compare as text, and a
  // time that is not HH:MM is never armed.
  const std::vector<Case> cases = {
      {"five days: Friday runs", {Ev("04:00", "XXXXX")}, kFri, "03:00", "04:00"},
      {"five days: not Saturday, not Sunday", {Ev("04:00", "XXXXX")}, kSat, "03:00", ""},
      {"five days: Sunday to Monday", {Ev("02:00", "XXXXX")}, kSun, "03:00", "02:00"},
      {"empty days", {Ev("04:00", "")}, kMon, "03:00", ""},
      {"a blank-led time is not HH:MM", {Ev(" 4:00"), Ev("05:00", "       ")}, kMon, "03:00", ""},
      {"nor is one digit of hour", {Ev("4:00"), Ev("04:30")}, kMon, "03:00", "04:30"},
      {"a trailing blank is later than its own minute", {Ev("04:00 ")}, kMon, "04:00", "04:00 "},
      {"letters are not a time", {Ev("ab:cd"), Ev("01:00")}, kMon, "23:00", "01:00"},
      {"nor is an hour out of range", {Ev("24:00"), Ev("12:60"), Ev("01:00")}, kMon, "23:00",
       "01:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Armed(c), c.want) << c.name;
}

TEST(SelectNextEvent, MonthlyOverride) {
  // Shared by most rows, which vary the clock, day, node or regular entry around it.
  const MonthlyEvent m = Monthly("2", "15", "04:30");
  // In the row on tomorrow's pick, Sunday at 04:20 first selects Monday's 04:10. The monthly 04:30
  // is still ahead and in the same hour, so it replaces that pick. At exactly 04:30 it no longer
  // counts as ahead, and the regular 04:50 stays.
  const std::vector<Case> cases = {
      {"its day, node and hour", {Ev("04:00")}, kMon, "01:00", "monthly 04:30", 15, 2, m},
      // On its day it is armed whenever it is the earliest event still ahead.
      {"a later regular event of another hour", {Ev("05:00")}, kMon, "01:00", "monthly 04:30",
       15, 2, m},
      {"an earlier regular event of another hour", {Ev("02:00")}, kMon, "01:00", "02:00", 15, 2,
       m},
      {"reset after its hour", {Ev("04:00")}, kMon, "05:00", "04:00", 15, 2, m},
      {"another node", {Ev("04:00")}, kMon, "01:00", "04:00", 15, 3, m},
      {"another day", {Ev("04:00")}, kMon, "01:00", "04:00", 14, 2, m},
      {"no regular event: the monthly one", {Ev("04:00", "")}, kMon, "01:00", "monthly 04:30",
       15, 2, m},
      {"no regular event, not its day", {Ev("04:00", "")}, kMon, "01:00", "", 14, 2, m},
      {"day 05 is the 5th", {Ev("04:00")}, kMon, "01:00", "monthly 04:30", 5, 2,
       Monthly("2", "05", "04:30")},
      {"node 2.4 rounds to 2", {Ev("04:00")}, kMon, "01:00", "monthly 04:30", 15, 2,
       Monthly("2.4", "15", "04:30")},
      {"a later regular minute of its hour", {Ev("04:50")}, kMon, "04:10", "monthly 04:30", 15,
       2, m},
      {"replaces tomorrow's pick of the same hour", {Ev("04:10", "X      ")}, kSun, "04:20",
       "monthly 04:30", 15, 2, m},
      // Its minute already past: armed it would fire tomorrow and today's 04:50 would be lost.
      {"its time already past this hour", {Ev("04:50")}, kMon, "04:40", "04:50", 15, 2, m},
      {"its time is now", {Ev("04:50")}, kMon, "04:30", "04:50", 15, 2, m},
      {"its time is not HH:MM", {Ev("00:50")}, kMon, "00:10", "00:50", 15, 2,
       Monthly("2", "15", "ab:cd")},
  };
  for (const Case& c : cases) EXPECT_EQ(Armed(c), c.want) << c.name;
}

TEST(SelectNextEvent, FirstOfEqualTimesWins) {
  Case c{"", {Ev("04:00"), Ev("04:00", "XXXXXXX")}, kMon, "03:00", "04:00"};
  // The two entries run at the same time on the same days, so only the batch file differs and the
  // returned text could not tell them apart. That is why the index is checked.
  c.entries[1].batch_file = "second";
  NextEvent next;
  Armed(c, &next);
  EXPECT_EQ(next.index, 0u);
}

TEST(RecordEntry, CopiesNextEventUpperCasingFlagsAndBatch) {
  NodeRecord r;
  // Set beforehand to show that recording an entry leaves a field outside the event alone.
  r.board_tag = "PCB";
  RecordEntry(r, {"04:00", "XX XX  ", "05", "y", "n", "10", "c:\\pcb\\event1.bat"});
  EXPECT_EQ(r.event_time, "04:00");
  EXPECT_EQ(r.run_days, "XX XX  ");
  EXPECT_EQ(r.slide_flag, "Y");
  EXPECT_EQ(r.no_upload_flag, "N");
  EXPECT_EQ(r.suspend_minutes, "05");
  EXPECT_EQ(r.no_upload_minutes, "10");
  EXPECT_EQ(r.batch_file, "C:\\PCB\\EVENT1.BAT");
  EXPECT_EQ(r.event_scheduled, "YES");
  EXPECT_EQ(r.board_tag, "PCB");

  // The same record is used again, so each event field must replace the regular entry's value: "XX
  // XX  " becomes all seven days and both flags flip.
  RecordMonthly(r, Monthly("2", "15", "04:30"));
  EXPECT_EQ(r.event_time, "04:30");
  EXPECT_EQ(r.run_days, "XXXXXXX");
  EXPECT_EQ(r.suspend_minutes, "03");
  EXPECT_EQ(r.slide_flag, "N");
  EXPECT_EQ(r.no_upload_flag, "Y");
  EXPECT_EQ(r.no_upload_minutes, "07");
  EXPECT_EQ(r.batch_file, "C:\\PCB\\MONTHLY.BAT");
}

}  // namespace
}  // namespace cronella
