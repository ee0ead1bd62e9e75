// Cronella.dat: a node's event schedule, a DOS text file in the node directory.
//
//   line 1           the number of events N (numeric value, rounded)
//   lines 2..7N+1    N entries of seven lines each:
//                    EventTime "HH:MM", RunDays (7 characters, Monday first, "X" runs),
//                    SuspendMinutes "00"-"59", SlideFlag "Y"/"N", NoUploadFlag "Y"/"N",
//                    NoUploadMinutes "00"-"59", BatchFile (full path, at most 50 characters)
//
// A file of fewer than 30 bytes is not in proper format. The console and the engine read a
// schedule the same way (ParseSchedule): every complete entry the file holds is an event,
// whatever the count line says, so that no path drops an entry a hand-edited count line left
// out; a rewrite then writes the true count. A count line above the entries is a file that
// ends inside an entry: the engine fails on it (62), and the event list leaves it as it is and
// says so, since a rewrite would make it look mended and the lost event would not be missed.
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

/// A schedule as read: what the console lists, the engine arms and the verification checks.
struct Schedule {
  std::string text;                 // the file as read (a save checks it is still so)
  int count_line = 0;               // line 1's numeric value, rounded
  std::vector<EventEntry> entries;  // every complete entry, in file order
  size_t leftover_lines = 0;        // lines after the last complete entry (blank ones at the
                                    // very end, an editor's empty lines, are not counted)
  /// The file ends inside an entry.
  bool Partial() const { return leftover_lines > 0; }
  bool CountAgrees() const { return count_line == static_cast<int>(entries.size()); }
  /// The count line names entries the file does not hold whole.
  bool CountAbove() const { return count_line > static_cast<int>(entries.size()); }
};

/// Parses the text of a schedule. No count line is failure 62; an absurd count overflows (6).
Schedule ParseSchedule(const std::string& text);
/// Reads a schedule (shared input). File code 1.
Schedule ReadSchedule(Context& ctx, const std::string& path);
/// The entries the engine selects from: all of them, but a count line above them is a file
/// that ends inside a counted entry, failure 62 (read past its end).
std::vector<EventEntry> ScheduleEntries(const Schedule& schedule);
/// ReadSchedule then ScheduleEntries, both under file code 1: the node reset's read.
std::vector<EventEntry> ReadScheduleEntries(Context& ctx, const std::string& path);

/// An event time PCBoard can run: exactly "HH:MM", two digits, a colon, two digits, hour
/// 00-23 and minute 00-59. Blanks after it (an editor's) are allowed.
bool EventTimeValid(const std::string& time);
/// True when the entry runs on `weekday` (1 Monday to 7): its RunDays has an X there.
bool RunsOn(const EventEntry& entry, int weekday);
/// Ascending by hour, then minute (numeric values of the time's first and last two
/// characters); all fields of an entry move together.
void SortSchedule(std::vector<EventEntry>& entries);
/// The file text: the count, then each entry's seven lines, CR LF after each. SlideFlag,
/// NoUploadFlag and BatchFile are written upper case, as the system always stores them.
std::string FormatSchedule(const std::vector<EventEntry>& entries);
/// Rewrites the whole file (atomically), under the file's check-and-write lock. File code 1.
void WriteSchedule(Context& ctx, const std::string& path, const std::vector<EventEntry>& entries);

}  // namespace cronella
