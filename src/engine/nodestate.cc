#include "engine/nodestate.h"

#include <cctype>

#include "data/boardfile.h"
#include "engine/activate.h"
#include "engine/arm15.h"
#include "engine/arming.h"
#include "engine/dayview.h"
#include "engine/select.h"
#include "engine/wallclock.h"
#include "platform/files.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {

constexpr int64_t kMinute = 60;
// A hold lasts at most until the repeated hour (and a minute) has passed.
constexpr int kHoldSearchMinutes = 3 * 60;

bool StartsNoCase(const std::string& text, const std::string& prefix) {
  return Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

bool DriveLine(const std::string& line) {
  return line.size() == 2 && line[1] == ':' && std::isalpha(static_cast<unsigned char>(line[0]));
}

std::string Text(const std::string& field) {
  std::string out;
  for (char c : field)
    if (c != '\0') out += c;
  return Trim(out);
}

// The minute of the day of "HH:MM" as the selection takes it (blanks after it allowed).
std::optional<int> MinuteOfText(const std::string& time) {
  const std::string t = RTrim(time);
  if (t.size() != 5 || !EventTimeValid(t)) return std::nullopt;
  return ((t[0] - '0') * 10 + (t[1] - '0')) * 60 + (t[3] - '0') * 10 + (t[4] - '0');
}

double Hour(const std::string& time) { return NumericValue(time.substr(0, 2)); }

// The selection's choice as the clock's texts see it at `at`, and the instant it is meant for.
struct Choice {
  bool found = false;
  NodeRecord event;
  bool monthly = false;
  int64_t occurs = 0;      // the first instant of the time shown on its day
  int armed_minute = 0;    // the minute of the day line 113 gets
  std::string moved_from;  // the schedule's time, when that day skips it
};

Choice Choose(const std::vector<EventEntry>& entries, const std::optional<MonthlyEvent>& monthly,
              int node, int64_t at) {
  Choice c;
  const WallMinute wall = WallAt(at);
  const std::string now = HourMinute(wall.minute);
  const DayView today(wall.date, entries, monthly, node);
  const DayView tomorrow(NextDate(wall.date), entries, monthly, node);
  const NextEvent next = SelectNextEvent(today, tomorrow, now, node);
  if (next.kind == NextEvent::kNone) return c;
  const DayView& day = next.tomorrow ? tomorrow : today;
  c.monthly = next.kind == NextEvent::kMonthly;
  NodeRecord r;
  if (c.monthly)
    RecordMonthly(r, *day.monthly());
  else
    RecordEntry(r, day.entries()[next.index]);
  r = NodeRecord::Decode(r.Encode());  // the record's field widths, as the reset stores it
  const std::string time = Text(r.event_time);
  const std::optional<int> minute = MinuteOfText(time);
  if (!minute) return c;
  const std::vector<int64_t> occurs = InstantsOf(day.date(), *minute);
  if (occurs.empty()) return c;  // skipped, and no minute left for it that day
  c.found = true;
  c.occurs = occurs.front();
  c.armed_minute = *minute;
  if (day.ScheduleTime(time) != time) c.moved_from = day.ScheduleTime(time);
  c.event = r;
  return c;
}

// PCBoard runs what it is armed with the first time its clock shows the time: safe when that
// is the occurrence meant, and it is still to come.
bool SafeFrom(const Choice& c, int64_t from) {
  return c.occurs >= from + kMinute && NextShowing(c.armed_minute, from) == c.occurs;
}

std::string Numeric(const std::string& text) {
  return std::to_string(static_cast<long long>(NumericValue(text)));
}

bool LinesMatch(const ArmedLines& armed, const NodeRecord& event) {
  BoardLines want(kLineNoUploadMinutes + 1);
  SetEventLines(want, event);
  // PCBoard's own set-up writes its numbers as it likes ("5" for "05", "1" for "-1").
  return armed.on && armed.time == want[kLineEventTime] &&
         Numeric(armed.suspend) == Numeric(want[kLineSuspend]) &&
         Numeric(armed.no_upload) == Numeric(want[kLineNoUpload]) &&
         Numeric(armed.slide) == Numeric(want[kLineSlide]) &&
         Numeric(armed.no_upload_minutes) == Numeric(want[kLineNoUploadMinutes]);
}

bool RunsEvent(const NodeFacts& f, const NodeRecord& event) {
  return LinesMatch(f.armed, event) && f.event_sys &&
         EventSysRuns(*f.event_sys, f.armed.time, Text(event.batch_file));
}

// The armed event is a future occurrence of the schedule or of the monthly event, with its
// own settings, shown first at that time on its day.
bool ArmedOccurrence(const NodeFacts& f, int64_t now_min) {
  const std::optional<int> minute = MinuteOfText(f.armed.time);
  if (!f.armed.on || !minute) return false;
  const std::optional<int64_t> at = NextShowing(*minute, now_min + kMinute);
  if (!at) return false;
  const DayView day(WallAt(*at).date, f.entries, f.monthly, f.node);
  if (InstantsOf(day.date(), *minute).front() != *at) return false;  // a repeated hour's second pass
  // Though a reset the day before armed it, the monthly event takes its place on its day.
  if (MonthlyReplaces(f.monthly, f.node, day.date(), day.ScheduleTime(f.armed.time))) return false;
  for (const EventEntry& e : day.entries()) {
    if (RTrim(e.event_time) != f.armed.time || !RunsOn(e, day.weekday())) continue;
    NodeRecord r;
    RecordEntry(r, e);
    if (RunsEvent(f, NodeRecord::Decode(r.Encode()))) return true;
  }
  const std::optional<MonthlyEvent>& monthly = day.monthly();
  if (monthly && RTrim(monthly->event_time) == f.armed.time &&
      MonthlyFor(*monthly, f.node, DateDay(day.date()))) {
    NodeRecord r;
    RecordMonthly(r, *monthly);
    if (RunsEvent(f, NodeRecord::Decode(r.Encode()))) return true;
  }
  return false;
}

std::string ArmedText(const NodeFacts& f) {
  return f.armed.on ? "armed " + f.armed.time : std::string("event off");
}

std::string WantedText(const ArmingPlan& p) {
  switch (p.kind) {
    case ArmingPlan::kArm: return "a reset now arms " + EventText(p.event);
    case ArmingPlan::kHold: return "a reset now holds its event off until " + HourMinute(WallAt(p.until).minute);
    default: return "its schedule holds no event within 24 hours";
  }
}

std::string FailureWhy(int number) {
  switch (number) {
    case kFileNotFound: return "not found";
    case kPathNotFound: return "not found (its directory is not there)";
    case kPermissionDenied: return "may not be read (permission denied)";
    case kInputPastEnd: return "ends too soon (failure 62)";
    case kSubscriptOutOfRange:
      return "is refused (a NUL byte, or more than " + std::to_string(kBoardMaxLines) + " lines)";
    default: return "refused (failure " + std::to_string(number) + ")";
  }
}

}  // namespace

