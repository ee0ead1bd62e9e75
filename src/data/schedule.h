// Cronella.dat: a node's event schedule, a DOS text file in the node directory.
//
//   line 1           the number of events N (numeric value, rounded)
//   lines 2..7N+1    N entries of seven lines each:
//                    EventTime "HH:MM", RunDays (7 characters, Monday first, "X" runs),
//                    SuspendMinutes "00"-"59", SlideFlag "Y"/"N", NoUploadFlag "Y"/"N",
//                    NoUploadMinutes "00"-"59", BatchFile (full path, at most 50 characters)
//
// Nothing after entry N is read. A file of fewer than 30 bytes is not in proper format.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

struct EventEntry {
  std::string event_time;
  std::string run_days;
  std::string suspend_minutes;
  std::string slide_flag;
  std::string no_upload_flag;
  std::string no_upload_minutes;
  std::string batch_file;
};

constexpr long long kMinScheduleBytes = 30;

/// RTrim(node_path) + "\Cronella.dat" and + "\Cronella.da$".
std::string SchedulePath(const std::string& node_path);
std::string ScheduleBackupPath(const std::string& node_path);

/// Parses the text of a schedule; a count larger than the entries present is failure 62.
std::vector<EventEntry> ParseSchedule(const std::string& text);
/// Reads a schedule (shared input). File code 1.
std::vector<EventEntry> ReadSchedule(Context& ctx, const std::string& path);
/// Ascending by hour, then minute (numeric values of the time's first and last two
/// characters); all fields of an entry move together.
void SortSchedule(std::vector<EventEntry>& entries);
/// The file text: the count, then each entry's seven lines, CR LF after each. SlideFlag,
/// NoUploadFlag and BatchFile are written upper case, as the system always stores them.
std::string FormatSchedule(const std::vector<EventEntry>& entries);
/// Rewrites the whole file (atomically). File code 1.
void WriteSchedule(Context& ctx, const std::string& path, const std::vector<EventEntry>& entries);

}  // namespace cronella
