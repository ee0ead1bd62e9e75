// Cronella.mth: the once-a-month event, a DOS text file of eight lines in the home directory:
// node number, day of month, EventTime, SuspendMinutes, SlideFlag, NoUploadFlag,
// NoUploadMinutes, BatchFile. A file of fewer than 30 bytes is not in proper format.
#pragma once

#include <optional>
#include <string>

#include "platform/context.h"

namespace cronella {

struct MonthlyEvent {
  std::string node;
  std::string day;
  std::string event_time;
  std::string suspend_minutes;
  std::string slide_flag;
  std::string no_upload_flag;
  std::string no_upload_minutes;
  std::string batch_file;
};

/// Home directory + "CRONELLA.MTH".
std::string MonthlyPath(const Context& ctx);
/// FileExists on the full name.
/// True when the event is node `node`'s on day `day_of_month` (its fields as numbers, the
/// node rounded as the system rounds it).
bool MonthlyFor(const MonthlyEvent& event, int node, int day_of_month);

bool MonthlyExists(Context& ctx);
/// Reads the file (shared). Empty when it is shorter than 30 bytes; fewer than eight lines
/// is failure 62. File code 13.
std::optional<MonthlyEvent> ReadMonthly(Context& ctx);
/// Rewrites the eight lines (atomically), under the file's check-and-write lock. File code 13.
void WriteMonthly(Context& ctx, const MonthlyEvent& event);

}  // namespace cronella
