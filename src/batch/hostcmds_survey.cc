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

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

bool IsDriveLine(const std::string& line) {
  return line.size() == 2 && line[1] == ':' && std::isalpha(static_cast<unsigned char>(line[0]));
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

  // A reset reads Cronella.mth after every selection; a short file ends the reset there.
  void ReadMonthlyEvent() {
    if (!MonthlyExists(ctx_)) return;
    try {
      monthly_ = ReadMonthly(ctx_);
      if (!monthly_)
        Find(Severity::kCritical, 0,
             MonthlyPath(ctx_) + " NOT in Proper FORMAT (fewer than 30 bytes): a reset ends at "
                                 "the first node that has an event");
    } catch (const Failure& f) {
      Find(Severity::kCritical, 0, MonthlyPath(ctx_) + " " + FailureText(f.number));
    }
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

  // As the reset reads it: nullopt when the reset cannot go on with this file.
  std::optional<std::vector<EventEntry>> ReadForReset(int n, const std::string& path) {
    std::string text;
    try {
      text = ctx_.files.ReadAll(path);
    } catch (const Failure& f) {
      Find(Severity::kCritical, n, path + " " + FailureText(f.number));
      return std::nullopt;
    }
    if (static_cast<int64_t>(text.size()) < kMinScheduleBytes) {
      Find(Severity::kCritical, n,
           path + " NOT in Proper FORMAT or no events (fewer than 30 bytes): a reset of all "
                  "nodes ends at this node");
      return std::nullopt;
    }
    Schedule read;
    try {
      read = ParseSchedule(text);
    } catch (const Failure& f) {
      Find(Severity::kCritical, n, path + " " + FailureText(f.number));
      return std::nullopt;
    }
    Verify(n, path, read);
    std::vector<EventEntry> entries;
    try {
      entries = ScheduleEntries(read);
    } catch (const Failure& f) {
      Find(Severity::kCritical, n,
           path + " " + FailureText(f.number) + ": its count line says more events than it " +
               "holds, and a reset of all nodes ends at this node");
      return std::nullopt;
    }
    SortSchedule(entries);
    return entries;
  }

  // PCBoard.dat as the reset reads it: a file it refuses (a NUL byte, too many lines) stops
  // every reset of the node, whatever its event lines say.
  void ReadBoard(int n, NodeSurvey& ns, const NodeRecord& record) {
    const std::string board = BoardPath(ns.path);
    try {
      const BoardFile file = ReadBoardFile(ctx_, board);
      const int lines = static_cast<int>(file.lines.size()) - 1;
      // PCBoard itself needs its event lines; a reset would only pad the file out to them.
      if (lines < kLineSlide) {
        Find(Severity::kCritical, n,
             board + " ends too soon (" + std::to_string(lines) +
                 " lines): PCBoard's event lines are 112-116");
        return;
      }
      if (Pcb15FilesOf(file.lines)) {
        ReadEventDat(n, ns, file.lines, record);
        return;
      }
      ns.armed = ArmedFrom(file.lines, record);
      ns.board_read = true;
    } catch (const Failure& f) {
      if (f.number == kSubscriptOutOfRange)
        Find(Severity::kCritical, n,
             board + " is no PCBoard.dat (it holds a NUL byte, or more than " +
                 std::to_string(kBoardMaxLines) + " lines): every reset refuses it");
      else
        Find(Severity::kCritical, n, board + " " + FailureText(f.number));
    }
  }

  // A 15.x node: our record of EVENT.DAT is what it has armed, and the sysop's own records
  // that it will run are named, as not ours.
  void ReadEventDat(int n, NodeSurvey& ns, const BoardLines& lines, const NodeRecord& record) {
    const Pcb15View view = ViewPcb15(ctx_, lines, n, (s_.hours + 23) / 24 + 1);
    ns.pcb15 = true;
    ns.event_dat = view.event_dat;
    if (view.failure) {
      Find(Severity::kCritical, n, view.event_dat + " " + FailureText(view.failure));
      return;
    }
    if (!view.damage.empty()) {
      Find(Severity::kCritical, n,
           view.event_dat + " is damaged: " + view.damage + ": every reset refuses it");
      return;
    }
    ns.armed = ArmedFrom15(view, lines, record, ctx_.node_wide);
    ns.board_read = true;
    if (const std::optional<Pcb15Files> where = Pcb15FilesOf(lines))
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
  }

  // What PCBoard runs at the event time is EVENT.SYS, not the record: a reset that wrote
  // PCBoard.dat but could not write EVENT.SYS leaves the two telling different events. A
  // 15.x node runs our batch file of line 231's directory instead.
  void ReadEventSys(int n, NodeSurvey& ns) {
    if (!ns.board_read || !ns.armed.on) return;
    const std::string path = ns.pcb15 ? ns.event_batch : ns.path + "\\EVENT.SYS";
    std::string text;
    try {
      text = ctx_.files.ReadAll(path);
    } catch (const Failure& f) {
      Find(Severity::kCritical, n,
           path + " " + FailureText(f.number) + ": PCBoard has nothing to run at " +
               ns.armed.time);
      ns.armed.batch.clear();
      return;
    }
    const std::optional<EventSysRuns> runs = ReadEventSysText(text);
    if (!runs) {
      Find(Severity::kCritical, n,
           path + " names no event batch file: PCBoard runs nothing of its event at " +
               ns.armed.time);
      ns.armed.batch.clear();
      return;
    }
    ns.event_sys_read = true;
    ns.armed.batch = runs->batch;
    if (!runs->time.empty() && runs->time != ns.armed.time)
      Find(Severity::kCritical, n,
           path + " was written for " + runs->time + " (" + runs->batch + "), but " +
               (ns.pcb15 ? ns.event_dat : std::string("PCBoard.dat")) + " is armed for " +
               ns.armed.time +
               ": a reset wrote one and not the other");
  }

  // The event that runs next must find its batch file, or it runs nothing.
  void NextBatches(int n, const NodeSurvey& ns) {
    std::map<std::string, std::string> wanted;  // batch, the event that runs it
    if (ns.event_sys_read && !ns.armed.batch.empty())
      wanted.emplace(Upper(ns.armed.batch), "armed " + ns.armed.time);
    if (ns.schedule_read && !ns.preview.next.empty()) {
      const NodeRecord& r = ns.preview.next.front().event;
      wanted.emplace(Upper(FieldText(r.batch_file)), "next " + FieldText(r.event_time));
    }
    for (const auto& [batch, event] : wanted)
      if (!BatchThere(batch))
        Find(Severity::kCritical, n,
             "the " + event + " event's batch file " + batch + " is not there: the event "
             "cannot run");
  }

  void Node(int n, const NodeRecord& record) {
    NodeSurvey ns;
    ns.node = n;
    ns.path = record.Path();
    ErrorLog(ns.path + "\\CRONELLA.ERR", n);

    const std::optional<std::vector<EventEntry>> entries = ReadForReset(n, SchedulePath(ns.path));
    if (entries) {
      ns.schedule_read = true;
      ns.preview = PreviewNode(*entries, monthly_, n, s_.now, int64_t{s_.hours} * 60);
    }
    ReadBoard(n, ns, record);
    ReadEventSys(n, ns);
    if (ns.schedule_read && ns.board_read) {
      ns.agreement = Compare(ns.armed, ns.preview.armed_now, s_.now, o_.event_minutes);
      if (ns.agreement == Agreement::kDiffers)
        Find(Severity::kCritical, n,
             "armed " + ArmedText(ns) + ", but its schedule says " + ScheduledText(ns) +
                 " (cronella /N" + std::to_string(n) + " arms it)");
    }
    NextBatches(n, ns);
    if (ns.schedule_read) {
      if (!ns.preview.armed_now)
        Find(Severity::kWarning, n, "no event within 24 hours: a reset switches its event off");
      else if (ns.preview.stop == NodePreview::kNeverFires && ns.preview.next.empty())
        Find(Severity::kWarning, n,
             "its next event's time " + FieldText(ns.preview.armed_now->event_time) +
                 " is never shown by a clock: the event never runs");
    }
    s_.nodes.push_back(std::move(ns));
  }

  Context& ctx_;
  const HostCommandOptions& o_;
  Survey& s_;
  std::optional<MonthlyEvent> monthly_;
  std::map<std::string, bool> batches_;
  std::map<std::string, bool> logs_seen_;
};

}  // namespace

std::optional<EventSysRuns> ReadEventSysText(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  EventSysRuns runs;
  const std::string at = "Rem * This Event Will Be Executed At ";
  for (const std::string& line : lines)
    if (StartsWithNoCase(line, at)) runs.time = Trim(line.substr(at.size()));
  // Written as "CALL batch", or as the drive, "CD directory" and the batch on its own line.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (StartsWithNoCase(line, "CALL ")) {
      runs.batch = Trim(line.substr(5));
      break;
    }
    if (IsDriveLine(line) && i + 2 < lines.size() && StartsWithNoCase(Trim(lines[i + 1]), "CD ")) {
      runs.batch = Trim(lines[i + 2]);
      break;
    }
  }
  if (runs.batch.empty()) return std::nullopt;
  return runs;
}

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
