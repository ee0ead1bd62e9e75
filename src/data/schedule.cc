#include "data/schedule.h"

#include <algorithm>

#include "support/text.h"

namespace cronella {

std::string SchedulePath(const std::string& node_path) { return RTrim(node_path) + "\\Cronella.dat"; }
std::string ScheduleBackupPath(const std::string& node_path) {
  return RTrim(node_path) + "\\Cronella.da$";
}

std::vector<EventEntry> ParseSchedule(const std::string& text) {
  LineReader in(text);
  // ToInt16: an absurd count is an overflow, not a huge allocation.
  const int count = ToInt16(NumericValue(in.Next()));
  std::vector<EventEntry> entries;
  for (int i = 0; i < count; ++i) {
    EventEntry e;
    e.event_time = in.Next();
    e.run_days = in.Next();
    e.suspend_minutes = in.Next();
    e.slide_flag = in.Next();
    e.no_upload_flag = in.Next();
    e.no_upload_minutes = in.Next();
    e.batch_file = in.Next();
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<EventEntry> ReadSchedule(Context& ctx, const std::string& path) {
  return Guarded(ctx, kFileSchedule, [&] { return ParseSchedule(ctx.files.ReadAll(path)); });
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
    keyed.push_back({NumericValue(t.substr(0, 2)),
                     NumericValue(t.size() >= 2 ? t.substr(t.size() - 2) : t), i});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.hour != b.hour ? a.hour < b.hour : a.minute < b.minute;
  });
  std::vector<EventEntry> sorted;
  sorted.reserve(entries.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

std::string FormatSchedule(const std::vector<EventEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(1 + 7 * entries.size());
  lines.push_back(std::to_string(entries.size()));
  for (const EventEntry& e : entries) {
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
  Guarded(ctx, kFileSchedule, [&] { ctx.files.Replace(path, text); });
}

}  // namespace cronella
