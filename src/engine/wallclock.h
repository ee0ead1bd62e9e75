// The local wall clock against absolute time (seconds since the epoch), for the two days a
// year the clock changes: a local time that the clock skips, or shows twice. The host's time
// zone (TZ) decides; everything here is a pure function of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cronella {

/// The local clock at an instant: the date "MM-DD-YYYY" and the minute of the day 0-1439.
struct WallMinute {
  std::string date;
  int minute = 0;
};
WallMinute WallAt(int64_t epoch);

/// The start of the minute that holds `epoch`.
int64_t MinuteStart(int64_t epoch);

/// The instants (starts of minutes, ascending) at which the clock shows `minute` on `date`:
/// none in a skipped hour, two in a repeated hour, else one.
std::vector<int64_t> InstantsOf(const std::string& date, int minute);

/// The first instant from `from` on at which the clock shows `minute` (within three days).
std::optional<int64_t> NextShowing(int minute, int64_t from);

/// The date after `date` ("MM-DD-YYYY").
std::string NextDate(const std::string& date);

/// True when the clock keeps one offset from UTC from `from` to `to`: no change between.
bool SteadyBetween(int64_t from, int64_t to);

/// "HH:MM" of a minute of the day.
std::string HourMinute(int minute);

}  // namespace cronella
