// The survey behind --next and --check: every file a reset reads, read as the reset reads it,
// and what the node has armed (PCBoard.dat's event lines and the EVENT.SYS that PCBoard runs),
// without writing anything. A file that cannot be read is a finding, never an error log.
#include "batch/hostcmds.h"

#include <cctype>
#include <ctime>
#include <map>
#include <optional>

#include "batch/startup.h"
#include "data/boardfile.h"
#include "engine/activate.h"
#include "engine/arm15.h"
#include "engine/nodestate.h"
#include "engine/wallclock.h"
#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/schedcheck.h"
#include "data/schedule.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {

constexpr int kErrorLogHours = 24;
constexpr size_t kQuotedFailureBytes = 200;

std::string FailureText(int number) {
  switch (number) {
    case kFileNotFound: return "not found";
    case kPathNotFound: return "not found (its directory is not there)";
    case kPermissionDenied: return "may not be read (permission denied)";
    case kInputPastEnd: return "ends too soon (input past end)";
    case kOutOfMemory: return "is far too large";
    case kPathFileAccessError: return "is not a regular file";
    case kBadFileName: return "is not a file name";
    case kOverflow: return "holds a count outside 16 bits";
    default: return "cannot be read (failure " + std::to_string(number) + ")";
  }
}

class Surveyor {
 public:
  Surveyor(Context& ctx, const HostCommandOptions& o, int hours, Survey& s)
      : ctx_(ctx), o_(o), s_(s) {
    s_.hours = hours;
  }

  void Run() {
    ReadEnvironment(ctx_);
    const std::string date = ctx_.clock.DateText();
    const std::string time = ctx_.clock.TimeText();
    s_.now = MinuteOf(date, time);
    s_.epoch = ctx_.clock.EpochSeconds();
    s_.rearming = InstalledRearming(o_.system_root, o_);
    s_.generated = IsoMinute(s_.now) + time.substr(5, 3);

    const std::string cfg = NodeConfigPath(ctx_);
    if (!ctx_.files.IsFile(cfg)) {
      s_.missing = "no installation: " + cfg + " " + WhyNoFile(cfg) +
                   (ctx_.home.empty() ? " (CRONELLA names no home directory, such as C:\\CRON)"
                                      : "");
      return;
    }
    std::string records;
    try {
      records = ctx_.files.ReadAll(cfg);
    } catch (const Failure& f) {
      Find(Severity::kCritical, 0, cfg + " " + FailureText(f.number));
      return;
    }
    const int count = static_cast<int>(records.size() / kNodeRecordSize);
    // A reset reads whole records only: the nodes from a cut record on are armed no more.
    if (const size_t cut = records.size() % kNodeRecordSize; cut != 0 && count > 0)
      Find(Severity::kCritical, 0,
           cfg + " ends inside the record of node " + std::to_string(count + 1) + " (" +
               std::to_string(cut) + " of " + std::to_string(kNodeRecordSize) +
               " bytes): a reset sees only " +
               (count == 1 ? std::string("node 1") : "nodes 1-" + std::to_string(count)));
    if (count == 0) {
      s_.missing = "no installation: " + cfg + " holds no node";
      return;
    }
    if (o_.node > count) {
      s_.missing = "node " + std::to_string(o_.node) + " is not configured (" +
                   std::to_string(count) + " nodes)";
      return;
    }
    ReadMonthlyEvent();
    ErrorLog("\\CRONELLA.ERR", 0);  // where a failure with no node in memory logs
    for (int n = 1; n <= count; ++n) {
      if (o_.node && n != o_.node) continue;
      Node(n, NodeRecord::Decode(records.substr((n - 1) * kNodeRecordSize, kNodeRecordSize)));
    }
  }

 private:
  void Find(Severity sev, int node, const std::string& text) {
    s_.findings.push_back({sev, node, text});
  }

  // "not found", or why a file that may be there cannot be seen: a home directory that this
  // user may not enter is not a missing installation.
  std::string WhyNoFile(const std::string& path) {
    try {
      ctx_.files.Length(path);
    } catch (const Failure& f) {
      if (f.number == kPermissionDenied)
        return "cannot be looked at by this user (permission denied" +
               (f.lasting.empty() ? std::string() : ": " + f.lasting) + ")";
      return FailureText(f.number);
    }
    return "is not a regular file";
  }

  // A reset reads Cronella.mth after every selection: a file it cannot take stops it.
  void ReadMonthlyEvent() {
    monthly_facts_ = ReadMonthlyFacts(ctx_);
    if (!monthly_facts_.problem.empty())
      Find(Severity::kCritical, 0, monthly_facts_.problem + ": every reset stops there");
  }

