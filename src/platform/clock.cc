/*
 * Supplies the program's time in two forms: the host's real clock and a fake one that moves only
 * when told to. Both write the date and time texts through one formatter and turn local dates into
 * epoch seconds through mktime, so the process's time zone applies to either. The fake clock holds
 * a day number and the seconds into that day, and the civil date conversions carry it between that
 * form and year, month and day.
 */
#include "platform/clock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>

namespace cronella {
namespace {

std::string Format(const char* fmt, int a, int b, int c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

struct tm LocalNow() {
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  return tm;
}

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so a leap day falls at the end of the
  // counted year. 03-01-2000 gives era 5 and day 0 of it: 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing. The last day of an era, 146096, gives 145999 / 365 =
  // 399; without the final term it would give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*m <= 2));
}

// The first pass of a repeated hour.
int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int sec) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // Has mktime find out whether daylight saving time holds; 0 would take a summer time as standard
  // time, an hour off.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

}  // namespace

int64_t Clock::EpochSeconds() {
  int mo = 1, d = 1, y = 2000, h = 0, mi = 0, sec = 0;
  std::sscanf(DateText().c_str(), "%d-%d-%d", &mo, &d, &y);
  std::sscanf(TimeText().c_str(), "%d:%d:%d", &h, &mi, &sec);
  return LocalEpoch(y, mo, d, h, mi, sec);
}

int64_t RealClock::EpochSeconds() { return static_cast<int64_t>(time(nullptr)); }

std::string RealClock::DateText() {
  struct tm tm = LocalNow();
  return Format("%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

std::string RealClock::TimeText() {
  struct tm tm = LocalNow();
  return Format("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

double RealClock::SecondsSinceMidnight() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm {};
  localtime_r(&ts.tv_sec, &tm);
  return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
}

double RealClock::Monotonic() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void RealClock::Sleep(double seconds) {
  if (seconds <= 0) return;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  // An interrupted nanosleep leaves the unslept time in ts, so each further call sleeps only the
  // remainder.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

FakeClock::FakeClock(const std::string& date, const std::string& time) { Set(date, time); }

// Leaves monotonic_ and slept_ alone, so setting a new date does not disturb deadlines.
void FakeClock::Set(const std::string& date, const std::string& time) {
  int mo = 1, d = 1, y = 2000, h = 0, mi = 0, s = 0;
  std::sscanf(date.c_str(), "%d-%d-%d", &mo, &d, &y);
  std::sscanf(time.c_str(), "%d:%d:%d", &h, &mi, &s);
  day_ = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  seconds_ = h * 3600.0 + mi * 60.0 + s;
}

void FakeClock::Advance(double seconds) {
  monotonic_ += seconds;
  seconds_ += seconds;
  // Carries whole days: 2 seconds after 23:59:59 makes 86401, which becomes second 1 of the next
  // day.
  while (seconds_ >= 86400) {
    seconds_ -= 86400;
    ++day_;
  }
}

std::string FakeClock::DateText() {
  int y, m, d;
  CivilFromDays(day_, &y, &m, &d);
  return Format("%02d-%02d-%04d", m, d, y);
}

std::string FakeClock::TimeText() {
  int s = static_cast<int>(std::floor(seconds_));
  return Format("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}

int64_t FakeClock::EpochSeconds() {
  int y, m, d;
  CivilFromDays(day_, &y, &m, &d);
  const int s = static_cast<int>(std::floor(seconds_));
  // Goes through local time because day_ counts local days; day_ * 86400 would ignore the zone's
  // offset.
  return LocalEpoch(y, m, d, s / 3600, s / 60 % 60, s % 60);
}

double FakeClock::SecondsSinceMidnight() { return seconds_; }
double FakeClock::Monotonic() { return monotonic_; }

void FakeClock::Sleep(double seconds) {
  if (seconds <= 0) return;
  slept_ += seconds;
  Advance(seconds);
}

void ReadTimeZoneOnce() {
  // A TZ that is set, even to an empty text, is kept.
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace cronella