TakenSchedule TakeSchedule(const std::string& text, bool keep_read_entries) {
  TakenSchedule t;
  if (static_cast<long long>(text.size()) < kMinScheduleBytes) {
    t.refusal = TakenSchedule::kTooShort;
    return t;
  }
  try {
    t.read = ParseSchedule(text);
    if (t.read.CountAbove()) throw Failure{kInputPastEnd};
  } catch (const Failure& f) {
    t.refusal = TakenSchedule::kFailed;
    t.failure = f.number;
    return t;
  }
  t.count_agrees = t.read.CountAgrees();
  const std::vector<EventEntry>& read = t.read.entries;
  for (size_t k = 0; k < read.size(); ++k)
    if (!EventTimeValid(read[k].event_time)) {
      t.skipped.push_back(k + 1);
      t.skipped_times.push_back(read[k].event_time);
    }
  if (keep_read_entries)
    t.entries = t.read.entries;
  else
    t.entries = std::move(t.read.entries);
  if (t.entries.size() >= 2) SortSchedule(t.entries);
  return t;
}

bool MonthlyReplaces(const std::optional<MonthlyEvent>& monthly, int node, const std::string& date,
                     const std::string& time) {
  return monthly && EventTimeValid(monthly->event_time) &&
         MonthlyFor(*monthly, node, DateDay(date)) && RTrim(time) < RTrim(monthly->event_time) &&
         Hour(RTrim(time)) == Hour(monthly->event_time);
}