  void ErrorLog(const std::string& path, int node) {
    if (!logs_seen_.insert({Upper(path), true}).second) return;
    const std::optional<int64_t> written = ctx_.files.ModifiedTime(path);
    if (!written) return;
    const int64_t now = EpochNow();
    if (now - *written >= int64_t{kErrorLogHours} * 3600) return;
    std::string text = path + " written in the last 24 hours";
    try {
      if (const std::optional<LoggedFailure> last = LastLoggedFailure(ctx_.files.ReadAll(path))) {
        std::string what = last->text;
        if (what.size() > kQuotedFailureBytes) what = what.substr(0, kQuotedFailureBytes) + "...";
        text += ", the last at " + last->stamp + ": \"" + what + "\"";
      }
    } catch (const Failure& f) {
      text += " (it " + FailureText(f.number) + ")";
    }
    Find(Severity::kWarning, node, text);
  }

  // The clock's local time in seconds since the epoch, to set file times against.
  int64_t EpochNow() {
    const std::string date = DateTextOf(s_.now);
    std::tm tm{};
    tm.tm_year = DateYear(date) - 1900;
    tm.tm_mon = DateMonth(date) - 1;
    tm.tm_mday = DateDay(date);
    tm.tm_hour = s_.now.minute / 60;
    tm.tm_min = s_.now.minute % 60;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
  }

  bool BatchThere(const std::string& batch) {
    auto it = batches_.find(Upper(batch));
    if (it == batches_.end())
      it = batches_.emplace(Upper(batch), FileExists(ctx_, batch) != 0).first;
    return it->second;
  }

  // As the verification report reads the file: each event's damage, by event number.
  void Verify(int n, const std::string& path, const Schedule& read) {
    int k = 0;
    for (const EventEntry& entry : read.entries) {
      ++k;
      const EventLines e = CutEvent(entry);
      const std::string event = "event " + std::to_string(k) + " (" + e.time + ")";
      const EventFlaws flaws = FlawsOf(e);
      for (int f = 0; f < kEventFlaws; ++f)
        if (flaws[f]) Find(Severity::kNote, n, path + ": " + event + ": " + kEventFlawTexts[f]);
      if (!flaws[kFlawBatchForm] && !BatchThere(e.batch))
        Find(Severity::kNote, n,
             path + ": " + event + ": event batch file " + e.batch + " not found");
    }
    if (read.Partial())
      Find(Severity::kNote, n, path + ": the file ends inside event " + std::to_string(k + 1));
    if (!read.CountAgrees())
      Find(Severity::kNote, n,
           path + ": Number of Lines in file NOT Correct! Its count line says " +
               std::to_string(read.count_line) + ", it holds " + std::to_string(k) +
               (k == 1 ? " event." : " events."));
  }

  // PCBoard.dat's event lines and EVENT.SYS, as PCBoard reads them: a file PCBoard cannot
  // run its event from, though a reset would take it, or which runs another event.
  void EventFiles(int n, NodeSurvey& ns) {
    const NodeFacts& f = ns.facts;
    // A critical finding here is the node's: the judgement's own then says no more.
    event_files_ok_ = false;
    if (f.board_lines < kLineSlide) {
      Find(Severity::kCritical, n,
           BoardPath(ns.path) + " ends too soon (" + std::to_string(f.board_lines) +
               " lines): PCBoard's event lines are 112-116");
      return;
    }
    event_files_ok_ = true;
    if (!f.armed.on) return;
    event_files_ok_ = false;
    const std::string path = ns.path + "\\EVENT.SYS";
    if (!f.event_sys) {
      Find(Severity::kCritical, n,
           path + " not found: PCBoard has nothing to run at " + f.armed.time);
      return;
    }
    const std::optional<EventSysCall> runs = ReadEventSysText(*f.event_sys);
    if (!runs) {
      Find(Severity::kCritical, n,
           path + " names no event batch file: PCBoard runs nothing of its event at " +
               f.armed.time);
      return;
    }
    ns.armed_batch = runs->batch;
    if (!runs->time.empty() && runs->time != f.armed.time) {
      Find(Severity::kCritical, n,
           path + " was written for " + runs->time + " (" + runs->batch +
               "), but PCBoard.dat is armed for " + f.armed.time +
               ": a reset wrote one and not the other");
      return;
    }
    const ArmingPlan& w = ns.state.wanted;
    if (w.kind == ArmingPlan::kArm && FieldText(w.event.event_time) == f.armed.time &&
        Upper(FieldText(w.event.batch_file)) != Upper(runs->batch)) {
      Find(Severity::kCritical, n,
           "armed " + f.armed.time + " " + runs->batch + " by its EVENT.SYS, but its schedule says " +
               EventText(w.event));
      return;
    }
    // The judgement names a missing batch file of the event a reset arms; this one is armed.
    const bool judged_batch = w.kind == ArmingPlan::kArm &&
                              Upper(FieldText(w.event.batch_file)) == Upper(runs->batch);
    if (!judged_batch && !BatchThere(runs->batch))
      Find(Severity::kCritical, n,
           "the armed " + f.armed.time + " event's batch file " + runs->batch +
               " is not there: the event cannot run");
    else
      event_files_ok_ = true;
  }

