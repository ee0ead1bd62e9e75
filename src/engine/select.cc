/*
 * Picks the schedule entry or monthly event a node should arm and copies it into the node's
 * record. The selection functions only compute: a pass over today's entries, then one over
 * tomorrow's, then the question whether the monthly event takes the place of the result.
 * SelectAndRecord is the step with effects, and it changes and writes the record only when the
 * plan says to arm.
 */
#include "engine/select.h"

#include "engine/status.h"
#include "platform/procedures.h"
#include "support/dattime.h"
#include "support/dattime_trap.h"
#include "support/text.h"
#include "toolkit/screens.h"

namespace cronella {

namespace {

// One pass: nullopt when no entry runs on that weekday or none is a candidate.
template <class Candidate>
std::optional<size_t> Pass(const std::vector<EventEntry>& entries, int weekday,
                           Candidate candidate) {
  // List order decides, not the clock, so the earliest time wins only in a sorted list. With
  // 01:00, 06:00, 08:00 and a today pass at 05:00, 01:00 fails and index 1 is returned.
  for (size_t i = 0; i < entries.size(); ++i)
    // A time PCBoard cannot run ("ab:cd" typed in an editor) is never armed.
    if (RunsOn(entries[i], weekday) && EventTimeValid(entries[i].event_time) &&
        candidate(entries[i].event_time))
      return i;
  return std::nullopt;
}

// The today pass, then the tomorrow pass: the entry and whether it is tomorrow's.
std::optional<std::pair<size_t, bool>> Regular(const std::vector<EventEntry>& today, int weekday,
                                               const std::vector<EventEntry>& tomorrow,
                                               int tomorrow_weekday, const std::string& now) {
  // std::string compares as unsigned bytes, as the texts compare in DOS.
  if (auto i = Pass(today, weekday, [&](const std::string& t) { return t > now; }))
    return std::make_pair(*i, false);
  // Both comparisons are strict, so an entry at exactly the current minute is taken by neither
  // pass. An 11:00 entry for tomorrow also fails at 10:00, because by time of day alone it would
  // come due today.
  if (auto i = Pass(tomorrow, tomorrow_weekday, [&](const std::string& t) { return t < now; }))
    return std::make_pair(*i, true);
  return std::nullopt;
}

}  // namespace

std::optional<size_t> SelectRegular(const std::vector<EventEntry>& entries, const std::string& now,
                                    int weekday) {
  // Weekdays run 1 to 7, so the next day wraps: 5 gives 6, and 7 gives 7 % 7 + 1 = 1.
  const auto chosen = Regular(entries, weekday, entries, weekday % 7 + 1, now);
  return chosen ? std::optional<size_t>(chosen->first) : std::nullopt;
}

NextEvent SelectNextEvent(const std::vector<EventEntry>& entries, const std::string& now,
                          int weekday, int day_of_month, int node,
                          const std::optional<MonthlyEvent>& monthly) {
  NextEvent next;
  const auto chosen = SelectRegular(entries, now, weekday);
  std::optional<std::string> regular;
  if (chosen) {
    next.kind = NextEvent::kRegular;
    next.index = *chosen;
    // The index alone does not say which pass found it, but the time does: the today pass accepts
    // only later times, the tomorrow pass only earlier ones.
    next.tomorrow = !(entries[*chosen].event_time > now);
    regular = entries[*chosen].event_time;
  }
  // An empty regular time tells MonthlyArms there is no competing event. When the monthly event
  // wins, index keeps the regular entry's value, so read it only for kRegular.
  if (monthly && MonthlyArms(*monthly, now, day_of_month, node, regular)) {
    next.kind = NextEvent::kMonthly;
    next.tomorrow = false;
  }
  return next;
}

NextEvent SelectNextEvent(const DayView& today, const DayView& tomorrow, const std::string& now,
                          int node) {
  NextEvent next;
  const auto chosen =
      Regular(today.entries(), today.weekday(), tomorrow.entries(), tomorrow.weekday(), now);
  const std::optional<MonthlyEvent>& monthly = today.monthly();
  std::optional<std::string> regular;
  bool same_hour = false;
  if (chosen) {
    // The two views have separate entry lists, so the index must be used with the view whose pass
    // produced it.
    const DayView& day = chosen->second ? tomorrow : today;
    next.kind = NextEvent::kRegular;
    next.index = chosen->first;
    next.tomorrow = chosen->second;
    regular = day.entries()[chosen->first].event_time;
    // Hours are compared on schedule times, not on the times the views show: 04:10 and 04:30 both
    // give 4, so same_hour is true.
    if (monthly)
      same_hour = NumericValue(day.ScheduleTime(*regular).substr(0, 2)) ==
                  NumericValue(today.ScheduleTime(monthly->event_time).substr(0, 2));
  }
  if (monthly && MonthlyArms(*monthly, now, DateDay(today.date()), node, regular, same_hour)) {
    next.kind = NextEvent::kMonthly;
    next.tomorrow = false;
  }
  return next;
}

// Only the next-event fields change; others, such as board_tag, keep their values.
void RecordEntry(NodeRecord& record, const EventEntry& entry) {
  record.event_time = entry.event_time;
  record.run_days = entry.run_days;
  record.slide_flag = Upper(entry.slide_flag);
  record.suspend_minutes = entry.suspend_minutes;
  record.no_upload_flag = Upper(entry.no_upload_flag);
  record.no_upload_minutes = entry.no_upload_minutes;
  record.batch_file = Upper(entry.batch_file);
  record.event_scheduled = "YES";
}

void RecordMonthly(NodeRecord& record, const MonthlyEvent& monthly) {
  record.event_time = monthly.event_time;
  // The monthly event is chosen by day of the month, so every weekday is marked and none can
  // exclude it.
  record.run_days = "XXXXXXX";
  record.slide_flag = Upper(monthly.slide_flag);
  record.suspend_minutes = monthly.suspend_minutes;
  record.no_upload_flag = Upper(monthly.no_upload_flag);
  record.no_upload_minutes = monthly.no_upload_minutes;
  record.batch_file = Upper(monthly.batch_file);
  record.event_scheduled = "YES";
}

ArmingPlan SelectAndRecord(Context& ctx, int n, NodeRecord& record,
                           const std::vector<EventEntry>& entries, ActivityLog& log) {
  Routine routine(ctx, kProcSelectNextEvent, kAreaReset);
  const int64_t now = ctx.clock.EpochSeconds();
  std::optional<MonthlyEvent> monthly;
  // No monthly file is a normal case and leaves monthly empty. A file that exists but cannot be
  // read as one ends the program before the record is touched.
  if (MonthlyExists(ctx)) {
    StatusStep(ctx, "Reading Cronella.mth");
    monthly = ReadMonthly(ctx);
    if (!monthly) {
      log.Line("*** ERROR Can not continue. " + MonthlyPath(ctx) + " NOT in Proper FORMAT!");
      throw ProgramEnd{ctx.refusal_exit_code};
    }
  }
  const ArmingPlan plan = PlanArming(entries, monthly, n, now);
  // For any other kind the record is neither changed nor written, and the caller acts on the plan.
  if (plan.kind != ArmingPlan::kArm) return plan;
  // Fields are copied one by one because assigning the whole record would also overwrite those
  // that do not belong to the event.
  NodeRecord chosen = plan.event;
  record.event_time = chosen.event_time;
  record.run_days = chosen.run_days;
  record.slide_flag = chosen.slide_flag;
  record.suspend_minutes = chosen.suspend_minutes;
  record.no_upload_flag = chosen.no_upload_flag;
  record.no_upload_minutes = chosen.no_upload_minutes;
  record.batch_file = chosen.batch_file;
  record.event_scheduled = chosen.event_scheduled;
  WriteNodeEvent(ctx, n, record);
  // The record's fields have their widths: a hand-typed "Yes" is the flag "Y", as stored.
  record = NodeRecord::Decode(record.Encode());
  // The time now comes from the decoded fixed-width record, so trailing blanks are trimmed for the
  // log.
  if (!plan.moved_from.empty())
    log.Line("The clock skips " + plan.moved_from + " today: the event is armed for " +
             RTrim(record.event_time) + ", a minute of its own after the jump");
  // The notice and its pause come after the write, so the record is already stored while the
  // reader waits.
  if (plan.monthly) {
    log.Line("** Special Once A Month Event Will Be The Next Event. **");
    StatusStep(ctx, "Cronella.mth Next Event");
    Click(ctx);
    PauseForReader(ctx, 2);
  }
  return plan;
}

}  // namespace cronella
