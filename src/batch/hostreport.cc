// The host commands' output: --next as a table or JSON, --check as a monitoring plugin's status
// line or JSON, all from one Survey.
#include "batch/hostcmds.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>

#include "platform/console.h"
#include "engine/wallclock.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {

// The input is one-byte CP437 text, so a string may pass through here once only: a second pass
// would take the UTF-8 bytes of an accented letter for separate CP437 characters.
std::string Utf8(const std::string& dos) { return Cp437ToUtf8(dos); }

// CheckText stops listing findings at whichever limit is met first. The byte limit also counts the
// status line and its performance data, but not the closing line that tells how many were left
// out.
constexpr size_t kLongOutputLines = 25;
constexpr size_t kLongOutputBytes = 3500;  // well inside what a monitor keeps of a check

// A file's text as a line of a report: a control byte (a line end, an escape sequence) is
// shown as ^X, so that it neither breaks the report's lines nor acts on a terminal; for a
// monitoring plugin a "|" too, which would start the performance data (as U+00A6).
std::string Shown(const std::string& dos, bool plugin) {
  std::string out;
  for (char c : dos) {
    // Plain char may be signed, and a byte above 0x7f would then be negative and pass for a
    // control byte in the test below.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += '^';
      // Adding 64 gives the usual caret letter: a line feed, 10, becomes ^J (74) and an escape,
      // 27, becomes ^[ (91). DEL lies outside that range and gets ^? by itself.
      out += static_cast<char>(u == 0x7f ? '?' : u + 64);
    } else if (c == '|' && plugin) {
      out += "\u00a6";
    } else {
      // Converting one character at a time is sound because CP437 has one byte per character. The
      // result is UTF-8, so it must not go through Shown, Utf8 or Json again.
      out += Utf8(std::string(1, c));
    }
  }
  return out;
}

