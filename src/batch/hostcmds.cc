/*
 * Answers two host commands, --next and --check, by surveying an installation and printing the
 * result as text or JSON. RunSurvey parses the option words, builds a screenless Host and calls
 * SurveyInstallation, where a Surveyor fills one Survey: first the clock, then the node
 * configuration, the monthly event, and each selected node's schedule and board file. Problems met
 * on the way become findings, so one unreadable file does not hide the state of other nodes. Only
 * a survey with nothing to look at sets its missing text and stops.
 */
#include "batch/hostcmds.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

#include "batch/startup.h"
#include "data/boardfile.h"
#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/schedcheck.h"
#include "data/schedule.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {

constexpr int kBoardLinesRead = 116;  // up to the slide flag
constexpr int kCheckHours = 24;
// ErrorLog's finding text spells out 24 hours itself, so a change here needs the same change
// there.
constexpr int kErrorLogHours = 24;

// ---------------------------------------------------------------------------------------------
// Options

// A whole number within [lo, hi], or nullopt.
std::optional<int> Number(const std::string& text, int lo, int hi) {
  // Six digits at most keep atoi well inside int. The limit counts leading zeros too, so "0000012"
  // is refused although its value is small. Signs and blanks fail the digit test below.
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const int n = std::atoi(text.c_str());
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// One row per option that takes a number. The member pointer lets the parser store the value
// without code for each option.
struct OptionSpec {
  const char* name;
  bool next_only;
  int lo, hi;            // hi 0: a switch without a value
  int HostCommandOptions::*field;
  const char* range;     // named in the error text
};

// --node starts at 1 because Run takes a node of 0 as a request for all nodes. --json is absent
// since the parser handles it before it searches this table.
const OptionSpec kOptionSpecs[] = {
    {"--node", false, 1, 32767, &HostCommandOptions::node, "a node number"},
    {"--hours", true, 1, 168, &HostCommandOptions::hours, "1-168"},
    {"--event-minutes", false, 0, 1440, &HostCommandOptions::event_minutes, "0-1440"},
};

// ---------------------------------------------------------------------------------------------
// What a failure to read a file says

std::string FailureText(int number) {
  // Each text continues a sentence that begins with the file's path, so it has no capital and no
  // full stop.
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

// ---------------------------------------------------------------------------------------------
// The survey

class Surveyor {
 public:
  // Keeps references only: the context, options and survey must outlive the Surveyor.
  Surveyor(Context& ctx, const HostCommandOptions& o, int hours, Survey& s)
      : ctx_(ctx), o_(o), s_(s) {
    s_.hours = hours;
  }

  void Run() {
    ReadEnvironment(ctx_);
    // The clock is read once, so all nodes are judged against the same minute even if the survey
    // takes longer.
    const std::string date = ctx_.clock.DateText();
    const std::string time = ctx_.clock.TimeText();
    s_.now = MinuteOf(date, time);
    // Characters 5 to 7 of the time text are the seconds with their colon: "14:05:09" adds ":09"
    // to the minute.
    s_.generated = IsoMinute(s_.now) + time.substr(5, 3);

    const std::string cfg = NodeConfigPath(ctx_);
    if (!ctx_.files.IsFile(cfg)) {
      s_.missing = "no installation: " + cfg + " not found" +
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
    // The division drops a cut record: two and a half records give a count of 2, and the finding
    // below names node 3. A file with less than one record gets no such finding and ends as
    // missing instead.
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
    // Must come before the node loop, because each node's preview is worked out with monthly_.
    ReadMonthlyEvent();
    ErrorLog("\\CRONELLA.ERR", 0);  // where a failure with no node in memory logs
    for (int n = 1; n <= count; ++n) {
      if (o_.node && n != o_.node) continue;
      // Nodes count from 1 and records from 0, so node 3 starts at twice the record size.
      Node(n, NodeRecord::Decode(records.substr((n - 1) * kNodeRecordSize, kNodeRecordSize)));
    }
  }

 private:
  void Find(Severity sev, int node, const std::string& text) {
    s_.findings.push_back({sev, node, text});
  }

  // A reset reads Cronella.mth after every selection; a short file ends the reset there.
  void ReadMonthlyEvent() {
    // Having no monthly file is no finding; monthly_ then stays empty.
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
    // The key is in capitals, so paths that differ only in case are one log. It is reported once,
    // under the first node that names it.
    if (!logs_seen_.insert({Upper(path), true}).second) return;
    const std::optional<int64_t> written = ctx_.files.ModifiedTime(path);
    if (!written) return;
    const int64_t now = EpochNow();
    // A log exactly 86400 seconds old is no longer reported. One dated after the clock gives a
    // negative age and is.
    if (now - *written < int64_t{kErrorLogHours} * 3600)
      Find(Severity::kWarning, node, path + " written in the last 24 hours");
  }

  // The clock's local time in seconds since the epoch, to set file times against.
  int64_t EpochNow() {
    // Built from the survey's own minute with the seconds left at zero, so it can lie up to 59
    // seconds behind the clock.
    const std::string date = DateTextOf(s_.now);
    std::tm tm{};
    tm.tm_year = DateYear(date) - 1900;
    tm.tm_mon = DateMonth(date) - 1;
    tm.tm_mday = DateDay(date);
    tm.tm_hour = s_.now.minute / 60;
    tm.tm_min = s_.now.minute % 60;
    // A negative value makes mktime work out daylight saving for that date; 0 would put summer
    // times an hour off.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
  }

  bool BatchThere(const std::string& batch) {
    // Events often share a batch file, so each name is looked up on disk once per run. The key is
    // the exact text, case included.
    auto it = batches_.find(batch);
    if (it == batches_.end()) it = batches_.emplace(batch, FileExists(ctx_, batch) != 0).first;
    return it->second;
  }

  // As the verification report reads the file: each event's damage, by event number.
  void Verify(int n, const std::string& path, const Schedule& read) {
    // Counts from 1 in file order, which holds because Verify runs before the entries are sorted.
    int k = 0;
    for (const EventEntry& entry : read.entries) {
      ++k;
      const EventLines e = CutEvent(entry);
      const std::string event = "event " + std::to_string(k) + " (" + e.time + ")";
      const EventFlaws flaws = FlawsOf(e);
      for (int f = 0; f < kEventFlaws; ++f)
        if (flaws[f]) Find(Severity::kNote, n, path + ": " + event + ": " + kEventFlawTexts[f]);
      // A name already flagged as malformed is not looked up, so it gets no second note.
      if (!flaws[kFlawBatchForm] && !BatchThere(e.batch))
        Find(Severity::kNote, n,
             path + ": " + event + ": event batch file " + e.batch + " not found");
    }
    // After the loop k is the number of entries read: with three of them, the cut one is event 4.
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
    // Runs before ScheduleEntries, which throws when the count line claims too many events, so the
    // notes are recorded even for a schedule that is then rejected.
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

  // Schedule and board are read independently: if either fails, the other is still surveyed and
  // the node still enters the list, with its flags telling which parts are valid.
  void Node(int n, const NodeRecord& record) {
    NodeSurvey ns;
    ns.node = n;
    ns.path = record.Path();
    ErrorLog(ns.path + "\\CRONELLA.ERR", n);

    const std::optional<std::vector<EventEntry>> entries = ReadForReset(n, SchedulePath(ns.path));
    if (entries) {
      ns.schedule_read = true;
      // The window is passed in minutes: 24 hours become 1440.
      ns.preview = PreviewNode(*entries, monthly_, n, s_.now, int64_t{s_.hours} * 60);
    }
    const std::string board = BoardPath(ns.path);
    try {
      ns.armed = ArmedFrom(ReadBoardLines(ctx_, board, kBoardLinesRead), record);
      // Set only after reading and decoding both succeed, so a throw leaves it false and skips the
      // comparison.
      ns.board_read = true;
    } catch (const Failure& f) {
      Find(Severity::kCritical, n, board + " " + FailureText(f.number));
    }
    if (ns.schedule_read && ns.board_read) {
      ns.agreement = Compare(ns.armed, ns.preview.armed_now, s_.now, o_.event_minutes);
      if (ns.agreement == Agreement::kDiffers)
        Find(Severity::kCritical, n,
             "armed " + ArmedText(ns) + ", but its schedule says " + ScheduledText(ns) +
                 " (cronella /N" + std::to_string(n) + " arms it)");
    }
    if (ns.schedule_read) {
      // This test also guards the branch after it, which dereferences armed_now.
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

// One Host for the run, without a screen: the commands print their own text.
int RunSurvey(const std::vector<std::string>& words, bool next, std::FILE* out) {
  // The commands fail differently: --next writes to stderr and returns 1, while --check puts an
  // UNKNOWN line on its normal output and returns 3.
  HostCommandOptions o;
  const std::string error = ParseHostCommandOptions(words, next, o);
  const char* name = next ? "--next" : "--check";
  if (!error.empty()) {
    if (next) {
      std::fprintf(stderr, "cronella %s: %s (see cronella --help)\n", name, error.c_str());
      return 1;
    }
    std::fprintf(out, "CRONELLA UNKNOWN - %s (see cronella --help)\n", error.c_str());
    return 3;
  }
  Host host(HostScreen::kNone);
  if (!host.drives.error().empty()) {
    const std::string why = "CRONELLA_DRIVES refused: " + host.drives.error();
    if (next) {
      std::fprintf(stderr, "cronella %s: %s\n", name, why.c_str());
      return 1;
    }
    std::fprintf(out, "CRONELLA UNKNOWN - %s\n", why.c_str());
    return 3;
  }
  // --check refuses --hours, so its window is the constant.
  const Survey s = SurveyInstallation(host.ctx, o, next ? o.hours : kCheckHours);
  if (next) {
    if (!s.missing.empty()) {
      std::fprintf(stderr, "cronella %s: %s\n", name, s.missing.c_str());
      return 1;
    }
    std::fputs((o.json ? NextJson(s) : NextText(s)).c_str(), out);
    return 0;
  }
  std::fputs((o.json ? CheckJson(s) : CheckText(s)).c_str(), out);
  return CheckStatus(s);
}

}  // namespace

// Returns an empty string on success, otherwise the error text, with options before the bad word
// already stored in o. "--hours=48" and "--hours 48" are equal, and a repeated option keeps its
// last value.
std::string ParseHostCommandOptions(const std::vector<std::string>& words, bool next,
                                    HostCommandOptions& o) {
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i], value;
    bool has_value = false;
    const size_t eq = word.find('=');
    // Only the first equals sign splits: "--node=3=4" yields the value "3=4", which Number
    // refuses.
    if (eq != std::string::npos) {
      value = word.substr(eq + 1);
      word = word.substr(0, eq);
      has_value = true;
    }
    if (word == "--json" && !has_value) {
      o.json = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    // Without next, a next_only row never matches, so --check reports --hours as unknown.
    for (const OptionSpec& s : kOptionSpecs)
      if (word == s.name && (next || !s.next_only)) spec = &s;
    if (!spec) return "unknown option \"" + words[i] + "\"";
    if (!has_value) {
      if (i + 1 == words.size()) return word + " needs " + spec->range;
      // Takes the following word whatever it is: "--node --json" fails with "--json" as the bad
      // value.
      value = words[++i];
    }
    const std::optional<int> n = Number(value, spec->lo, spec->hi);
    if (!n) return word + " takes " + spec->range + ", not \"" + value + "\"";
    o.*(spec->field) = *n;
  }
  return "";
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

// Returns 0 whenever a survey is printed, even one with critical findings.
int NextCommand(const ProgramInfo&, const std::vector<std::string>& options, std::FILE* out) {
  return RunSurvey(options, true, out);
}

// Here the findings count: once a survey is made, the exit code comes from CheckStatus.
int CheckCommand(const ProgramInfo&, const std::vector<std::string>& options, std::FILE* out) {
  return RunSurvey(options, false, out);
}

}  // namespace cronella