bool MonthlyArms(const MonthlyEvent& monthly, const std::string& now, int day_of_month, int node,
                 const std::optional<std::string>& regular) {
  return MonthlyArms(monthly, now, day_of_month, node, regular,
                     regular && Hour(*regular) == Hour(monthly.event_time));
}

bool MonthlyArms(const MonthlyEvent& monthly, const std::string& now, int day_of_month, int node,
                 const std::optional<std::string>& regular, bool same_hour) {
  if (!EventTimeValid(monthly.event_time) || !MonthlyFor(monthly, node, day_of_month) ||
      !(monthly.event_time > now))
    return false;
  if (!regular) return true;
  // The regular event comes tomorrow, or later today: the monthly event is the earliest.
  if (*regular < now || *regular > monthly.event_time) return true;
  return same_hour;
}

ArmingPlan PlanArming(const std::vector<EventEntry>& entries,
                      const std::optional<MonthlyEvent>& monthly, int node, int64_t now) {
  ArmingPlan plan;
  const int64_t now_min = MinuteStart(now);
  auto arm = [&plan](const Choice& c) {
    plan.kind = ArmingPlan::kArm;
    plan.event = c.event;
    plan.monthly = c.monthly;
    plan.fires = c.occurs;
    plan.moved_from = c.moved_from;
    return plan;
  };
  const Choice first = Choose(entries, monthly, node, now_min);
  if (!first.found) return plan;
  if (SafeFrom(first, now_min)) return arm(first);
  // The time shows again before the event meant (a repeated hour), or the event meant has
  // passed: a later look at the schedule gives an arming safe now, or the time from which it is.
  for (int k = 1; k <= kHoldSearchMinutes; ++k) {
    const int64_t later = now_min + k * kMinute;
    const Choice c = Choose(entries, monthly, node, later);
    if (!c.found) continue;  // an event equal to that minute is taken at neither pass
    if (SafeFrom(c, now_min)) return arm(c);
    if (SafeFrom(c, later)) {
      plan.kind = ArmingPlan::kHold;
      plan.until = later;
      return plan;
    }
  }
  return plan;
}

bool EventSysRuns(const std::string& text, const std::string& time, const std::string& batch) {
  const std::optional<EventSysCall> call = ReadEventSysText(text);
  return call && !Trim(batch).empty() && Upper(call->time) == Upper(time) &&
         Upper(call->batch) == Upper(Trim(batch));
}

std::optional<EventSysCall> ReadEventSysText(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  EventSysCall runs;
  const std::string at = "Rem * This Event Will Be Executed At ";
  for (const std::string& line : lines)
    if (StartsNoCase(line, at)) runs.time = Trim(line.substr(at.size()));
  // Written as "CALL batch", or as the drive, "CD directory" and the batch on its own line.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (StartsNoCase(line, "CALL ")) {
      runs.batch = Trim(line.substr(5));
      break;
    }
    if (DriveLine(line) && i + 2 < lines.size() && StartsNoCase(Trim(lines[i + 1]), "CD ")) {
      runs.batch = Trim(lines[i + 2]);
      break;
    }
  }
  if (runs.batch.empty()) return std::nullopt;
  return runs;
}


std::string EventText(const NodeRecord& event) {
  return Text(event.event_time) + " " + Text(event.batch_file);
}

MonthlyFacts ReadMonthlyFacts(Context& ctx) {
  MonthlyFacts m;
  FailureHandler* handler = ctx.handler;
  ctx.handler = nullptr;
  try {
    if (MonthlyExists(ctx)) {
      m.event = ReadMonthly(ctx);
      if (!m.event) m.problem = MonthlyPath(ctx) + " NOT in Proper FORMAT (fewer than 30 bytes)";
    }
  } catch (const Failure& f) {
    m.problem = MonthlyPath(ctx) + " " + FailureWhy(f.number);
  }
  ctx.handler = handler;
  return m;
}

