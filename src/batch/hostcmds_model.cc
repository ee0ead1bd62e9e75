// The installation as packaged, for --next and --check: which steps re-arm a node besides its
// own batch file (the re-arming run's timer, a nightly /R), read from the installed timers and
// cron files, and a node stepped through the hours ahead by the engine's own arming at each
// instant one of those steps runs.
#include <algorithm>
#include <cctype>

#include "batch/hostcmds.h"
#include "engine/wallclock.h"
#include "platform/files.h"
#include "support/text.h"

#include <fstream>
#include <sstream>

namespace cronella {

namespace {

constexpr int64_t kMinute = 60;
constexpr int kMaxSteps = 20000;  // a bound on the stepping, far above 168 hours of 5 minutes

// The re-arming run and the nightly reset, as the package ships them.
constexpr const char* kRearmTimer = "cronella-rearm.timer";
constexpr const char* kResetTimer = "cronella-reset.timer";
constexpr const char* kUnitDirs[] = {"etc/systemd/system", "usr/local/lib/systemd/system",
                                     "usr/lib/systemd/system", "lib/systemd/system"};

std::optional<std::string> HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HostExists(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

// The values of `key` in a unit's [Timer] lines, in order (an empty one resets the list).
std::vector<std::string> TimerValues(const std::string& text, const std::string& key) {
  std::vector<std::string> values;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    if (line.rfind(key + "=", 0) != 0) continue;
    const std::string value = Trim(line.substr(key.size() + 1));
    if (value.empty())
      values.clear();
    else
      values.push_back(value);
  }
  return values;
}

// "5min", "300", "10m", "1h": minutes, or 0.
int SpanMinutes(const std::string& span) {
  size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(span, &used);
  } catch (...) {
    return 0;
  }
  const std::string unit = Trim(span.substr(used));
  if (unit.empty() || unit == "s" || unit == "sec") return n / 60;
  if (unit == "m" || unit == "min" || unit == "minutes") return n;
  if (unit == "h" || unit == "hr" || unit == "hours") return n * 60;
  return 0;
}

// A unit as systemd reads it: the first file of its name in the unit directories, then the
// drop-ins of <name>.d in /etc. Empty when it is not installed.
std::string UnitText(const std::string& root, const std::string& name) {
  std::string text;
  for (const char* dir : kUnitDirs)
    if (const std::optional<std::string> t = HostFile(root + "/" + dir + "/" + name)) {
      text = *t;
      break;
    }
  if (text.empty()) return text;
  const std::string dropins = root + "/etc/systemd/system/" + name + ".d/";
  for (const char* conf : {"override.conf", "local.conf"})
    if (const std::optional<std::string> t = HostFile(dropins + conf)) text += "\n" + *t;
  return text;
}

bool TimerEnabled(const std::string& root, const std::string& name) {
  return HostExists(root + "/etc/systemd/system/timers.target.wants/" + name);
}

// cron's */N minute field and daily "M H" fields of a line that runs `what`.
void CronLines(const std::string& text, Rearming& r, const std::string& file) {
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line.find('=') < line.find(' ')) continue;
    std::istringstream words(line);
    std::string minute, hour, dom, mon, dow;
    words >> minute >> hour >> dom >> mon >> dow;
    const bool rearm = line.find("cronella --rearm") != std::string::npos;
    const bool reset = line.find("cronella /R") != std::string::npos;
    if (rearm && hour == "*" && minute.rfind("*/", 0) == 0) {
      r.interval_minutes = std::atoi(minute.c_str() + 2);
      r.source = file;
    } else if (reset && dom == "*" && mon == "*" && dow == "*" &&
               std::all_of(minute.begin(), minute.end(), ::isdigit) &&
               std::all_of(hour.begin(), hour.end(), ::isdigit) && !minute.empty() &&
               !hour.empty()) {
      r.nightly = std::atoi(hour.c_str()) * 60 + std::atoi(minute.c_str());
      if (r.source.empty()) r.source = file;
    }
  }
}