  // "HH:MM" of an instant, with the day when it is not today's.
  std::string At(int64_t when) {
    const WallMinute w = WallAt(when);
    std::string text = HourMinute(w.minute);
    if (w.date != WallAt(s_.epoch).date) text = DayName(w.date).substr(0, 3) + " " + text;
    return text;
  }

  // Since when the node has been wrong at the latest: its files' last change, and the passing
  // of its armed time (after which the re-arming run re-arms a node no longer in its event).
  int64_t WrongSince(const NodeSurvey& ns) {
    int64_t since = 0;
    for (const std::string& file : {SchedulePath(ns.path), BoardPath(ns.path),
                                    ns.path + "\\EVENT.SYS", MonthlyPath(ctx_)})
      if (const std::optional<int64_t> t = ctx_.files.ModifiedTime(file)) since = std::max(since, *t);
    if (ns.facts.armed.on)
      if (const std::optional<int> m = ClockMinute(ns.facts.armed.time)) {
        std::optional<int64_t> last;
        for (int64_t from = s_.epoch - 86400;;) {
          const std::optional<int64_t> at = NextShowing(*m, from);
          if (!at || *at > s_.epoch) break;
          last = at;
          from = *at + 60;
        }
        if (last) since = std::max(since, *last);
      }
    return since;
  }

  // What the judgement says of the node, against the installation's own re-arming.
  void Judged(int n, const NodeSurvey& ns) {
    const NodeState& st = ns.state;
    const Rearming& r = s_.rearming;
    if (st.outcome == NodeOutcome::kBroken) {
      Find(Severity::kCritical, n, st.reason);
      return;
    }
    if (st.outcome == NodeOutcome::kRearm && event_files_ok_) {
      const auto fix = NextRearming(r, st.rearm_at);
      std::string reason = st.reason;
      // The time and batch file the schedule's; the minutes and flags not (a 15.x node's
      // record has its own reason: its date).
      const ArmedLines& a = ns.facts.armed;
      if (!ns.pcb15 && st.wanted.kind == ArmingPlan::kArm && a.on &&
          FieldText(st.wanted.event.event_time) == a.time &&
          Upper(FieldText(st.wanted.event.batch_file)) == Upper(ns.armed_batch))
        reason = "armed " + a.time + " with PCBoard.dat's lines 114-116 and 172 " + a.suspend + ", " +
                 a.no_upload + ", " + a.slide + " and " + a.no_upload_minutes +
                 ", not as its schedule's " + EventText(st.wanted.event) + " has them";
      const std::string cmd = " (cronella /N" + std::to_string(n) + " arms it now)";
      if (!fix) {
        Find(Severity::kCritical, n,
             reason + ": nothing puts it right, as the installation has no re-arming run and no "
                         "nightly reset" + cmd);
        return;
      }
      const int64_t since = WrongSince(ns);
      if (r.interval_minutes > 0 && since < s_.epoch - 2 * int64_t{r.interval_minutes} * 60 &&
          st.rearm_at <= s_.epoch) {
        Find(Severity::kCritical, n,
             reason + ": so since " + At(since) + " at the latest, and not put right: the "
                      "re-arming run (every " + std::to_string(r.interval_minutes) +
                 " minutes) has not run" + cmd);
        return;
      }
      if (st.wanted.kind == ArmingPlan::kArm && fix->first >= st.wanted.fires) {
        Find(Severity::kCritical, n,
             reason + ": its " + At(st.wanted.fires) + " event is lost, as " + fix->second +
                 " comes only at " + At(fix->first) + cmd);
        return;
      }
      Find(Severity::kNote, n, reason + ": " + fix->second + " puts it right at " + At(fix->first));
      return;
    }
    if (st.in_event) return;
    if (st.wanted.kind == ArmingPlan::kOff)
      Find(Severity::kWarning, n, "no event within 24 hours: a reset switches its event off");
  }

