/*
 * Turns a node's schedule file into a list of events and back: a count line, then seven lines per
 * event. ReadSchedule hands back whatever was parsed, including a wrong count or unfinished lines,
 * while ReadScheduleEntries fails when CountAbove holds. The other functions work on entries in
 * memory. WriteSchedule does not sort, so a caller that wants time order runs SortSchedule first.
 */
#include "data/schedule.h"

#include <algorithm>
#include <utility>

#include "support/text.h"

namespace cronella {

std::string SchedulePath(const std::string& node_path) { return RTrim(node_path) + "\\Cronella.dat"; }
std::string ScheduleBackupPath(const std::string& node_path) {
  return RTrim(node_path) + "\\Cronella.da$";
}

Schedule ParseSchedule(const std::string& text) {
  Schedule s;
  s.text = text;
  std::vector<std::string> lines = SplitLines(text);
  if (lines.empty()) throw Failure{kInputPastEnd};  // no count line
  // ToInt16: an absurd count is an overflow, not a huge allocation.
  s.count_line = ToInt16(NumericValue(lines[0]));
  // Blank lines at the very end (an editor's trailing newlines) carry nothing, but only where
  // they would be the start of an unfinished entry: an entry's last field may be blank.
  while (lines.size() > 1 && (lines.size() - 1) % 7 != 0 && Trim(lines.back()).empty())
    lines.pop_back();
  size_t at = 1;
  s.entries.reserve((lines.size() - 1) / 7);
  for (; at + 7 <= lines.size(); at += 7)
    s.entries.push_back({std::move(lines[at]), std::move(lines[at + 1]), std::move(lines[at + 2]),
                         std::move(lines[at + 3]), std::move(lines[at + 4]),
                         std::move(lines[at + 5]), std::move(lines[at + 6])});
  s.leftover_lines = lines.size() - at;
  return s;
}

Schedule ReadSchedule(Context& ctx, const std::string& path) {
  return Guarded(ctx, kFileSchedule, [&] { return ParseSchedule(ctx.files.ReadAll(path)); });
}

std::vector<EventEntry> ScheduleEntries(const Schedule& schedule) {
  if (schedule.CountAbove()) throw Failure{kInputPastEnd};
  return schedule.entries;
}

// The count is checked inside the guard, so a bad count is handled like a failed read, and a retry
// reads the file afresh.
std::vector<EventEntry> ReadScheduleEntries(Context& ctx, const std::string& path) {
  return Guarded(ctx, kFileSchedule,
                 [&] { return ScheduleEntries(ParseSchedule(ctx.files.ReadAll(path))); });
}

namespace {
bool Digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool EventTimeValid(const std::string& time) {
  // Trailing blanks are accepted, leading ones are not; "1:00" fails on its length and "24:00" on
  // its hour.
  const std::string t = RTrim(time);
  if (t.size() != 5 || !Digit(t[0]) || !Digit(t[1]) || t[2] != ':' || !Digit(t[3]) ||
      !Digit(t[4]))
    return false;
  return (t[0] - '0') * 10 + (t[1] - '0') <= 23 && (t[3] - '0') * 10 + (t[4] - '0') <= 59;
}

bool RunsOn(const EventEntry& entry, int weekday) {
  // Weekdays count from 1. A mask too short to reach the day means no run, and a lower-case "x"
  // does not count.
  return weekday >= 1 && static_cast<size_t>(weekday) <= entry.run_days.size() &&
         entry.run_days[weekday - 1] == 'X';
}

void SortSchedule(std::vector<EventEntry>& entries) {
  if (entries.size() < 2) return;
  // Keys are worked out once per entry, not once per comparison.
  struct Keyed {
    double hour, minute;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& t = entries[i].event_time;
    // The minute is the last two characters: "01:30" gives 1 and 30. A time shorter than two
    // characters serves whole as both keys.
    keyed.push_back({NumericValue(t.substr(0, 2)),
                     NumericValue(t.size() >= 2 ? t.substr(t.size() - 2) : t), i});
  }
  auto earlier = [](const Keyed& a, const Keyed& b) {
    return a.hour != b.hour ? a.hour < b.hour : a.minute < b.minute;
  };
  // A schedule a reset sorted before stays as it is.
  if (std::is_sorted(keyed.begin(), keyed.end(), earlier)) return;
  // Stable, so events at the same time keep their order in the file.
  std::stable_sort(keyed.begin(), keyed.end(), earlier);
  std::vector<EventEntry> sorted;
  sorted.reserve(entries.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

std::string FormatSchedule(const std::vector<EventEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(1 + 7 * entries.size());
  // Taken from the list itself, so a wrong count read earlier is not written back.
  lines.push_back(std::to_string(entries.size()));
  for (const EventEntry& e : entries) {
    // Time, days and minutes go out as held; only the flags and the batch file are put in upper
    // case.
    lines.push_back(e.event_time);
    lines.push_back(e.run_days);
    lines.push_back(e.suspend_minutes);
    lines.push_back(Upper(e.slide_flag));
    lines.push_back(Upper(e.no_upload_flag));
    lines.push_back(e.no_upload_minutes);
    lines.push_back(Upper(e.batch_file));
  }
  return JoinLines(lines);
}

void WriteSchedule(Context& ctx, const std::string& path, const std::vector<EventEntry>& entries) {
  const std::string text = FormatSchedule(entries);
  Guarded(ctx, kFileSchedule,
          [&] { ctx.files.CheckAndWrite(path, [&] { ctx.files.Replace(path, text); }); });
}

}  // namespace cronella
