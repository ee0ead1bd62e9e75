// Date and time routines on the ten-character date text MM-DD-YYYY and the day number (the
// Julian day number of the date at noon: 01-01-2000 is 2451545). Only dates from 1583 on are
// accepted.
//
// The routines are pure: a date before 1583 throws DateBefore1583, any other failure (a year
// that overflows 16 bits) throws Failure. The event manager's callers go through the trapped
// forms in dattime_trap.h; the event-guard utility lets failures reach its own handler.
#pragma once

#include <cstdint>
#include <string>

namespace cronella {

/// Thrown by Date2Julian for a year before 1583; the message to print is below.
struct DateBefore1583 {};
inline constexpr const char* kDate2JulianYearMessage = "Date2Julian: Year is less than 1583";

int16_t DateMonth(const std::string& date);
int16_t DateDay(const std::string& date);
int16_t DateYear(const std::string& date);
int32_t Date2Julian(const std::string& date);
std::string Julian2Date(int32_t day_number);
/// Weekday number of a date text: 1 Monday ... 7 Sunday.
int16_t WeekdayNumber(const std::string& date);
/// Sets `day` to the weekday number (1-7) of `today` (the system date text).
void TodayDayNumber(const std::string& today, int16_t& day);
std::string DayName(const std::string& date);
std::string MonthName(const std::string& date);
int32_t DateDiff(const std::string& a, const std::string& b);
int32_t DayOfYear(const std::string& date);
int32_t DayOfCentury(const std::string& date);
std::string MakeDate(int16_t month, int16_t day, int16_t year);
std::string MakeTime(int16_t hours, int16_t minutes, int16_t seconds);

/// "MM-DD-YY": the first six characters of a date text and its last two.
std::string ShortDate(const std::string& date);

}  // namespace cronella