  // A 15.x node: our record of EVENT.DAT is what it has armed (the judgement holds it against
  // a reset's arming now), and our batch file in line 231's directory what it runs; the
  // sysop's own records that it will run are named, as not ours.
  void Pcb15Node(int n, NodeSurvey& ns, const NodeRecord& record) {
    event_files_ok_ = false;
    BoardFile file;
    try {
      file = ReadBoardFile(ctx_, BoardPath(ns.path));
    } catch (const Failure&) {
      return;  // the judgement has named it
    }
    const Pcb15View view = ViewPcb15(ctx_, file.lines, n, (s_.hours + 23) / 24 + 1);
    ns.pcb15 = true;
    ns.event_dat = view.event_dat;
    if (view.failure || !view.damage.empty()) {
      ns.judged = false;
      Find(Severity::kCritical, n,
           view.failure ? view.event_dat + " " + FailureText(view.failure)
                        : view.event_dat + " is damaged: " + view.damage + ": every reset refuses it");
      return;
    }
    ArmedEvent armed = ArmedFrom15(view, file.lines, record, ctx_.node_wide);
    if (const std::optional<Pcb15Files> where = Pcb15FilesOf(file.lines))
      ns.event_batch = EventBatchPath(where->batch_dir, OurBatchName(n), n);
    Find(Severity::kNote, n,
         std::string(PcbVersionText(true)) + ": its events are in " + view.event_dat +
             (view.our_record < 0 ? ", none of them ours"
                                  : ", ours in record " + std::to_string(view.our_record + 1)));
    if (!view.master_on)
      Find(Severity::kWarning, n,
           "line 112 of its PCBoard.dat is 0: PCBoard 15.x runs none of its events, ours and "
           "the sysop's");
    const Minute today{s_.now.day, 0};
    for (const EventRun& run : view.runs) {
      if (run.ours) continue;
      const Minute at = AddMinutes(today, int64_t{run.day} * 1440 + run.at);
      if (!(at < AddMinutes(s_.now, int64_t{s_.hours} * 60))) continue;
      Find(Severity::kNote, n,
           "runs " + run.batch + " of " + view.event_dat + " record " +
               std::to_string(run.record + 1) + " (the sysop's, not ours) " +
               (run.open_now ? "now, until " + EventClockText(run.end) : "at " + When(at)));
    }
    event_files_ok_ = true;
    if (armed.on) {
      std::string text;
      try {
        text = ctx_.files.ReadAll(ns.event_batch);
      } catch (const Failure& f) {
        event_files_ok_ = false;
        Find(Severity::kCritical, n,
             ns.event_batch + " " + FailureText(f.number) + ": PCBoard has nothing to run at " +
                 armed.time);
      }
      if (const std::optional<EventSysCall> runs = ReadEventSysText(text)) {
        armed.batch = runs->batch;
        ns.facts.event_sys = text;
        if (!runs->time.empty() && runs->time != armed.time) {
          event_files_ok_ = false;
          Find(Severity::kCritical, n,
               ns.event_batch + " was written for " + runs->time + " (" + runs->batch + "), but " +
                   view.event_dat + " is armed for " + armed.time +
                   ": a reset wrote one and not the other");
        }
      }
    }
    ns.facts.armed.on = armed.on;
    ns.facts.armed.time = armed.time;
    ns.facts.armed.suspend = armed.suspend;
    ns.facts.armed.no_upload = armed.no_upload;
    ns.facts.armed.slide = armed.slide;
    ns.armed_batch = armed.batch;
  }

  void Node(int n, const NodeRecord& record) {
    NodeSurvey ns;
    ns.node = n;
    ns.path = record.Path();
    ErrorLog(ns.path + "\\CRONELLA.ERR", n);
    ns.facts = ReadNodeFacts(ctx_, record, n, monthly_facts_);
    ns.state = JudgeNode(ns.facts, s_.epoch, [this](const std::string& b) { return BatchThere(b); });
    event_files_ok_ = false;
    if (ns.facts.problem.empty()) {
      ns.judged = true;
      Verify(n, SchedulePath(ns.path), ns.facts.schedule);
      if (ns.facts.pcb15)
        Pcb15Node(n, ns, record);
      else
        EventFiles(n, ns);
    }
    if (!ns.pcb15 || ns.judged) {
      Judged(n, ns);
      ns.agreement = !ns.judged                                   ? Agreement::kDiffers
                     : ns.state.in_event                          ? Agreement::kInEvent
                     : ns.state.outcome == NodeOutcome::kArmed    ? Agreement::kAgrees
                                                                  : Agreement::kDiffers;
    }
    const int64_t end = s_.epoch + int64_t{s_.hours} * 3600;
    ns.plan = PlanNode(ns.facts, ns.state, s_.epoch, end, s_.rearming,
                       [this, n](const std::string& batch) { return RearmsItself(batch, n); });
    if (ns.judged && !ns.pcb15 && ns.state.outcome != NodeOutcome::kBroken) Unrun(n, ns);
    s_.nodes.push_back(std::move(ns));
  }

