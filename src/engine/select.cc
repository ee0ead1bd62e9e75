/*
 * Chooses the event a node is to run next and stores it in the node's record. SelectRegular makes
 * up to two passes over the schedule, and MonthlyReplaces then decides whether the once-a-month
 * event takes that place; SelectNextEvent joins the two without side effects. SelectAndRecord
 * applies the same rules to the clock and the files, storing the regular choice before it looks at
 * the monthly one. The passes return the first match, so entries must arrive sorted by time for
 * the earliest to win.
 */
#include "engine/select.h"

#include "engine/status.h"
#include "platform/procedures.h"
#include "support/dattime_trap.h"
#include "support/text.h"
#include "toolkit/screens.h"

namespace cronella {

namespace {

// Position weekday - 1 of the days text stands for that day, and only a capital X counts. The
// length test covers texts cut short by an editor: with "XXXXX", weekday 6 is beyond the 5
// characters and does not run.
bool RunsOn(const EventEntry& e, int weekday) {
  return weekday >= 1 && static_cast<size_t>(weekday) <= e.run_days.size() &&
         e.run_days[weekday - 1] == 'X';
}

// One pass: nullopt when no entry runs on that weekday or none is a candidate.
template <class Candidate>
std::optional<size_t> Pass(const std::vector<EventEntry>& entries, int weekday,
                           Candidate candidate) {
  for (size_t i = 0; i < entries.size(); ++i)
    // A time PCBoard cannot run ("ab:cd" typed in an editor) is never armed.
    if (RunsOn(entries[i], weekday) && EventTimeValid(entries[i].event_time) &&
        candidate(entries[i].event_time))
      return i;
  return std::nullopt;
}

// The monthly and regular events are matched by hour only: "04:30" and "04:50" both give 4.
double Hour(const std::string& time) { return NumericValue(time.substr(0, 2)); }

}  // namespace

std::optional<size_t> SelectRegular(const std::vector<EventEntry>& entries, const std::string& now,
                                    int weekday) {
  // std::string compares as unsigned bytes, as the texts compare in DOS.
  if (auto today = Pass(entries, weekday, [&](const std::string& t) { return t > now; }))
    return today;
  // Sunday wraps to Monday: 7 % 7 + 1 = 1. With strict comparisons in both passes, an event at the
  // current minute is in neither, so at 04:00 a daily 04:00 yields nothing.
  const int tomorrow = weekday % 7 + 1;
  return Pass(entries, tomorrow, [&](const std::string& t) { return t < now; });
}

bool MonthlyReplaces(const MonthlyEvent& monthly, const std::string& now, int day_of_month,
                     int node, const std::string& selected_time) {
  // The validity test comes first so that no hour is taken from a malformed time. The last test is
  // still needed after the hours agree: at 04:40 a monthly 04:30 passes the hour checks but is
  // already over.
  return EventTimeValid(monthly.event_time) && NumericValue(monthly.day) == day_of_month &&
         RoundEven(NumericValue(monthly.node)) == node &&
         Hour(monthly.event_time) >= Hour(now) && Hour(monthly.event_time) == Hour(selected_time) &&
         monthly.event_time > now;
}

NextEvent SelectNextEvent(const std::vector<EventEntry>& entries, const std::string& now,
                          int weekday, int day_of_month, int node,
                          const std::optional<MonthlyEvent>& monthly) {
  NextEvent next;
  const auto chosen = SelectRegular(entries, now, weekday);
  // The monthly event can only replace a regular one, so without a regular choice it is not
  // considered.
  if (!chosen) return next;
  next.index = *chosen;
  next.kind = monthly && MonthlyReplaces(*monthly, now, day_of_month, node,
                                         entries[*chosen].event_time)
                  ? NextEvent::kMonthly
                  : NextEvent::kRegular;
  return next;
}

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
  record.run_days = "XXXXXXX";
  record.slide_flag = Upper(monthly.slide_flag);
  record.suspend_minutes = monthly.suspend_minutes;
  record.no_upload_flag = Upper(monthly.no_upload_flag);
  record.no_upload_minutes = monthly.no_upload_minutes;
  record.batch_file = Upper(monthly.batch_file);
  record.event_scheduled = "YES";
}

bool SelectAndRecord(Context& ctx, int n, NodeRecord& record,
                     const std::vector<EventEntry>& entries, ActivityLog& log) {
  Routine routine(ctx, kProcSelectNextEvent, kAreaReset);
  // The clock is read once, without seconds, so the regular and monthly choices are judged against
  // the same minute.
  const std::string now = ctx.clock.TimeText().substr(0, 5);
  const std::string date = ctx.clock.DateText();
  const int weekday = TodayDayNumber(ctx);
  // In a date such as 03-15-94 the two characters from index 3 are the day, 15.
  const int day_of_month = static_cast<int>(NumericValue(date.substr(3, 2)));

  const auto chosen = SelectRegular(entries, now, weekday);
  // Returns before the record is touched, so the caller still has the old values when it switches
  // the event off.
  if (!chosen) return false;
  RecordEntry(record, entries[*chosen]);
  WriteNodeEvent(ctx, n, record);
  // The record's fields have their widths: a hand-typed "Yes" is the flag "Y", as stored.
  record = NodeRecord::Decode(record.Encode());

  if (!MonthlyExists(ctx)) return true;
  StatusStep(ctx, "Reading Cronella.mth");
  const std::optional<MonthlyEvent> monthly = ReadMonthly(ctx);
  // The file exists but is too short. The regular event is already stored in the record at this
  // point.
  if (!monthly) {
    log.Line("*** ERROR Can not continue. " + MonthlyPath(ctx) + " NOT in Proper FORMAT!");
    throw ProgramEnd{0};
  }
  if (!MonthlyReplaces(*monthly, now, day_of_month, n, entries[*chosen].event_time)) return true;
  RecordMonthly(record, *monthly);
  WriteNodeEvent(ctx, n, record);
  // Read back so the caller gets the fields at their stored widths, as the regular event does
  // through Encode and Decode.
  record = ReadNode(ctx, n);
  log.Line("** Special Once A Month Event Will Be The Next Event. **");
  StatusStep(ctx, "Cronella.mth Next Event");
  Click(ctx);
  PauseForReader(ctx, 2);
  return true;
}

}  // namespace cronella
