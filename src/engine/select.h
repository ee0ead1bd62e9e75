// Next-event selection: the one event of a node's schedule that PCBoard, which knows only a
// time of day, will really run next — later today, or tomorrow at a time already past today —
// possibly replaced by the once-a-month event on its day.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/actlog.h"
#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/schedule.h"
#include "engine/dayview.h"
#include "engine/nodestate.h"
#include "platform/context.h"

namespace cronella {

/// What the selection chose.
struct NextEvent {
  enum Kind { kNone, kRegular, kMonthly } kind = kNone;
  size_t index = 0;       // kRegular: the entry chosen (0-based)
  bool tomorrow = false;  // kRegular: from the tomorrow pass
};

/// The today pass, then the tomorrow pass. `now` is "HH:MM", compared with each EventTime as
/// text; `weekday` 1 (Monday) to 7. The first candidate in list order wins.
std::optional<size_t> SelectRegular(const std::vector<EventEntry>& entries, const std::string& now,
                                    int weekday);

/// The whole selection as a pure function of its inputs. On its day the monthly event is
/// chosen when it is still ahead and either the earliest event ahead or in the hour of the
/// regular event chosen (MonthlyArms); with no regular event it may be the only one.
NextEvent SelectNextEvent(const std::vector<EventEntry>& entries, const std::string& now,
                          int weekday, int day_of_month, int node,
                          const std::optional<MonthlyEvent>& monthly);

/// The same selection on the times the clock shows: today's and tomorrow's views (the index
/// is into the entries of the view the event is taken from). The monthly event's hour rule
/// takes the schedule's times.
NextEvent SelectNextEvent(const DayView& today, const DayView& tomorrow, const std::string& now,
                          int node);

/// Copies an entry, or the monthly event, into the record's next event ("YES").
void RecordEntry(NodeRecord& record, const EventEntry& entry);
void RecordMonthly(NodeRecord& record, const MonthlyEvent& monthly);

/// Runs the selection for node n against the clock (PlanArming): reads Cronella.mth, records
/// an event to arm and writes the record back. The caller activates (kArm), deactivates (kOff)
/// or holds the event off (kHold). A monthly file shorter than 30 bytes ends the program.
ArmingPlan SelectAndRecord(Context& ctx, int n, NodeRecord& record,
                           const std::vector<EventEntry>& entries, ActivityLog& log);

}  // namespace cronella
