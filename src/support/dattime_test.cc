/*
 * Tests the date routines first on their own and then through the trapped forms. The plain tests
 * compare them with a running day count, a second weekday formula and known values, and cover odd
 * texts and failures. The trap tests use a test environment with its own screen and clock, plus a
 * handler that records failure numbers, to see which failures end the run and which go on up.
 */
#include "support/dattime.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/failure.h"
#include "support/dattime_trap.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

// 2000 is a leap year by the 400 rule, while 1900 is not.
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int m, int y) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

// Zeller's congruence, as an independent weekday: 1 Monday ... 7 Sunday.
int ZellerWeekday(int d, int m, int y) {
  // January and February count as months 13 and 14 of the year before, so a leap day falls at the
  // end of the counted year.
  if (m < 3) {
    m += 12;
    --y;
  }
  int k = y % 100, j = y / 100;
  // For 01-01-2000, m = 13, k = 99 and j = 19; the sum is 1 + 36 + 99 + 24 + 4 + 95 = 259, which
  // leaves 0.
  int h = (d + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 Saturday
  // Moves Saturday from 0 to 6 and Sunday from 1 to 7, matching WeekdayNumber.
  return (h + 5) % 7 + 1;
}

TEST(DateRoutines, EveryDateFrom1583To9999RoundTripsWithItsWeekday) {
  const char* const kNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday"};
  // The count rises by one with each calendar day, across month and year ends, so a gap or a
  // repeated number in Date2Julian fails at the first date affected.
  int32_t expected = 2299239;  // 01-01-1583
  char text[40];
  for (int y = 1583; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysIn(m, y); ++d, ++expected) {
        std::snprintf(text, sizeof text, "%02d-%02d-%04d", m, d, y);
        int32_t n = Date2Julian(text);
        ASSERT_EQ(n, expected) << text;
        ASSERT_EQ(Julian2Date(n), text);
        ASSERT_EQ(n % 7 + 1, ZellerWeekday(d, m, y)) << text;
        // The name is checked on a sample; the modulo above covers every day.
        if (d == 13) {
          ASSERT_EQ(DayName(text), kNames[ZellerWeekday(d, m, y) - 1]) << text;
        }
      }
    }
  }
  // The loop leaves the count one past the last date.
  EXPECT_EQ(Julian2Date(expected - 1), "12-31-9999");
}

TEST(DateRoutines, KnownDayNumbersAndNames) {
  struct Case {
    const char* date;
    int32_t number;
    const char* day;
  };
  // 02-29-1992 and 03-01-1992 must have adjacent numbers, which checks the leap day at the turn of
  // the shifted year.
  const Case cases[] = {
      {"01-01-2000", 2451545, "Saturday"}, {"03-01-1992", 2448683, "Sunday"},
      {"02-29-1992", 2448682, "Saturday"}, {"01-01-1583", 2299239, "Saturday"},
      {"03-14-1994", 2449426, "Monday"},   {"03-20-1994", 2449432, "Sunday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Date2Julian(c.date), c.number) << c.date;
    EXPECT_EQ(DayName(c.date), c.day) << c.date;
  }
  EXPECT_EQ(Julian2Date(2451545), "01-01-2000");
}

TEST(DateRoutines, Pieces) {
  struct Case {
    const char* date;
    int month, day, year;
  };
  // In "3/12/1992" the day piece starts at the fourth character and is "2/", and the year piece
  // starts at the seventh and is "992".
  const Case cases[] = {
      {"03-12-1992", 3, 12, 1992},
      {"3/12/1992", 3, 2, 992},      // separators are never checked: pieces by position
      {" 3- 4-  1992", 3, 4, 1992},  // blanks ignored
      {"12-31-1992.5", 12, 31, 1992},  // rounded, ties to even
      {"12-31-1993.5", 12, 31, 1994},
      {"1x-2y-19zz", 1, 2, 19},
      {"", 0, 0, 0},
      {"07", 7, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateMonth(c.date), c.month) << c.date;
    EXPECT_EQ(DateDay(c.date), c.day) << c.date;
    EXPECT_EQ(DateYear(c.date), c.year) << c.date;
  }
}

TEST(DateRoutines, MonthNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"12-25-1992", "December"},  {"01-01-2000", "January"},     {"09-09-1999", "September"},
      {"13-01-1992", "?MonthName?"}, {"00-01-1992", "?MonthName?"}, {"1-01-1992", "?MonthName?"},
      {" 1-01-1992", "?MonthName?"}, {"1--01-1992", "?MonthName?"}, {"", "?MonthName?"},
      {"12-25-19921", "?MonthName?"},
      {"02-xx-0000", "February"},  // never a day number: no year check
  };
  for (const auto& [date, name] : cases) EXPECT_EQ(MonthName(date), name) << date;
}

TEST(DateRoutines, DifferencesAndDayCounts) {
  EXPECT_EQ(DateDiff("01-01-1992", "12-31-1991"), 1);
  EXPECT_EQ(DateDiff("12-31-1991", "01-01-1992"), 1);
  // 400 years hold 400 * 365 days plus 97 leap days.
  EXPECT_EQ(DateDiff("01-01-1600", "01-01-2000"), 146097);
  EXPECT_EQ(DayOfYear("12-31-1992"), 366);
  EXPECT_EQ(DayOfYear("12-31-1993"), 365);
  // 31 days of January, 28 of February and 1 of March.
  EXPECT_EQ(DayOfYear("03-01-1993"), 60);
  EXPECT_EQ(DayOfYear("01-01-1584"), 1);
  EXPECT_EQ(DayOfCentury("01-01-2000"), 1);
  EXPECT_EQ(DayOfCentury("01-01-1900"), 1);
  // 100 * 365 plus 24 leap days, since 1900 has none.
  EXPECT_EQ(DayOfCentury("12-31-1999"), 36524);
  EXPECT_EQ(DayOfCentury("06-15-1992"), DateDiff("12-31-1899", "06-15-1992"));
}

