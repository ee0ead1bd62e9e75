/*
 * Converts between MM-DD-YYYY texts and consecutive day numbers with integer arithmetic. The piece
 * readers cut the text at fixed positions and Date2Julian combines the pieces; weekdays,
 * differences and day counts build on its number. Julian2Date reverses the steps and formats its
 * result through MakeDate. Month names come from the text alone, without a day number.
 */
#include "support/dattime.h"

#include <cstdlib>

#include "platform/failure.h"
#include "support/text.h"

namespace cronella {
namespace {

// A piece of the date text; a text too short for it gives the empty piece.
std::string Piece(const std::string& date, size_t from, size_t count = std::string::npos) {
  // The test keeps substr from throwing out_of_range when the text ends before the piece starts.
  return from < date.size() ? date.substr(from, count) : std::string();
}

// 16-bit integer arithmetic: a result outside 16 bits is an overflow, as in the original.
int16_t Check16(long long v) {
  if (v < -32768 || v > 32767) throw Failure{kOverflow};
  return static_cast<int16_t>(v);
}

int32_t Check32(long long v) {
  if (v < -2147483648LL || v > 2147483647LL) throw Failure{kOverflow};
  return static_cast<int32_t>(v);
}

// Decimal digits without sign, prefixed with `zeros` and cut to the last `width` characters.
std::string Padded(int16_t n, const std::string& zeros, size_t width) {
  // The zeros plus at least one digit must fill the width, or the cut below would start before the
  // text. Longer numbers lose their leading digits: 123 at width 2 gives "23".
  std::string s = zeros + std::to_string(std::llabs(n));
  return s.substr(s.size() - width);
}

const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};

}  // namespace

int16_t DateMonth(const std::string& date) { return ToInt16(NumericValue(Piece(date, 0, 2))); }
int16_t DateDay(const std::string& date) { return ToInt16(NumericValue(Piece(date, 3, 2))); }
int16_t DateYear(const std::string& date) { return ToInt16(NumericValue(Piece(date, 6))); }

int32_t Date2Julian(const std::string& date) {
  int16_t month = DateMonth(date);
  int16_t day = DateDay(date);
  int16_t year = DateYear(date);
  // The check uses the year as written, before the shift below: 01-01-1583 passes although it is
  // then counted in the March year 1582.
  if (year < 1583) throw DateBefore1583{};
  // The year counts from March, so that February is its last month.
  if (month > 2) {
    month = Check16(month - 3);
  } else {
    month = Check16(month + 9);
    year = Check16(year - 1);
  }
  // 400 years have 146097 days and 4 years have 1461. For 01-01-2000 the shifted month is 10 and
  // the year 1999, so c = 693960, y = 36159 and d = 307; with the offset that makes 2451545.
  int32_t c = static_cast<int32_t>(year / 100) * 146097 / 4;
  int32_t y = static_cast<int32_t>(year % 100) * 1461 / 4;
  int16_t d = Check16(Check16(Check16(153LL * month) + 2) / 5 + day);
  return Check32(static_cast<long long>(c) + y + d + 1721119);
}

std::string Julian2Date(int32_t n) {
  // Undoes Date2Julian: first the century, then the year within it, then month and day. 2451545
  // gives t = 2921703, century 19 and later m = 11, day 1.
  int32_t t = Check32(4LL * n - 6884477);
  int32_t year = Check32(100LL * (t / 146097));
  int32_t d = (t % 146097) / 4;
  t = Check32(4LL * d + 3);
  year = Check32(static_cast<long long>(year) + t / 1461);
  d = (t % 1461) / 4 + 1;
  t = Check32(5LL * d - 3);
  int32_t m = t / 153 + 1;
  int32_t day = (t % 153) / 5 + 1;
  int32_t month = m < 11 ? m + 2 : m - 10;
  // m counts from March as 1, so 11 and 12 are January and February of the next calendar year; m /
  // 11 adds that year.
  year = Check32(static_cast<long long>(year) + m / 11);
  return MakeDate(Check16(month), Check16(day), Check16(year));
}

int16_t WeekdayNumber(const std::string& date) {
  // Day numbers divisible by 7 are Mondays. 2451545 leaves 5, so 01-01-2000 has weekday 6, a
  // Saturday.
  return static_cast<int16_t>(Date2Julian(date) % 7 + 1);
}

void TodayDayNumber(const std::string& today, int16_t& day) { day = WeekdayNumber(today); }

std::string DayName(const std::string& date) {
  int32_t r = Date2Julian(date) % 7;
  return r >= 0 && r < 7 ? kDayNames[r] : "";
}

std::string MonthName(const std::string& date) {
  // The pair is compared as text, so " 1" or "1-" does not pass for January.
  if (date.size() == 10) {
    const std::string pair = date.substr(0, 2);
    for (int m = 1; m <= 12; ++m)
      if (pair == Padded(static_cast<int16_t>(m), "0", 2)) return kMonthNames[m - 1];
  }
  return "?MonthName?";
}

int32_t DateDiff(const std::string& a, const std::string& b) {
  return std::abs(Date2Julian(a) - Date2Julian(b));
}

int32_t DayOfYear(const std::string& date) {
  int16_t year = DateYear(date);
  // Counting from the last day of the previous year makes January 1 day 1.
  return DateDiff(MakeDate(12, 31, Check16(year - 1)), date);
}

int32_t DayOfCentury(const std::string& date) {
  int16_t year = DateYear(date);
  // For 1992 the base year is 1992 - 92 - 1 = 1899. Dates before 1600 get a base in 1499, which
  // Date2Julian refuses.
  return DateDiff(MakeDate(12, 31, Check16(year - year % 100 - 1)), date);
}

std::string MakeDate(int16_t month, int16_t day, int16_t year) {
  return Padded(month, "0", 2) + "-" + Padded(day, "0", 2) + "-" + Padded(year, "000", 4);
}

std::string MakeTime(int16_t hours, int16_t minutes, int16_t seconds) {
  return Padded(hours, "0", 2) + ":" + Padded(minutes, "0", 2) + ":" + Padded(seconds, "0", 2);
}

std::string ShortDate(const std::string& date) {
  // The size test keeps the start of the last two characters from wrapping below zero on a shorter
  // text.
  return date.substr(0, 6) + (date.size() >= 2 ? date.substr(date.size() - 2) : date);
}

}  // namespace cronella
