/*
 * Works out the whole view in the constructor: on a day that skips minutes it gathers the minutes
 * in use, gives each skipped one a free minute and builds re-timed copies. Early returns leave
 * changed_ false, and the accessors then hand out the caller's own objects.
 */
#include "engine/dayview.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/wallclock.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {

// Reads the digits by position, so callers check EventTimeValid first; "02:30" gives 150.
int MinuteOf(const std::string& time) {
  const std::string t = RTrim(time);
  return ((t[0] - '0') * 10 + (t[1] - '0')) * 60 + (t[3] - '0') * 10 + (t[4] - '0');
}

bool Shows(const std::string& date, int minute) { return !InstantsOf(date, minute).empty(); }

// A day the clock skips no minute of runs from 00:00 to 23:59 in 1439 minutes or more.
bool SkipsMinutes(const std::string& date) {
  // With 02:00 to 03:00 skipped, 00:00 and 23:59 lie only 1379 minutes apart. An empty list means
  // that end of the day is itself skipped.
  const std::vector<int64_t> first = InstantsOf(date, 0);
  const std::vector<int64_t> last = InstantsOf(date, 1439);
  return first.empty() || last.empty() || last.back() - first.front() < 1439 * 60;
}

}  // namespace

DayView::DayView(const std::string& date, const std::vector<EventEntry>& schedule,
                 const std::optional<MonthlyEvent>& monthly, int node)
    : date_(date), weekday_(WeekdayNumber(date)), schedule_(schedule), monthly_(monthly) {
  if (!SkipsMinutes(date)) return;
  auto runs = [this](const EventEntry& e) {
    return RunsOn(e, weekday_) && EventTimeValid(e.event_time);
  };
  const bool monthly_today =
      monthly && EventTimeValid(monthly->event_time) && MonthlyFor(*monthly, node, DateDay(date));
  // As sets, these merge events of equal time: two at 02:10 move together to one minute.
  std::set<int> taken, skipped;
  auto note = [&](const std::string& time) {
    const int m = MinuteOf(time);
    (Shows(date, m) ? taken : skipped).insert(m);
  };
  for (const EventEntry& e : schedule)
    if (runs(e)) note(e.event_time);
  if (monthly_today) note(monthly->event_time);
  if (skipped.empty()) return;

  std::map<int, std::optional<int>> shown;  // a skipped minute: where it is shown, if anywhere
  int next = 0;
  for (int m : skipped) {
    // With 03:00 taken, 02:10 goes to 03:01, and next makes 02:50 start at 03:02, which keeps
    // their order.
    int s = std::max(m, next);
    while (s < 1440 && (!Shows(date, s) || taken.count(s))) ++s;
    if (s == 1440) {
      shown[m] = std::nullopt;  // the day ends first
      continue;
    }
    shown[m] = s;
    taken.insert(s);
    next = s + 1;
    moved_.emplace_back(HourMinute(m), HourMinute(s));
  }
  auto place = [&](const std::string& time) { return shown.find(MinuteOf(time)); };
  for (const EventEntry& e : schedule) {
    // Entries that do not run that day keep their time, even a skipped one.
    if (!runs(e) || place(e.event_time) == shown.end()) {
      shown_.push_back(e);
      continue;
    }
    const std::optional<int> s = place(e.event_time)->second;
    if (!s) continue;
    shown_.push_back(e);
    shown_.back().event_time = HourMinute(*s);
  }
  // A moved entry can now belong behind later ones, as 02:10 shown at 03:01 does behind 03:00.
  SortSchedule(shown_);
  shown_monthly_ = monthly;
  if (monthly_today && place(monthly->event_time) != shown.end()) {
    if (const std::optional<int> s = place(monthly->event_time)->second)
      shown_monthly_->event_time = HourMinute(*s);
    else
      shown_monthly_.reset();
  }
  changed_ = true;
}

std::string DayView::ScheduleTime(const std::string& shown) const {
  const std::string t = RTrim(shown);
  for (const auto& [from, to] : moved_)
    if (to == t) return from;
  return t;
}

}  // namespace cronella