TEST(DateRoutines, MakeDateAndTime) {
  EXPECT_EQ(MakeTime(0, 0, 0), "00:00:00");
  EXPECT_EQ(MakeTime(9, 5, 0), "09:05:00");
  EXPECT_EQ(MakeTime(123, 7, 59), "23:07:59");
  EXPECT_EQ(MakeDate(1, 2, 3), "01-02-0003");
  EXPECT_EQ(MakeDate(3, 12, 1992), "03-12-1992");
  EXPECT_EQ(MakeDate(7, 4, 999), "07-04-0999");
  EXPECT_EQ(MakeDate(1, 1, 12345), "01-01-2345");
  EXPECT_EQ(MakeDate(-3, 1, -1992), "03-01-1992");  // digits without sign
  EXPECT_EQ(ShortDate("03-15-1994"), "03-15-94");
}

TEST(DateRoutines, FailuresBefore1583AndOnOverflow) {
  EXPECT_THROW(Date2Julian("12-31-1582"), DateBefore1583);
  EXPECT_THROW(DayName("01-01-0000"), DateBefore1583);
  EXPECT_THROW(DayOfCentury("06-01-1590"), DateBefore1583);  // its base is 12-31-1499
  EXPECT_THROW(DateDiff("01-01-2000", "01-01-1000"), DateBefore1583);
  // The year is narrowed to 16 bits before it is compared with 1583, so even the negative year
  // must report an overflow and not DateBefore1583.
  for (const char* date : {"01-01-99999", "01-01-32768", "01-01--40000"}) {
    try {
      Date2Julian(date);
      ADD_FAILURE() << date << " did not fail";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, kOverflow) << date;
    }
  }
  // Four times this number no longer fits in 32 bits, so the first checked step throws.
  EXPECT_THROW(Julian2Date(1000000000), Failure);
}

// Records the numbers passed to the date trap and returns normally, so the ProgramEnd seen in the
// tests comes from DateTrapped itself.
class RecordingHandler : public FailureHandler {
 public:
  void Handle(Context&, int) override {}
  void HandleMinimal(Context&, int) override {}
  void HandleDateTime(Context&, int number) override { numbers.push_back(number); }
  std::vector<int> numbers;
};

TEST(DateTrap, Before1583PrintsTheMessageOnTheCurrentLineAndEnds) {
  testing::TestEnv env;
  // Starting below the first row shows that the message goes to the cursor's line and not to a
  // fixed one.
  env.video.Locate(7, 1);
  RecordingHandler handler;
  env.ctx->handler = &handler;
  try {
    DateTrapped(*env.ctx, [] { return Date2Julian("12-31-1582"); });
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  // The message is 35 characters long; the row text goes on to column 80.
  EXPECT_EQ(env.video.RowText(7).substr(0, 35), kDate2JulianYearMessage);
  // The print ends with a newline, which moves the cursor from row 7 to row 8.
  EXPECT_EQ(env.video.row(), 8);
  EXPECT_TRUE(handler.numbers.empty());  // no log entry for this one
}

TEST(DateTrap, OtherFailuresGoToTheDateTrapOrOnUp) {
  testing::TestEnv env;
  // No handler is set yet, so the failure must come out unchanged.
  EXPECT_THROW(DateTrapped(*env.ctx, [] { return Date2Julian("01-01-99999"); }), Failure);
  RecordingHandler handler;
  env.ctx->handler = &handler;
  EXPECT_THROW(DateTrapped(*env.ctx, [] { return Date2Julian("01-01-99999"); }), ProgramEnd);
  EXPECT_EQ(handler.numbers, std::vector<int>{kOverflow});
  // Running out of memory is not a Failure, so the trap has its own branch that reports it as
  // kOutOfMemory.
  EXPECT_THROW(DateTrapped(*env.ctx, []() -> int { throw std::bad_alloc(); }), ProgramEnd);
  EXPECT_EQ(handler.numbers, (std::vector<int>{kOverflow, kOutOfMemory}));
  // A routine that succeeds hands its value through, with the handler still set.
  EXPECT_EQ(DateTrapped(*env.ctx, [] { return Date2Julian("01-01-2000"); }), 2451545);
  EXPECT_EQ(Date2Julian(*env.ctx, "01-01-2000"), 2451545);
  EXPECT_EQ(DayName(*env.ctx, "01-01-2000"), "Saturday");
}

TEST(DateTrap, TodayDayNumberFollowsTheClock) {
  const std::pair<const char*, int> cases[] = {
      {"03-20-1994", 7}, {"03-21-1994", 1}, {"03-15-1994", 2}, {"01-01-2000", 6}};
  for (const auto& [date, weekday] : cases) {
    // The environment's clock starts at this date, so the trapped form must agree with the plain
    // one given the same text.
    testing::TestEnv env(date);
    EXPECT_EQ(TodayDayNumber(*env.ctx), weekday) << date;
    int16_t day = 0;
    TodayDayNumber(date, day);
    EXPECT_EQ(day, weekday) << date;
  }
}

}  // namespace
}  // namespace cronella
