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
#include "platform/context.h"

namespace cronella {

/// What the selection chose.
struct NextEvent {
  enum Kind { kNone, kRegular, kMonthly } kind = kNone;
  size_t index = 0;  // kRegular and kMonthly: the regular entry chosen first (0-based)
};

/// The today pass, then the tomorrow pass. `now` is "HH:MM", compared with each EventTime as
/// text; `weekday` 1 (Monday) to 7. The first candidate in list order wins.
std::optional<size_t> SelectRegular(const std::vector<EventEntry>& entries, const std::string& now,
                                    int weekday);

/// True when the monthly event takes the place of a regular event at `selected_time`: its day
/// is today's, its node is `node`, its hour is not before now's and equals the selected
/// event's hour, and its time is still ahead of now (an earlier time would fire tomorrow).
bool MonthlyReplaces(const MonthlyEvent& monthly, const std::string& now, int day_of_month,
                     int node, const std::string& selected_time);

/// The whole selection as a pure function of its inputs.
NextEvent SelectNextEvent(const std::vector<EventEntry>& entries, const std::string& now,
                          int weekday, int day_of_month, int node,
                          const std::optional<MonthlyEvent>& monthly);

/// Copies an entry, or the monthly event, into the record's next event ("YES").
void RecordEntry(NodeRecord& record, const EventEntry& entry);
void RecordMonthly(NodeRecord& record, const MonthlyEvent& monthly);

/// Runs the selection for node n against the clock: records the choice and writes the record
/// back, reads Cronella.mth and applies the override. Returns false when there is no event
/// (the caller deactivates). A monthly file shorter than 30 bytes ends the program.
bool SelectAndRecord(Context& ctx, int n, NodeRecord& record,
                     const std::vector<EventEntry>& entries, ActivityLog& log);

}  // namespace cronella
