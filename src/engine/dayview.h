// A node's event times of one day as the clock shows them.
//
// On the day the clock skips an hour, cron runs every job of the skipped hour at the jump.
// PCBoard runs one event at a time, fired by the one time it is armed with: so each skipped
// time of an event that runs that day is shown at a minute of its own after the jump, the
// skipped times in their order, each at the first minute no event of the day holds yet. Two
// events the jump would bring together (02:10 and 02:50, or 02:00 and the day's own 03:00)
// then both run, one after the other. On any other day the times are the schedule's.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/monthly.h"
#include "data/schedule.h"

namespace cronella {

class DayView {
 public:
  /// The view of `date` ("MM-DD-YYYY") of a sorted schedule and of the monthly event of
  /// `node`. The schedule and the monthly event must outlive the view.
  DayView(const std::string& date, const std::vector<EventEntry>& schedule,
          const std::optional<MonthlyEvent>& monthly, int node);

  const std::string& date() const { return date_; }
  int weekday() const { return weekday_; }
  /// The entries with the times shown, sorted by them. A skipped time with no free minute
  /// left that day is not among them.
  const std::vector<EventEntry>& entries() const { return changed_ ? shown_ : schedule_; }
  /// The monthly event with its time shown (as given on any day but a skipping one).
  const std::optional<MonthlyEvent>& monthly() const {
    return changed_ ? shown_monthly_ : monthly_;
  }
  /// The schedule's time that the clock shows as `shown` ("HH:MM") that day.
  std::string ScheduleTime(const std::string& shown) const;

 private:
  std::string date_;
  int weekday_ = 0;
  const std::vector<EventEntry>& schedule_;
  const std::optional<MonthlyEvent>& monthly_;
  std::vector<EventEntry> shown_;
  std::optional<MonthlyEvent> shown_monthly_;
  std::vector<std::pair<std::string, std::string>> moved_;  // (schedule's time, shown time)
  bool changed_ = false;
};

}  // namespace cronella