std::optional<int64_t> NightlyAfter(const Rearming& r, int64_t from) {
  if (!r.nightly) return std::nullopt;
  std::string date = WallAt(from).date;
  for (int d = 0; d < 3; ++d, date = NextDate(date)) {
    const std::vector<int64_t> at = InstantsOf(date, *r.nightly);
    // A time the clock skips runs when the clock jumps past it, as systemd and cron run it.
    const int64_t when = at.empty() ? InstantsOf(date, *r.nightly + 60).front() : at.front();
    if (when >= from) return when;
  }
  return std::nullopt;
}

std::optional<int64_t> TickAtOrAfter(const Rearming& r, int64_t from) {
  if (r.interval_minutes <= 0) return std::nullopt;
  const int64_t step = int64_t{r.interval_minutes} * kMinute;
  return (from + step - 1) / step * step;
}

// The armed event as a record, for a node armed with what a reset would not arm now (a later
// occurrence, the monthly event): PCBoard.dat's lines and the batch file EVENT.SYS runs.
NodeRecord ArmedRecord(const ArmedLines& a, const std::string& batch) {
  NodeRecord r;
  r.event_time = a.time;
  r.suspend_minutes = a.suspend;
  r.no_upload_flag = NumericValue(a.no_upload) != 0 ? "Y" : "N";
  r.slide_flag = NumericValue(a.slide) != 0 ? "Y" : "N";
  r.no_upload_minutes = a.no_upload_minutes;
  r.batch_file = batch;
  r.event_scheduled = "YES";
  return NodeRecord::Decode(r.Encode());
}

}  // namespace

int TimerIntervalMinutes(const std::string& text) {
  for (const std::string& v : TimerValues(text, "OnUnitActiveSec"))
    if (const int m = SpanMinutes(v)) return m;
  for (const std::string& v : TimerValues(text, "OnCalendar")) {
    // "*:0/5", "*:00/5:00", "*-*-* *:0/10:00"
    const std::string clock = v.substr(v.find(' ') == std::string::npos ? 0 : v.find(' ') + 1);
    if (clock.rfind("*:", 0) != 0) continue;
    const size_t slash = clock.find('/');
    if (slash == std::string::npos) continue;
    if (const int m = std::atoi(clock.c_str() + slash + 1)) return m;
  }
  return 0;
}

std::optional<int> TimerDailyMinute(const std::string& text) {
  for (const std::string& v : TimerValues(text, "OnCalendar")) {
    int h = -1, m = -1;
    if (std::sscanf(v.c_str(), "*-*-* %d:%d", &h, &m) == 2 || std::sscanf(v.c_str(), "%d:%d", &h, &m) == 2)
      if (h >= 0 && h < 24 && m >= 0 && m < 60) return h * 60 + m;
    if (v == "daily") return 0;
  }
  return std::nullopt;
}

Rearming InstalledRearming(const std::string& root, const HostCommandOptions& o) {
  Rearming r;
  if (TimerEnabled(root, kRearmTimer)) {
    r.interval_minutes = TimerIntervalMinutes(UnitText(root, kRearmTimer));
    if (r.interval_minutes) r.source = std::string(kRearmTimer);
  }
  if (TimerEnabled(root, kResetTimer)) {
    r.nightly = TimerDailyMinute(UnitText(root, kResetTimer));
    if (r.nightly && r.source.empty()) r.source = std::string(kResetTimer);
  }
  if (const std::optional<std::string> cron = HostFile(root + "/etc/cron.d/cronella"))
    CronLines(*cron, r, "/etc/cron.d/cronella");
  if (o.rearm_minutes >= 0) {
    r.interval_minutes = o.rearm_minutes;
    r.source = "--rearm-minutes";
  }
  if (o.nightly == -1) r.nightly.reset();
  if (o.nightly >= 0) r.nightly = o.nightly;
  if (o.nightly != -2 && r.source.empty()) r.source = "--nightly";
  return r;
}