NodeFacts ReadNodeFacts(Context& ctx, const NodeRecord& record, int n,
                        const MonthlyFacts& monthly) {
  NodeFacts f;
  f.node = n;
  f.path = record.Path();
  f.monthly = monthly.event;
  FailureHandler* handler = ctx.handler;
  ctx.handler = nullptr;
  const std::string schedule = SchedulePath(f.path);
  const std::string board = BoardPath(f.path);
  std::string step = schedule;
  try {
    const TakenSchedule taken = TakeSchedule(ctx.files.ReadAll(schedule));
    if (taken.refusal == TakenSchedule::kTooShort)
      f.problem = schedule + " NOT in Proper FORMAT or no events (fewer than 30 bytes)";
    else if (taken.refusal == TakenSchedule::kFailed && taken.failure == kInputPastEnd &&
             taken.read.CountAbove())
      f.problem = schedule + " ends too soon: its count line says more events than it holds";
    else if (taken.refusal == TakenSchedule::kFailed)
      f.problem = schedule + " " + FailureWhy(taken.failure);
    f.entries = taken.entries;
    f.schedule = taken.read;
    step = board;
    const BoardFile file = ReadBoardFile(ctx, board);
    f.pcb15 = ArmingOf(file.lines)->Pcb15();
    if (f.pcb15) {
      const Pcb15View view = ViewPcb15(ctx, file.lines, n, 1);
      if (view.failure) f.problem = view.event_dat + " " + FailureWhy(view.failure);
      else if (!view.damage.empty()) f.problem = view.event_dat + " is damaged: " + view.damage;
      f.armed15 = ArmedFrom15(view, file.lines, record, ctx.node_wide);
    }
    f.board_lines = static_cast<int>(file.lines.size()) - 1;
    auto line = [&](int k) {
      return static_cast<size_t>(k) < file.lines.size() ? Trim(file.lines[k]) : std::string();
    };
    f.armed.on = NumericValue(line(kLineEventActive)) != 0;
    f.armed.time = line(kLineEventTime);
    f.armed.suspend = line(kLineSuspend);
    f.armed.no_upload = line(kLineNoUpload);
    f.armed.slide = line(kLineSlide);
    f.armed.no_upload_minutes = line(kLineNoUploadMinutes);
    step = f.path + "\\EVENT.SYS";
    if (ctx.files.IsFile(step)) {
      f.event_sys = ctx.files.ReadAll(step);
      f.armed_at = ctx.files.ModifiedTime(step);
    }
    f.event_bat = ctx.files.ModifiedTime(f.path + "\\Event.bat");
    f.markers = ReadEventMarkers(ctx, f.path);
  } catch (const Failure& e) {
    if (f.problem.empty()) f.problem = step + " " + FailureWhy(e.number);
  }
  if (f.problem.empty() && !monthly.problem.empty()) f.problem = monthly.problem;
  ctx.handler = handler;
  return f;
}

EventMarkers ReadEventMarkers(Context& ctx, const std::string& node_path) {
  EventMarkers m;
  // Without an Event.bat nothing else is looked at: a reset of many nodes asks once per node.
  const std::optional<int64_t> bat = ctx.files.ModifiedTime(node_path + "\\Event.bat");
  m.event_bat = bat.has_value();
  if (!m.event_bat) return m;
  m.endpcb = FileExists(ctx, node_path + "\\endpcb") != 0;
  const std::optional<int64_t> board = ctx.files.ModifiedTime(BoardPath(node_path));
  m.spent = bat && board && *board > *bat;
  return m;
}

