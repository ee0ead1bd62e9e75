#include "engine/wallclock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>

namespace cronella {

namespace {

struct tm Local(int64_t epoch) {
  const time_t t = static_cast<time_t>(epoch);
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

bool ParseDate(const std::string& date, int& y, int& m, int& d) {
  return std::sscanf(date.c_str(), "%d-%d-%d", &m, &d, &y) == 3;
}

std::string DateOf(const struct tm& tm) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return buf;
}

}  // namespace

WallMinute WallAt(int64_t epoch) {
  const struct tm tm = Local(epoch);
  return {DateOf(tm), tm.tm_hour * 60 + tm.tm_min};
}

int64_t MinuteStart(int64_t epoch) {
  const struct tm tm = Local(epoch);
  return epoch - tm.tm_sec;
}

std::vector<int64_t> InstantsOf(const std::string& date, int minute) {
  // The same dates and minutes come back for every node of a reset, and each costs the C
  // library two conversions and a check: they are kept while the time zone is the same.
  static std::string zone;
  static std::map<std::pair<std::string, int>, std::vector<int64_t>> known;
  const char* tz = std::getenv("TZ");
  if ((tz ? tz : "") != zone || known.size() >= 4096) {
    known.clear();
    zone = tz ? tz : "";
  }
  const auto key = std::make_pair(date, minute);
  if (auto it = known.find(key); it != known.end()) return it->second;
  std::vector<int64_t>& out = known[key];
  int y = 0, m = 0, d = 0;
  if (!ParseDate(date, y, m, d)) return out;
  // mktime with each of the two settings of daylight saving time; a result whose clock reads
  // back otherwise was normalised out of a skipped hour.
  for (int dst : {1, 0}) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = minute / 60;
    tm.tm_min = minute % 60;
    tm.tm_isdst = dst;
    const time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) continue;
    const struct tm back = Local(t);
    if (back.tm_year != y - 1900 || back.tm_mon != m - 1 || back.tm_mday != d ||
        back.tm_hour * 60 + back.tm_min != minute)
      continue;
    const int64_t e = static_cast<int64_t>(t);
    if (out.empty()) out.push_back(e);
    else if (out[0] != e) out.insert(e < out[0] ? out.begin() : out.end(), e);
  }
  return out;
}

std::string NextDate(const std::string& date) {
  int y = 0, m = 0, d = 0;
  ParseDate(date, y, m, d);
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d + 1;
  tm.tm_hour = 12;  // noon: never in a changed hour
  tm.tm_isdst = -1;
  mktime(&tm);
  return DateOf(tm);
}

std::optional<int64_t> NextShowing(int minute, int64_t from) {
  std::string date = WallAt(from).date;
  for (int d = 0; d < 3; ++d, date = NextDate(date))
    for (int64_t j : InstantsOf(date, minute))
      if (j >= from) return j;
  return std::nullopt;
}

bool SteadyBetween(int64_t from, int64_t to) {
  return Local(from).tm_gmtoff == Local(to).tm_gmtoff;
}

std::string HourMinute(int minute) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60 % 24, minute % 60);
  return buf;
}

}  // namespace cronella