std::optional<int> BatchRearmSeconds(const std::string& batch_text, int node) {
  const std::string n = std::to_string(node);
  for (const std::string& raw : SplitLines(batch_text)) {
    const std::string line = Upper(Trim(raw));
    if (line.rfind("REM", 0) == 0 || line.rfind("::", 0) == 0) continue;
    const size_t at = line.find("CRONELLA");
    if (at == std::string::npos) continue;
    std::string rest = Trim(line.substr(at + 8));
    if (rest.rfind(".COM", 0) == 0 || rest.rfind(".EXE", 0) == 0) rest = Trim(rest.substr(4));
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest = rest.substr(1);
    if (rest.empty()) continue;
    // The keywords are taken as prefixes, the waits, END and START first: RESET is R.
    if (rest.rfind("WAIT", 0) == 0 || rest.rfind("UNWAIT", 0) == 0 || rest.rfind("END", 0) == 0 ||
        rest.rfind("START", 0) == 0)
      continue;
    if (rest[0] == 'R') return 0;
    if (rest[0] != 'N') continue;
    rest = rest.substr(1);
    if (!rest.empty() && rest[0] == ':') rest = rest.substr(1);
    if (rest.rfind(n, 0) != 0 || (rest.size() > n.size() && std::isdigit(static_cast<unsigned char>(rest[n.size()]))))
      continue;
    rest = rest.substr(n.size());
    if (!rest.empty() && rest[0] == ':') return std::atoi(rest.c_str() + 1);
    return 0;
  }
  return std::nullopt;
}

std::optional<std::pair<int64_t, std::string>> NextRearming(const Rearming& r, int64_t from) {
  const std::optional<int64_t> tick = TickAtOrAfter(r, from);
  const std::optional<int64_t> night = NightlyAfter(r, from);
  if (tick && (!night || *tick <= *night)) return std::make_pair(*tick, std::string("the re-arming run"));
  if (night) return std::make_pair(*night, std::string("the nightly reset"));
  return std::nullopt;
}

