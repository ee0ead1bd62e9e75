#include "batch/hostcmds.h"

#include <algorithm>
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
#include "platform/console.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {

constexpr int kBoardLinesRead = 116;  // up to the slide flag
constexpr int kCheckHours = 24;
constexpr int kErrorLogHours = 24;

// ---------------------------------------------------------------------------------------------
// Options

// A whole number within [lo, hi], or nullopt.
std::optional<int> Number(const std::string& text, int lo, int hi) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const int n = std::atoi(text.c_str());
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

struct OptionSpec {
  const char* name;
  bool next_only;
  int lo, hi;            // hi 0: a switch without a value
  int HostCommandOptions::*field;
  const char* range;     // named in the error text
};

const OptionSpec kOptionSpecs[] = {
    {"--node", false, 1, 32767, &HostCommandOptions::node, "a node number"},
    {"--hours", true, 1, 168, &HostCommandOptions::hours, "1-168"},
    {"--event-minutes", false, 0, 1440, &HostCommandOptions::event_minutes, "0-1440"},
};

// ---------------------------------------------------------------------------------------------
// Texts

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

std::string Utf8(const std::string& dos) { return Cp437ToUtf8(dos); }

std::string Json(const std::string& dos) {
  std::string out = "\"";
  for (char c : Utf8(dos)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
std::string PadLeft(const std::string& s, size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

bool Yes(const std::string& flag) { return Upper(FieldText(flag)) == "Y"; }

int Minutes(const std::string& text) { return static_cast<int>(NumericValue(FieldText(text))); }

// "Fri 2026-12-25 23:30"
std::string When(const Minute& m) {
  const std::string iso = IsoMinute(m);
  return DayName(DateTextOf(m)).substr(0, 3) + " " + iso.substr(0, 10) + " " + iso.substr(11);
}

std::string EventText(const NodeRecord& r) {
  return FieldText(r.event_time) + " " + FieldText(r.batch_file);
}

std::string ArmedText(const NodeSurvey& n) {
  if (!n.board_read) return "unknown";
  if (!n.armed.on) return "event off";
  return n.armed.time + " " + n.armed.batch;
}

std::string Schedules(const NodeSurvey& n) {
  return n.preview.armed_now ? EventText(*n.preview.armed_now) : "no event within 24 hours";
}

// ---------------------------------------------------------------------------------------------
// The survey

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
    if (now - *written < int64_t{kErrorLogHours} * 3600)
      Find(Severity::kWarning, node, path + " written in the last 24 hours");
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
    auto it = batches_.find(batch);
    if (it == batches_.end()) it = batches_.emplace(batch, FileExists(ctx_, batch) != 0).first;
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
    const std::string board = BoardPath(ns.path);
    try {
      ns.armed = ArmedFrom(ReadBoardLines(ctx_, board, kBoardLinesRead), record);
      ns.board_read = true;
    } catch (const Failure& f) {
      Find(Severity::kCritical, n, board + " " + FailureText(f.number));
    }
    if (ns.schedule_read && ns.board_read) {
      ns.agreement = Compare(ns.armed, ns.preview.armed_now, s_.now, o_.event_minutes);
      if (ns.agreement == Agreement::kDiffers)
        Find(Severity::kCritical, n,
             "armed " + ArmedText(ns) + ", but its schedule says " + Schedules(ns) +
                 " (cronella /N" + std::to_string(n) + " arms it)");
    }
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

// ---------------------------------------------------------------------------------------------
// Output

struct Listed {
  const Occurrence* o;
  int node;
};

std::vector<Listed> TimeOrder(const Survey& s) {
  std::vector<Listed> all;
  for (const NodeSurvey& n : s.nodes)
    for (const Occurrence& o : n.preview.next) all.push_back({&o, n.node});
  std::stable_sort(all.begin(), all.end(), [](const Listed& a, const Listed& b) {
    return a.o->at.Total() != b.o->at.Total() ? a.o->at < b.o->at : a.node < b.node;
  });
  return all;
}

std::string AgreementText(const NodeSurvey& n) {
  if (!n.schedule_read || !n.board_read) return "cannot tell";
  switch (n.agreement) {
    case Agreement::kAgrees: return "agrees";
    case Agreement::kInEvent: return "in its event since " + n.armed.time;
    case Agreement::kDiffers: break;
  }
  return "DIFFERS: the schedule says " + Schedules(n);
}

std::string StopText(const NodeSurvey& n) {
  if (!n.schedule_read || n.preview.stop == NodePreview::kWindowEnd) return "";
  const std::string at = When(n.preview.stopped_at);
  // With no event before it, the reset that finds nothing is the one run now.
  if (n.preview.stop == NodePreview::kSwitchedOff && n.preview.next.empty())
    return "a reset now, " + at + ", finds no event within 24 hours and switches the node off";
  if (n.preview.stop == NodePreview::kSwitchedOff)
    return "a reset in the minute of its " + at +
           " event finds no event within 24 hours and switches the node off";
  return "a reset at " + at + " arms a time no clock shows";
}

const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::kCritical: return "CRITICAL";
    case Severity::kWarning: return "WARNING";
    case Severity::kNote: break;
  }
  return "NOTE";
}

std::string FindingLine(const Survey& s, const Finding& f) {
  std::string where = "installation";
  if (f.node) {
    where = "node " + std::to_string(f.node);
    // The nodes are in order of their number.
    const auto n = std::lower_bound(s.nodes.begin(), s.nodes.end(), f.node,
                                    [](const NodeSurvey& a, int b) { return a.node < b; });
    if (n != s.nodes.end() && n->node == f.node) where += " (" + n->path + ")";
  }
  return where + ": " + f.text;
}

std::string OccurrenceJson(const Occurrence& o) {
  const NodeRecord& r = o.event;
  return "{\"at\": " + Json(IsoMinute(o.at)) + ", \"time\": " + Json(FieldText(r.event_time)) +
         ", \"batch\": " + Json(FieldText(r.batch_file)) +
         ", \"suspend\": " + std::to_string(Minutes(r.suspend_minutes)) +
         ", \"slide\": " + Bool(Yes(r.slide_flag)) + ", \"noupload\": " +
         Bool(Yes(r.no_upload_flag)) +
         ", \"noupload_minutes\": " + std::to_string(Minutes(r.no_upload_minutes)) +
         ", \"monthly\": " + Bool(o.monthly) + "}";
}

using FindingList = std::vector<const Finding*>;

std::map<int, FindingList> ByNode(const Survey& s) {
  std::map<int, FindingList> by;
  for (const Finding& f : s.findings) by[f.node].push_back(&f);
  return by;
}

std::string FindingsJson(const FindingList& list, bool with_node, const std::string& indent) {
  std::string out = "[";
  for (const Finding* f : list) {
    out += out.size() == 1 ? "\n" : ",\n";
    out += indent + "  {\"severity\": " + Json(SeverityName(f->severity));
    if (with_node) out += ", \"node\": " + (f->node ? std::to_string(f->node) : "null");
    out += ", \"text\": " + Json(f->text) + "}";
  }
  return out + (list.empty() ? "]" : "\n" + indent + "]");
}

FindingList All(const Survey& s) {
  FindingList all;
  for (const Finding& f : s.findings) all.push_back(&f);
  return all;
}

FindingList Of(const std::map<int, FindingList>& by, int node) {
  const auto it = by.find(node);
  return it == by.end() ? FindingList{} : it->second;
}

std::string NodeJson(const NodeSurvey& n, const FindingList& findings) {
  std::string out = "    {\"node\": " + std::to_string(n.node) + ", \"path\": " + Json(n.path);
  out += ",\n     \"armed\": ";
  if (n.board_read && n.armed.on)
    out += "{\"time\": " + Json(n.armed.time) + ", \"batch\": " + Json(n.armed.batch) + "}";
  else
    out += "null";
  const bool known = n.schedule_read && n.board_read;
  out += ", \"agrees\": " + Bool(known && n.agreement != Agreement::kDiffers);
  out += ", \"in_event\": " + Bool(known && n.agreement == Agreement::kInEvent);
  out += ",\n     \"next\": [";
  for (size_t i = 0; i < n.preview.next.size(); ++i)
    out += (i ? ",\n       " : "\n       ") + OccurrenceJson(n.preview.next[i]);
  out += n.preview.next.empty() ? "]" : "\n     ]";
  std::string stop = "null";
  if (n.schedule_read && n.preview.stop != NodePreview::kWindowEnd)
    stop = "{\"at\": " + Json(IsoMinute(n.preview.stopped_at)) + ", \"why\": " +
           Json(n.preview.stop == NodePreview::kSwitchedOff ? "switched off" : "never fires") +
           "}";
  out += ",\n     \"stops\": " + stop;
  out += ",\n     \"problems\": " + FindingsJson(findings, false, "     ") + "}";
  return out;
}

std::string NodesJson(const Survey& s) {
  const std::map<int, FindingList> by = ByNode(s);
  std::string out = "[";
  for (size_t i = 0; i < s.nodes.size(); ++i)
    out += (i ? ",\n" : "\n") + NodeJson(s.nodes[i], Of(by, s.nodes[i].node));
  return out + (s.nodes.empty() ? "]" : "\n  ]");
}

// The first event to come, over every node: "03:30 node 4".
std::string FirstEvent(const Survey& s) {
  const std::vector<Listed> all = TimeOrder(s);
  if (all.empty()) return "";
  return FieldText(all.front().o->event.event_time) + " node " + std::to_string(all.front().node);
}

int Count(const Survey& s, Severity sev) {
  return static_cast<int>(std::count_if(s.findings.begin(), s.findings.end(),
                                        [&](const Finding& f) { return f.severity == sev; }));
}

int ArmedCount(const Survey& s) {
  int armed = 0;
  for (const NodeSurvey& n : s.nodes) armed += n.board_read && n.armed.on;
  return armed;
}

std::string CheckSummary(const Survey& s) {
  if (!s.missing.empty()) return s.missing;
  const int armed = ArmedCount(s);
  const std::string first = FirstEvent(s);
  std::string summary = std::to_string(armed) + (armed == 1 ? " node" : " nodes") + " armed";
  if (armed != static_cast<int>(s.nodes.size()))
    summary += " of " + std::to_string(s.nodes.size());
  summary += first.empty() ? ", no event within 24 hours" : ", next event " + first;
  const int critical = Count(s, Severity::kCritical), warning = Count(s, Severity::kWarning);
  if (critical) summary += ", " + std::to_string(critical) + " critical";
  if (warning) summary += ", " + std::to_string(warning) + (warning == 1 ? " warning" : " warnings");
  if (const int notes = Count(s, Severity::kNote))
    summary += ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes");
  return summary;
}

const char* const kStatusNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// One Host for the run, without a screen: the commands print their own text.
int RunSurvey(const std::vector<std::string>& words, bool next, std::FILE* out) {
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

std::string ParseHostCommandOptions(const std::vector<std::string>& words, bool next,
                                    HostCommandOptions& o) {
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i], value;
    bool has_value = false;
    const size_t eq = word.find('=');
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
    for (const OptionSpec& s : kOptionSpecs)
      if (word == s.name && (next || !s.next_only)) spec = &s;
    if (!spec) return "unknown option \"" + words[i] + "\"";
    if (!has_value) {
      if (i + 1 == words.size()) return word + " needs " + spec->range;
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

std::string NextText(const Survey& s) {
  std::string out = "Events the engine will arm from " + When(s.now) + ", for " +
                    std::to_string(s.hours) + (s.hours == 1 ? " hour" : " hours") + "\n";
  const std::vector<Listed> all = TimeOrder(s);
  if (all.empty()) {
    out += "(none)\n";
  } else {
    out += "When                  Node  Suspend  No uploads  Slide  Batch file\n";
    for (const Listed& l : all) {
      const NodeRecord& r = l.o->event;
      out += When(l.o->at) + "  " + PadLeft(std::to_string(l.node), 4) + "  " +
             PadLeft(FieldText(r.suspend_minutes), 7) + "  " +
             Pad((Yes(r.no_upload_flag) ? "Y " : "N ") + FieldText(r.no_upload_minutes), 10) +
             "  " +
             Pad(Yes(r.slide_flag) ? "Y" : "N", 5) + "  " + Utf8(FieldText(r.batch_file)) +
             (l.o->monthly ? "  (monthly)" : "") + "\n";
    }
  }
  out += "\nNode  Armed now in PCBoard.dat         Against the schedule\n";
  for (const NodeSurvey& n : s.nodes) {
    out += PadLeft(std::to_string(n.node), 4) + "  " + Pad(Utf8(ArmedText(n)), 31) + "  " +
           Utf8(AgreementText(n)) + "\n";
  }
  std::vector<std::string> notes;
  for (const NodeSurvey& n : s.nodes)
    if (const std::string stop = StopText(n); !stop.empty())
      notes.push_back("node " + std::to_string(n.node) + ": " + stop);
  for (const Finding& f : s.findings)
    notes.push_back(std::string(SeverityName(f.severity)) + " " + FindingLine(s, f));
  if (!notes.empty()) out += "\n";
  for (const std::string& note : notes) out += Utf8(note) + "\n";
  return out;
}

std::string NextJson(const Survey& s) {
  return "{\n  \"generated\": " + Json(s.generated) + ",\n  \"hours\": " +
         std::to_string(s.hours) + ",\n  \"nodes\": " + NodesJson(s) +
         ",\n  \"problems\": " + FindingsJson(Of(ByNode(s), 0), false, "  ") + "\n}\n";
}

int CheckStatus(const Survey& s) {
  if (!s.missing.empty()) return 3;
  if (Count(s, Severity::kCritical)) return 2;
  if (Count(s, Severity::kWarning)) return 1;
  return 0;
}

std::string CheckText(const Survey& s) {
  const int status = CheckStatus(s);
  std::string out = std::string("CRONELLA ") + kStatusNames[status] + " - " + CheckSummary(s);
  if (status != 3) {
    out += " | nodes=" + std::to_string(s.nodes.size()) +
           " armed=" + std::to_string(ArmedCount(s)) + " critical=" + std::to_string(Count(s, Severity::kCritical)) +
           " warning=" + std::to_string(Count(s, Severity::kWarning));
  }
  out += "\n";
  // Critical first, as a pager shows only the first lines.
  for (Severity sev : {Severity::kCritical, Severity::kWarning, Severity::kNote})
    for (const Finding& f : s.findings)
      if (f.severity == sev)
        out += Utf8(std::string(SeverityName(sev)) + ": " + FindingLine(s, f)) + "\n";
  return out;
}

std::string CheckJson(const Survey& s) {
  const int status = CheckStatus(s);
  return std::string("{\n  \"status\": ") + Json(kStatusNames[status]) +
         ",\n  \"exit\": " + std::to_string(status) + ",\n  \"summary\": " +
         Json(CheckSummary(s)) + ",\n  \"generated\": " + Json(s.generated) +
         ",\n  \"findings\": " + FindingsJson(All(s), true, "  ") + ",\n  \"nodes\": " + NodesJson(s) +
         "\n}\n";
}

int NextCommand(const ProgramInfo&, const std::vector<std::string>& options, std::FILE* out) {
  return RunSurvey(options, true, out);
}

int CheckCommand(const ProgramInfo&, const std::vector<std::string>& options, std::FILE* out) {
  return RunSurvey(options, false, out);
}

}  // namespace cronella