// Returns the text as a JSON string, its quotes included, so callers add none. It takes the raw
// DOS text, not the output of Shown, since both do the conversion to UTF-8.
std::string Json(const std::string& dos) {
  std::string out = "\"";
  // The conversion comes before the escaping. Bytes of a multi-byte UTF-8 sequence are 0x80 or
  // higher, so they match none of the escapes and pass through whole.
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

// Pads on the right and never cuts: a text longer than its column is kept whole and pushes the
// rest of the row along. The width is counted in bytes.
std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
std::string PadLeft(const std::string& s, size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// A flag counts as set only if its field text is exactly Y in either case; an empty field or
// another letter reads as no.
bool Yes(const std::string& flag) { return Upper(FieldText(flag)) == "Y"; }

int Minutes(const std::string& text) { return static_cast<int>(NumericValue(FieldText(text))); }

// Uses the process's local time zone. localtime_r fills the caller's own struct instead of a
// shared static one, and also sets the offset and zone name that strftime prints for %z and %Z.
struct tm LocalTm(int64_t epoch) {
  const time_t t = static_cast<time_t>(epoch);
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

// "Fri 2026-12-25 23:30", and the zone ("CEST") on a day the clock changes, where the time
// alone may name two instants.
std::string WhenAt(int64_t epoch) {
  const WallMinute w = WallAt(epoch);
  std::string text = When(MinuteOf(w.date, HourMinute(w.minute)));
  // The day is tested as the 12 hours on either side of its noon. When the clock goes back from
  // 03:00 to 02:00, the change lies ten hours before noon, well inside that span. A wall time can
  // match no instant, so the event's own epoch stands in if noon is missing.
  const std::vector<int64_t> noon = InstantsOf(w.date, 12 * 60);
  const int64_t day = noon.empty() ? epoch : noon.front();
  if (!SteadyBetween(day - 12 * 3600, day + 12 * 3600)) {
    char zone[16];
    const struct tm tm = LocalTm(epoch);
    std::strftime(zone, sizeof zone, "%Z", &tm);
    text += std::string(" ") + zone;
  }
  return text;
}

// ISO 8601 with the offset from UTC: "2026-10-25T02:30+02:00".
std::string IsoAt(int64_t epoch, bool seconds = false) {
  const struct tm tm = LocalTm(epoch);
  char text[40];
  std::strftime(text, sizeof text, seconds ? "%Y-%m-%dT%H:%M:%S%z" : "%Y-%m-%dT%H:%M%z", &tm);
  std::string out = text;
  // strftime's %z writes +0200 without a colon; inserting one before the last two characters makes
  // it +02:00.
  out.insert(out.size() - 2, ":");
  return out;
}

// ---------------------------------------------------------------------------------------------
// Output

struct Listed {
  // Points into the Survey's own plan, so a Listed is valid only while that Survey lives and its
  // event lists are unchanged.
  const PlannedEvent* o;
  int node;
};

// Merges the plans of the separate nodes into one list by time. Events at the same instant go by
// node number, and those of one node at one instant keep their plan order, which is what the
// stable sort is for. FirstEvent and MinutesToFirst take the front of this list, so they name the
// same event.
std::vector<Listed> TimeOrder(const Survey& s) {
  std::vector<Listed> all;
  for (const NodeSurvey& n : s.nodes)
    for (const PlannedEvent& o : n.plan.events) all.push_back({&o, n.node});
  std::stable_sort(all.begin(), all.end(), [](const Listed& a, const Listed& b) {
    return a.o->at != b.o->at ? a.o->at < b.o->at : a.node < b.node;
  });
  return all;
}

std::string HourOf(int64_t epoch) { return HourMinute(WallAt(epoch).minute); }

// The judgement in a few words.
std::string StateText(const Survey& s, const NodeSurvey& n) {
  // The order of the tests matters: the state of an unjudged node says nothing but its reason, a
  // PCBoard 15.x node is described by its agreement, and a running event goes before the outcome.
  if (!n.judged) return "cannot tell: " + n.state.reason;
  if (n.pcb15)
    return n.agreement == Agreement::kAgrees    ? "agrees"
           : n.agreement == Agreement::kInEvent ? "in its event since " + n.facts.armed.time
                                                : std::string("DIFFERS");
  // The start is the time in event_bat; without one the survey's own time is shown instead.
  if (n.state.in_event)
    return "in its event since " + HourOf(n.facts.event_bat.value_or(s.epoch));
  switch (n.state.outcome) {
    case NodeOutcome::kArmed: return "agrees";
    case NodeOutcome::kBroken: return "BROKEN: " + n.state.reason;
    case NodeOutcome::kRearm: break;
  }
  // NextRearming yields an instant and the name of what acts then. If there is none, the text
  // below gives the difference and its reason without promising a re-arming.
  if (const auto fix = NextRearming(s.rearming, n.state.rearm_at))
    return "DIFFERS, " + fix->second + " re-arms it at " + HourOf(fix->first) + ": " +
           n.state.reason;
  return "DIFFERS: " + n.state.reason;
}

// The fixed words for the JSON "state", tested in the same order as in StateText but without a
// case for 15.x nodes. Programs may match on these words, so changing one changes the output
// format.
const char* StateName(const NodeSurvey& n) {
  if (!n.judged) return "unknown";
  if (n.state.in_event) return "in_event";
  switch (n.state.outcome) {
    case NodeOutcome::kArmed: return "armed";
    case NodeOutcome::kRearm: return "rearm";
    case NodeOutcome::kBroken: break;
  }
  return "broken";
}

// Empty means there is nothing to report: the plan ran to the end of the window, or the node is
// broken. NextText leaves such nodes out of its notes, while NodeJson still writes "stops" for a
// broken one.
std::string StopText(const NodeSurvey& n) {
  if (n.plan.stop == NodePlan::kWindowEnd || n.plan.stop == NodePlan::kBroken) return "";
  return "from " + WhenAt(n.plan.stopped_at) + " nothing more runs: " + n.plan.why;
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
  // Node number 0 marks a finding about the installation as a whole.
  std::string where = "installation";
  if (f.node) {
    where = "node " + std::to_string(f.node);
    // The nodes are in order of their number.
    const auto n = std::lower_bound(s.nodes.begin(), s.nodes.end(), f.node,
                                    [](const NodeSurvey& a, int b) { return a.node < b; });
    // lower_bound gives the first node not below the number, which may be a different one, so
    // equality is checked. A finding whose node is not in the list keeps its number and gets no
    // path.
    if (n != s.nodes.end() && n->node == f.node) where += " (" + n->path + ")";
  }
  return where + ": " + f.text;
}

// Builds one entry of a node's "next" list. The minutes go out as numbers without quotes, where
// the table in NextText prints the field's text as it stands.
std::string OccurrenceJson(const PlannedEvent& o) {
  const NodeRecord& r = o.event;
  return "{\"at\": " + Json(IsoAt(o.at)) + ", \"time\": " + Json(FieldText(r.event_time)) +
         ", \"batch\": " + Json(FieldText(r.batch_file)) +
         ", \"suspend\": " + std::to_string(Minutes(r.suspend_minutes)) +
         ", \"slide\": " + Bool(Yes(r.slide_flag)) + ", \"noupload\": " +
         Bool(Yes(r.no_upload_flag)) +
         ", \"noupload_minutes\": " + std::to_string(Minutes(r.no_upload_minutes)) +
         ", \"monthly\": " + Bool(o.monthly) + ",\n        \"armed_by\": " + Json(o.armed_by) +
         ", \"moved_from\": " + (o.moved_from.empty() ? "null" : Json(o.moved_from)) + "}";
}

using FindingList = std::vector<const Finding*>;

// Groups the findings by node, in their original order within each group; installation-wide ones
// land under key 0. The pointers refer to s.findings and must not outlive the Survey.
std::map<int, FindingList> ByNode(const Survey& s) {
  std::map<int, FindingList> by;
  for (const Finding& f : s.findings) by[f.node].push_back(&f);
  return by;
}

// The caller's indent is that of the closing bracket, and entries stand two spaces deeper. An
// empty list gives [] on one line.
std::string FindingsJson(const FindingList& list, bool with_node, const std::string& indent) {
  std::string out = "[";
  for (const Finding* f : list) {
    // A length of 1 means that only the opening bracket is there, so this is the first entry and
    // takes no comma.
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

// Looks up with find, since the map is const and operator[] would insert. A node without findings
// gets an empty list, which FindingsJson prints as [].
FindingList Of(const std::map<int, FindingList>& by, int node) {
  const auto it = by.find(node);
  return it == by.end() ? FindingList{} : it->second;
}

// Builds one node's object. The findings passed in must already be that node's own, because they
// are printed without a node number.
std::string NodeJson(const NodeSurvey& n, const FindingList& findings) {
  std::string out = "    {\"node\": " + std::to_string(n.node) + ", \"path\": " + Json(n.path);
  out += ", \"pcboard\": " + Json(n.pcb15 ? "15.x" : n.judged ? "14.5" : "unknown");
  // null is an event switched off; a PCBoard.dat that cannot be read is "unknown".
  out += ",\n     \"armed\": ";
  if (!n.judged)
    out += Json("unknown");
  else if (n.facts.armed.on)
    out += "{\"time\": " + Json(n.facts.armed.time) + ", \"batch\": " + Json(n.armed_batch) + "}";
  else
    out += "null";
  // False covers more than a difference: an unjudged node and one in its event also give false
  // here. The "state" field tells these cases apart.
  out += ", \"agrees\": " +
         Bool(n.judged && !n.state.in_event && n.state.outcome == NodeOutcome::kArmed);
  out += ", \"in_event\": " + Bool(n.judged && n.state.in_event);
  out += ",\n     \"state\": " + Json(StateName(n)) + ", \"reason\": " + Json(n.state.reason);
  std::string rearm_at = "null";
  // The instant is read only for the outcome that sets a re-arming; for the others the field is
  // null.
  if (n.state.outcome == NodeOutcome::kRearm) rearm_at = Json(IsoAt(n.state.rearm_at));
  out += ", \"rearm_at\": " + rearm_at;
  out += ",\n     \"next\": [";
  for (size_t i = 0; i < n.plan.events.size(); ++i)
    out += (i ? ",\n       " : "\n       ") + OccurrenceJson(n.plan.events[i]);
  out += n.plan.events.empty() ? "]" : "\n     ]";
  std::string stop = "null";
  if (n.plan.stop != NodePlan::kWindowEnd)
    stop = "{\"at\": " + Json(IsoAt(n.plan.stopped_at)) + ", \"why\": " + Json(n.plan.why) + "}";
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
  return HourOf(all.front().o->at) + " node " + std::to_string(all.front().node);
}

int Count(const Survey& s, Severity sev) {
  return static_cast<int>(std::count_if(s.findings.begin(), s.findings.end(),
                                        [&](const Finding& f) { return f.severity == sev; }));
}

int ArmedCount(const Survey& s) {
  int armed = 0;
  // The condition adds 0 or 1. A node that could not be judged counts as not armed, whatever its
  // facts hold.
  for (const NodeSurvey& n : s.nodes) armed += n.judged && n.facts.armed.on;
  return armed;
}

// The one-line summary shared by the text and JSON checks. A non-empty s.missing replaces it
// entirely, as there is then no survey to sum up. With 3 of 4 nodes armed it begins "3 nodes armed
// of 4".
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
  // What puts a wrong node right, so that a monitor's reader knows what the states rest on.
  const Rearming& r = s.rearming;
  // A periodic run takes precedence, so with both installed the summary names the interval alone;
  // RearmingText names both.
  if (r.interval_minutes > 0)
    summary += ", re-armed every " + std::to_string(r.interval_minutes) + " minutes";
  else if (r.nightly)
    summary += ", reset nightly at " + HourMinute(*r.nightly);
  else
    summary += ", no re-arming run";
  return summary;
}

// Indexed by the value of CheckStatus, which is also the plugin's exit code, so the order must
// stay 0 to 3.
const char* const kStatusNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// What re-arms the nodes besides their batch files, as the output names it.
std::string RearmingText(const Rearming& r) {
  std::vector<std::string> steps;
  if (r.interval_minutes > 0)
    steps.push_back("the re-arming run every " + std::to_string(r.interval_minutes) + " minutes");
  if (r.nightly) steps.push_back("a nightly reset at " + HourMinute(*r.nightly));
  if (steps.empty())
    return "Re-armed only by their batch files: no re-arming run or nightly reset is installed "
           "(--rearm-minutes M, --nightly HH:MM)";
  std::string text = "Re-armed by their batch files and by " + steps[0];
  if (steps.size() > 1) text += " and " + steps[1];
  return text + " (" + r.source + ")";
}

std::string RearmingJson(const Rearming& r) {
  return "{\"interval_minutes\": " +
         (r.interval_minutes > 0 ? std::to_string(r.interval_minutes) : std::string("null")) +
         ", \"nightly\": " + (r.nightly ? Json(HourMinute(*r.nightly)) : std::string("null")) +
         ", \"source\": " + (r.source.empty() ? std::string("null") : Json(r.source)) + "}";
}

// The worst finding, as the status line names it: the first of the highest severity.
const Finding* Worst(const Survey& s) {
  // Notes are left out on purpose of the search: they do not change the status, so a survey with
  // notes alone gives nullptr and the status line shows the plain summary.
  for (Severity sev : {Severity::kCritical, Severity::kWarning})
    for (const Finding& f : s.findings)
      if (f.severity == sev) return &f;
  return nullptr;
}

// Minutes from now to the first event of any node, for the performance data.
std::optional<int64_t> MinutesToFirst(const Survey& s) {
  const std::vector<Listed> all = TimeOrder(s);
  if (all.empty()) return std::nullopt;
  // Rounds up to whole minutes: 61 seconds give (61 + 59) / 60 = 2, and 60 seconds give 1. Both
  // times are epochs, so a clock change in between does not distort the count.
  return (all.front().o->at - s.epoch + 59) / 60;
}

// label=value;warn;crit;min;max, as the monitoring plugins' guidelines spell it: a count
// above its threshold 0 is the state it names.
std::string PerfData(const Survey& s) {
  // With no event to come the value is U, the guidelines' mark for a value that could not be
  // determined; a 0 would read as an event due now.
  const std::optional<int64_t> first = MinutesToFirst(s);
  const std::string nodes = std::to_string(s.nodes.size());
  return "next_event_minutes=" + (first ? std::to_string(*first) : std::string("U")) +
         ";;;0 nodes=" + nodes + ";;;0 armed=" + std::to_string(ArmedCount(s)) + ";;;0;" + nodes +
         " critical=" + std::to_string(Count(s, Severity::kCritical)) + ";;0;0 warning=" +
         std::to_string(Count(s, Severity::kWarning)) + ";0;;0 notes=" +
         std::to_string(Count(s, Severity::kNote)) + ";;;0";
}

// Has the main keys of CheckJson, with empty lists, so that a reader can parse both alike. An
// empty generated time becomes null. The exit value 3 must match what CheckStatus returns for this
// state.
std::string UnknownJson(const std::string& why, const std::string& generated) {
  return std::string("{\n  \"status\": \"UNKNOWN\",\n  \"exit\": 3,\n  \"summary\": ") +
         Json(why) + ",\n  \"generated\": " + (generated.empty() ? "null" : Json(generated)) +
         ",\n  \"findings\": [],\n  \"nodes\": []\n}\n";
}

}  // namespace

// Joins the first three letters of the day's name, the date in characters 0 to 9 and the time from
// character 11 on; character 10, the separator, is replaced by a space.
std::string When(const Minute& m) {
  const std::string iso = IsoMinute(m);
  return DayName(DateTextOf(m)).substr(0, 3) + " " + iso.substr(0, 10) + " " + iso.substr(11);
}

// Returns raw DOS text, batch name included, so the caller must pass it through Shown or Json
// before output, as NextText does.
std::string ArmedText(const NodeSurvey& n) {
  if (!n.judged) return "unknown";
  if (!n.facts.armed.on) return "event off";
  return n.facts.armed.time + " " + n.armed_batch;
}

// Builds the --next table in three parts: the events of the nodes in order of time, one line per
// node with its judgement, then the notes. The heading texts are spaced to match the widths given
// to Pad and PadLeft, so a change of one needs the other.
std::string NextText(const Survey& s) {
  std::string out = "Events the installation will run from " + WhenAt(s.epoch) + ", for " +
                    std::to_string(s.hours) + (s.hours == 1 ? " hour" : " hours") + "\n" +
                    RearmingText(s.rearming) + "\n";
  const std::vector<Listed> all = TimeOrder(s);
  if (all.empty()) {
    out += "(none)\n";
  } else {
    out += "When                  Node  Suspend  No uploads  Slide  Batch file\n";
    for (const Listed& l : all) {
      const NodeRecord& r = l.o->event;
      out += WhenAt(l.o->at) + "  " + PadLeft(std::to_string(l.node), 4) + "  " +
             PadLeft(FieldText(r.suspend_minutes), 7) + "  " +
             Pad((Yes(r.no_upload_flag) ? "Y " : "N ") + FieldText(r.no_upload_minutes), 10) +
             "  " +
             Pad(Yes(r.slide_flag) ? "Y" : "N", 5) + "  " + Shown(FieldText(r.batch_file), false) +
             (l.o->monthly ? "  (monthly)" : "") +
             (l.o->moved_from.empty() ? "" : "  (" + l.o->moved_from + ", skipped by the clock)") +
             "\n";
    }
  }
  out += "\nNode  Armed now in PCBoard.dat         Judged\n";
  for (const NodeSurvey& n : s.nodes) {
    out += PadLeft(std::to_string(n.node), 4) + "  " + Pad(Shown(ArmedText(n), false), 31) + "  " +
           Shown(StateText(s, n), false) +
           (n.pcb15 ? "  (PCBoard 15.x, " + Shown(n.event_dat, false) + ")" : "") + "\n";
  }
  // The notes list the nodes whose plan stops early first and the findings after them, in the
  // survey's order, not by severity.
  std::vector<std::string> notes;
  for (const NodeSurvey& n : s.nodes)
    if (const std::string stop = StopText(n); !stop.empty())
      notes.push_back("node " + std::to_string(n.node) + ": " + stop);
  for (const Finding& f : s.findings)
    notes.push_back(std::string(SeverityName(f.severity)) + " " + FindingLine(s, f));
  if (!notes.empty()) out += "\n";
  // Paths and reasons are still raw here, so the finished note is converted once as a whole, and a
  // line end inside one cannot start a new line of the report.
  for (const std::string& note : notes) out += Shown(note, false) + "\n";
  return out;
}

// Installation-wide findings, key 0, go in the outer "problems"; those of a node stand inside its
// own object in "nodes".
std::string NextJson(const Survey& s) {
  return "{\n  \"generated\": " + Json(IsoAt(s.epoch, true)) + ",\n  \"hours\": " +
         std::to_string(s.hours) + ",\n  \"rearming\": " + RearmingJson(s.rearming) +
         ",\n  \"nodes\": " + NodesJson(s) +
         ",\n  \"problems\": " + FindingsJson(Of(ByNode(s), 0), false, "  ") + "\n}\n";
}

// Tested from the worst down, so one critical finding outweighs any number of warnings. Notes
// leave the status at 0.
int CheckStatus(const Survey& s) {
  if (!s.missing.empty()) return 3;
  if (Count(s, Severity::kCritical)) return 2;
  if (Count(s, Severity::kWarning)) return 1;
  return 0;
}

// The first line is the status, the worst finding if there is one with the summary in brackets
// after it, and the performance data; the findings follow, one to a line.
std::string CheckText(const Survey& s) {
  const int status = CheckStatus(s);
  if (status == 3) return CheckUnknownText(s.missing);
  std::string line = CheckSummary(s);
  // No ";" in a plugin's output: Nagios turns it into ":".
  if (const Finding* worst = Worst(s)) line = FindingLine(s, *worst) + " (" + line + ")";
  // Shown is applied to the line but not to the separator or PerfData, so the bar written here is
  // the one that starts the performance data.
  std::string out = std::string("CRONELLA ") + kStatusNames[status] + " - " + Shown(line, true) +
                    " | " + PerfData(s) + "\n";
  // Critical first, as a pager shows only the first lines; bounded, as a monitor keeps only
  // the first few kilobytes of a check's output.
  size_t shown = 0, bytes = out.size();
  const size_t total = s.findings.size();
  for (Severity sev : {Severity::kCritical, Severity::kWarning, Severity::kNote})
    for (const Finding& f : s.findings) {
      if (f.severity != sev) continue;
      const std::string text =
          Shown(std::string(SeverityName(sev)) + ": " + FindingLine(s, f), true) + "\n";
      // A finding that would pass the limit is left out whole, not cut, so no line ends in the
      // middle of a UTF-8 character.
      if (shown == kLongOutputLines || bytes + text.size() > kLongOutputBytes) break;
      out += text;
      bytes += text.size();
      ++shown;
    }
  if (shown < total)
    out += "... " + std::to_string(total - shown) + " more not shown (" +
           std::to_string(total) + " findings, cronella --check --json lists them all)\n";
  return out;
}

std::string CheckUnknownText(const std::string& why) {
  return "CRONELLA UNKNOWN - " + Shown(why, true) + "\n";
}

std::string CheckUnknownJson(const std::string& why) { return UnknownJson(why, ""); }

// The --next counterpart of CheckUnknownJson: an object with nothing but "error", which has no
// status or exit code to carry.
std::string NextErrorJson(const std::string& why) {
  return "{\n  \"error\": " + Json(why) + "\n}\n";
}

// Unlike CheckText it has no length limit. A node's finding appears twice, in "findings" with its
// node number and in that node's "problems".
std::string CheckJson(const Survey& s) {
  const int status = CheckStatus(s);
  if (status == 3) return UnknownJson(s.missing, s.generated);
  return std::string("{\n  \"status\": ") + Json(kStatusNames[status]) +
         ",\n  \"exit\": " + std::to_string(status) + ",\n  \"summary\": " +
         Json(CheckSummary(s)) + ",\n  \"generated\": " + Json(IsoAt(s.epoch, true)) +
         ",\n  \"rearming\": " + RearmingJson(s.rearming) +
         ",\n  \"findings\": " + FindingsJson(All(s), true, "  ") + ",\n  \"nodes\": " + NodesJson(s) +
         "\n}\n";
}

}  // namespace cronella