NodePlan PlanNode(const NodeFacts& f, const NodeState& state, int64_t now, int64_t end,
                  const Rearming& rearming,
                  const std::function<std::optional<int>(const std::string&)>& rearm_seconds) {
  NodePlan plan;
  auto stop = [&plan](NodePlan::Stop why, int64_t at, const std::string& text) {
    plan.stop = why;
    plan.stopped_at = at;
    plan.why = text;
    return plan;
  };

  std::optional<PlannedEvent> pending;                     // the armed event, still to fire
  std::optional<std::pair<int64_t, std::string>> rearm;    // the next step that arms the node
  // After an event: its batch file re-arms the node, or else the installation does once the
  // node is up again. PCBoard deletes endpcb as it loads, so a node whose batch file does not
  // re-arm it is in its event no longer than the event lasts, which nothing here knows: as for
  // a batch file's /Nn, the event is taken as over within its minute.
  auto after_event = [&](int64_t start, const std::string& batch) {
    if (const std::optional<int> s = rearm_seconds(batch))
      return std::optional<std::pair<int64_t, std::string>>(
          {std::max(now, start + *s), "/N" + std::to_string(f.node) + " of its batch file"});
    return NextRearming(rearming, std::max(now, start + kMinute));
  };
  std::string armed_batch;
  if (f.event_sys)
    if (const std::optional<EventSysCall> runs = ReadEventSysText(*f.event_sys))
      armed_batch = runs->batch;
  // What PCBoard runs as it stands: the armed event, the first time the clock shows it.
  std::optional<PlannedEvent> armed;
  if (f.armed.on && !state.in_event)
    if (const std::optional<int> minute = ClockMinute(f.armed.time))
      if (const std::optional<int64_t> at = NextShowing(*minute, MinuteStart(now) + kMinute)) {
        PlannedEvent e;
        e.at = *at;
        if (state.wanted.kind == ArmingPlan::kArm && state.wanted.fires == *at) {
          e.event = state.wanted.event;
          e.monthly = state.wanted.monthly;
          e.moved_from = state.wanted.moved_from;
        } else {
          e.event = ArmedRecord(f.armed, armed_batch);
        }
        e.armed_by = state.outcome == NodeOutcome::kArmed ? "armed now"
                                                          : "armed now, against its schedule";
        armed = e;
      }
  if (state.outcome == NodeOutcome::kBroken) {
    // It runs what it has armed, once; no reset of it can run after that.
    if (armed && armed->at < end) plan.events.push_back(*armed);
    return stop(NodePlan::kBroken, armed ? armed->at : now, state.reason);
  }
  if (state.in_event) {
    rearm = after_event(f.event_bat.value_or(now), armed_batch);
  } else if (state.outcome == NodeOutcome::kRearm) {
    rearm = NextRearming(rearming, state.rearm_at);
    if (armed && (!rearm || armed->at < rearm->first)) {
      pending = armed;
      rearm.reset();
    } else if (!rearm) {
      return stop(NodePlan::kStaysWrong, now,
                  state.reason + ": nothing re-arms it (no re-arming run, no nightly reset)");
    }
  } else if (f.armed.on) {
    if (!armed) return stop(NodePlan::kOff, now, "its armed time " + f.armed.time + " never comes");
    pending = armed;
  } else {
    rearm = NextRearming(rearming, state.wanted.kind == ArmingPlan::kHold ? state.wanted.until
                                                                          : now);
    if (!rearm) return stop(NodePlan::kOff, now, "its event is off, and nothing re-arms it");
  }

  for (int step = 0; step < kMaxSteps; ++step) {
    if (pending && rearming.interval_minutes) {
      // On the monthly event's day the re-arming run puts the event of its place right.
      const WallMinute day = WallAt(pending->at);
      const std::vector<int64_t> midnight = InstantsOf(day.date, 0);
      const std::optional<int64_t> tick =
          TickAtOrAfter(rearming, midnight.empty() ? now : std::max(now, midnight.front()));
      if (tick && *tick < pending->at &&
          MonthlyReplaces(f.monthly, f.node, day.date,
                          pending->moved_from.empty() ? FieldText(pending->event.event_time)
                                                      : pending->moved_from)) {
        rearm = std::make_pair(*tick, std::string("the re-arming run"));
        pending.reset();
      }
    }
    if (pending) {
      // A nightly /R before the event arms the node anew.
      const std::optional<int64_t> night = NightlyAfter(rearming, now);
      if (night && *night < pending->at && *night > now) {
        Rearming nightly_only;
        nightly_only.nightly = rearming.nightly;
        const ArmingPlan p = PlanArming(f.entries, f.monthly, f.node, *night);
        if (!(p.kind == ArmingPlan::kArm && p.fires == pending->at)) {
          rearm = std::make_pair(*night, std::string("the nightly reset"));
          pending.reset();
        }
      }
    }
    if (pending) {
      if (pending->at >= end) return plan;
      plan.events.push_back(*pending);
      now = pending->at;
      rearm = after_event(pending->at, FieldText(pending->event.batch_file));
      pending.reset();
      if (!rearm) return stop(NodePlan::kOff, now, "after it nothing re-arms the node");
    }
    if (rearm->first >= end) return plan;
    now = rearm->first;
    const ArmingPlan p = PlanArming(f.entries, f.monthly, f.node, now);
    if (p.kind == ArmingPlan::kArm) {
      PlannedEvent e;
      e.at = p.fires;
      e.event = p.event;
      e.monthly = p.monthly;
      e.moved_from = p.moved_from;
      e.armed_by = rearm->second;
      pending = e;
      rearm.reset();
      continue;
    }
    const std::string by = rearm->second;
    rearm = NextRearming(rearming, p.kind == ArmingPlan::kHold ? p.until : now + kMinute);
    if (!rearm)
      return stop(NodePlan::kOff, now,
                  by + " finds no event within 24 hours and switches the node off");
  }
  return plan;
}

}  // namespace cronella