  // Events of the next 24 hours that no step will arm: those the node would run if every
  // event's batch file re-armed it at once, and that its plan leaves out.
  void Unrun(int n, const NodeSurvey& ns) {
    const int64_t end = s_.epoch + 24 * 3600;
    const NodePlan ideal = PlanNode(ns.facts, ns.state, s_.epoch, end, s_.rearming,
                                    [](const std::string&) { return std::optional<int>(0); });
    std::vector<int64_t> lost;
    for (const PlannedEvent& e : ideal.events) {
      bool planned = false;
      for (const PlannedEvent& p : ns.plan.events) planned = planned || p.at == e.at;
      if (!planned && e.at < end) lost.push_back(e.at);
    }
    if (lost.empty()) return;
    std::string times;
    for (size_t i = 0; i < lost.size() && i < 4; ++i) times += (i ? ", " : "") + At(lost[i]);
    if (lost.size() > 4) times += " and " + std::to_string(lost.size() - 4) + " more";
    std::string why;
    const PlannedEvent* before = nullptr;
    for (const PlannedEvent& p : ns.plan.events)
      if (p.at < lost.front()) before = &p;
    if (before && !RearmsItself(FieldText(before->event.batch_file), n))
      why = ": after its " + At(before->at) + " event its batch file " +
            FieldText(before->event.batch_file) + " does not re-arm it (no CRONELLA /N" +
            std::to_string(n) + "), and nothing else re-arms the node";
    else if (ns.plan.stop != NodePlan::kWindowEnd)
      why = ": " + ns.plan.why;
    Find(Severity::kWarning, n,
         std::string(lost.size() == 1 ? "its event at " : "its events at ") + times +
             (lost.size() == 1 ? " will not run" : " will not run") + why);
  }

  std::optional<int> RearmsItself(const std::string& batch, int n) {
    const std::string key = Upper(batch) + "|" + std::to_string(n);
    auto it = rearms_.find(key);
    if (it == rearms_.end()) {
      std::optional<int> seconds;
      try {
        if (!batch.empty()) seconds = BatchRearmSeconds(ctx_.files.ReadAll(batch), n);
      } catch (const Failure&) {
      }
      it = rearms_.emplace(key, seconds).first;
    }
    return it->second;
  }

  Context& ctx_;
  const HostCommandOptions& o_;
  Survey& s_;
  MonthlyFacts monthly_facts_;
  bool event_files_ok_ = false;
  std::map<std::string, std::optional<int>> rearms_;
  std::map<std::string, bool> batches_;
  std::map<std::string, bool> logs_seen_;
};

}  // namespace

std::optional<LoggedFailure> LastLoggedFailure(const std::string& log) {
  const std::vector<std::string> lines = SplitLines(log);
  const std::string stars(63, '*');
  size_t header = lines.size();
  for (size_t i = lines.size(); i-- > 0;)
    if (Trim(lines[i]) == stars) {
      header = i;
      break;
    }
  if (header + 1 >= lines.size()) return std::nullopt;
  LoggedFailure last;
  // "12-21-94 (14:05) Cronella v3.1"
  const std::string stamp = Trim(lines[header + 1]);
  last.stamp = stamp.substr(0, std::min(stamp.find(" Cronella"), stamp.size()));
  for (size_t i = header + 2; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty()) continue;
    if (!last.text.empty()) last.text += " / ";
    last.text += line;
  }
  if (last.text.empty()) return std::nullopt;
  return last;
}

Survey SurveyInstallation(Context& ctx, const HostCommandOptions& options, int hours) {
  Survey s;
  // No handler: a failure is a finding of this run, never an error log or an error box.
  FailureHandler* handler = ctx.handler;
  ctx.handler = nullptr;
  Surveyor(ctx, options, hours, s).Run();
  ctx.handler = handler;
  return s;
}

}  // namespace cronella