bool InItsEvent(const NodeFacts& f, int64_t now) {
  if (!f.event_bat || !(f.pcb15 || f.markers.Down())) return false;
  if (*f.event_bat > now - kLongestEventSeconds) return true;
  // A copy that kept EVENT.SYS's time: the armed event came after it, and lately.
  const std::optional<int> minute = MinuteOfText(f.pcb15 ? f.armed15.time : f.armed.time);
  if (!(f.pcb15 ? f.armed15.on : f.armed.on) || !minute) return false;
  std::optional<int64_t> last;
  std::string date = WallAt(now - 2 * 86400).date;
  for (int d = 0; d < 3; ++d, date = NextDate(date))
    for (int64_t j : InstantsOf(date, *minute))
      if (j <= now) last = j;
  return last && *last > now - kLongestEventSeconds && *f.event_bat <= *last + kMinute;
}

NodeState JudgeNode(const NodeFacts& f, int64_t now,
                    const std::function<bool(const std::string&)>& batch_exists) {
  NodeState s;
  if (!f.problem.empty()) {
    s.outcome = NodeOutcome::kBroken;
    s.reason = f.problem + ": a reset of this node fails";
    return s;
  }
  const int64_t now_min = MinuteStart(now);
  s.wanted = PlanArming(f.entries, f.monthly, f.node, now);
  if (InItsEvent(f, now)) {
    s.in_event = true;
    s.reason = "in its event (endpcb and Event.bat there)";
    return s;
  }
  const bool on = f.pcb15 ? f.armed15.on : f.armed.on;
  const std::optional<int> armed_minute = MinuteOfText(f.pcb15 ? f.armed15.time : f.armed.time);
  std::optional<int64_t> shows;
  if (on && armed_minute) shows = NextShowing(*armed_minute, now_min);
  const bool due = shows && *shows < now_min + kDueSeconds;

  bool right = false;
  bool passed = false;
  if (f.pcb15) {
    // Our record names its date: it is right only for the next occurrence a reset arms.
    const WallMinute w = WallAt(now);
    const std::optional<NodeRecord> want =
        s.wanted.kind == ArmingPlan::kArm ? std::optional<NodeRecord>(s.wanted.event) : std::nullopt;
    right = Compare(f.armed15, want, MinuteOf(w.date, HourMinute(w.minute)), 0) ==
            Agreement::kAgrees;
  } else {
    if (s.wanted.kind == ArmingPlan::kArm)
      right = RunsEvent(f, s.wanted.event);
    else
      right = !f.armed.on;
    // PCBoard runs the armed time the first time its clock shows it after the arming: when
    // that has passed (the host was off, the node busy), the time of day comes only tomorrow.
    passed = f.armed.on && armed_minute && f.armed_at && !due &&
             NextShowing(*armed_minute, MinuteStart(*f.armed_at) + kMinute) < now_min;
    if (!right && !due && !passed) right = ArmedOccurrence(f, now_min);
  }

  if (!right) {
    s.outcome = NodeOutcome::kRearm;
    std::string why = ArmedText(f) + ", but " + WantedText(s.wanted);
    if (f.pcb15)
      why = (on ? "its EVENT.DAT record holds " + f.armed15.time + " on " + f.armed15.date
                : std::string("no record of its own active in EVENT.DAT")) +
            ", but " + WantedText(s.wanted);
    else if (s.wanted.kind == ArmingPlan::kArm && LinesMatch(f.armed, s.wanted.event))
      why = "EVENT.SYS does not run the armed " + EventText(s.wanted.event);
    if (passed) why = "armed " + f.armed.time + ", which passed without the event, but " + WantedText(s.wanted);
    s.reason = why;
    s.rearm_at = due ? now_min + kDueSeconds : now_min;
    s.rearm_now = !due;
  } else if (due) {
    s.reason = "due at " + (f.pcb15 ? f.armed15.time : f.armed.time);
  }
  if (batch_exists && s.wanted.kind == ArmingPlan::kArm) {
    const std::string batch = Text(s.wanted.event.batch_file);
    if (!batch_exists(batch)) {
      s.outcome = NodeOutcome::kBroken;
      s.reason = (s.reason.empty() ? "" : s.reason + "; ") + "the batch file " + batch +
                 " of its next event is not there";
    }
  }
  return s;
}

}  // namespace cronella
