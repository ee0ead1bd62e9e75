// The host commands `cronella --next` and `cronella --check`: which events the engine will arm
// over the next hours, and whether every node is armed as its schedule says, in plain text, as
// JSON, or as a monitoring plugin reports it. They read the installation and write nothing: no
// backup, no log, no lock; a damaged file is named in the output instead of ending the run.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/nodestate.h"
#include "engine/preview.h"
#include "platform/context.h"
#include "platform/host.h"

namespace cronella {

/// The options both commands take.
struct HostCommandOptions {
  int node = 0;            ///< --node N; 0 is every node
  int hours = 24;          ///< --hours H (--next only), 1-168
  bool json = false;       ///< --json
  int event_minutes = 60;  ///< --event-minutes M: taken, no longer used (Event.bat tells)
  int timeout = 10;        ///< -t, --timeout S: the run ends UNKNOWN after S seconds
  int rearm_minutes = -1;  ///< --rearm-minutes M: the re-arming run's interval; -1: as installed
  int nightly = -2;        ///< --nightly HH:MM or "none" (-1): a nightly /R; -2: as installed
  std::string system_root = "/";  ///< where the installed timers and cron files are read
};

/// How the installation re-arms its nodes besides their own batch files: the re-arming run
/// every few minutes, and a nightly `cronella /R`.
struct Rearming {
  int interval_minutes = 0;    ///< 0: no re-arming run
  std::optional<int> nightly;  ///< the minute of the day of a nightly /R
  std::string source;          ///< where it was read, for the output
};

/// The installation's own settings, from the timers and cron files under `root` ("/" on a
/// host), unless the options name them.
Rearming InstalledRearming(const std::string& root, const HostCommandOptions& options);

/// From a systemd timer's text (unit and drop-ins in order): the interval in minutes of an
/// OnCalendar every N minutes (`*:0/5`, `*-*-* *:00/10:00`) or of OnUnitActiveSec, else 0;
/// and the minute of the day of a daily OnCalendar (`*-*-* 00:05:00`), else nullopt.
int TimerIntervalMinutes(const std::string& text);
std::optional<int> TimerDailyMinute(const std::string& text);

/// The seconds after its start at which an event's batch file re-arms node n itself
/// (`CRONELLA /Nn`, `/Nn:60`, `/R`), or nullopt when it does not.
std::optional<int> BatchRearmSeconds(const std::string& batch_text, int node);

/// Reads the words after the command's name; the error text, or "" when they are good. A
/// `--json` among the words is taken even when another word is bad, so that the error comes
/// as JSON too.
std::string ParseHostCommandOptions(const std::vector<std::string>& words, bool next,
                                    HostCommandOptions& options);

/// A first word that is meant as `--check` but is not exactly it (`--Check`, `-check`,
/// `--check=1`): the UNKNOWN a monitor must see, instead of the DOS command syntax and exit 0.
/// nullopt for any other word, which goes on to the DOS command tail as before.
std::optional<int> CheckNearMiss(const std::vector<std::string>& words, std::FILE* out);

/// A note (damage the verification report names, which a reset goes past) never changes
/// --check's status; a warning makes it WARNING, a critical finding CRITICAL.
enum class Severity { kNote, kWarning, kCritical };

/// One problem found: of a node, or of the installation (node 0).
struct Finding {
  Severity severity;
  int node;
  std::string text;
};

/// One event that will run: when, what, and which step arms it.
struct PlannedEvent {
  int64_t at = 0;          // when PCBoard runs it (seconds since the epoch)
  NodeRecord event;        // as a reset records it
  bool monthly = false;
  std::string moved_from;  // the schedule's time, when the clock skips it that day
  std::string armed_by;    // "armed now", "/N1 of its batch file", "the re-arming run", ...
};

/// A node's events over the window, as the installation will run them.
struct NodePlan {
  std::vector<PlannedEvent> events;
  enum Stop { kWindowEnd, kOff, kBroken, kStaysWrong } stop = kWindowEnd;
  int64_t stopped_at = 0;
  std::string why;
};

/// Steps the node through [now, end): its armed event fires, its batch file or the
/// installation's re-arming arms the next (PlanArming at that instant), and so on.
/// `rearm_seconds` gives BatchRearmSeconds of a batch file.
NodePlan PlanNode(const NodeFacts& facts, const NodeState& state, int64_t now, int64_t end,
                  const Rearming& rearming,
                  const std::function<std::optional<int>(const std::string&)>& rearm_seconds);

/// The first instant at or after `from` at which the installation re-arms a node that is not
/// in its event, and by what; nullopt when nothing does.
std::optional<std::pair<int64_t, std::string>> NextRearming(const Rearming& rearming,
                                                           int64_t from);

struct NodeSurvey {
  int node = 0;
  std::string path;            // the node directory, DOS text
  bool judged = false;         // its files could be read: `facts` and `state` hold them
  NodeFacts facts;
  NodeState state;
  std::string armed_batch;     // what EVENT.SYS runs ("" when it names none, or is missing)
  NodePlan plan;
  /// The judgement as the reports name it: kAgrees (armed as it should be), kInEvent, or
  /// kDiffers (anything else).
  Agreement agreement = Agreement::kDiffers;
  bool pcb15 = false;          // a PCBoard 15.x node: `facts.armed` is our record of EVENT.DAT
  std::string event_dat;       // 15.x: line 230
  std::string event_batch;     // 15.x: our batch file, which PCBoard runs for our record
};

struct Survey {
  Minute now;
  int64_t epoch = 0;           // now, in seconds since the epoch
  Rearming rearming;
  std::string generated;       // local time "YYYY-MM-DDTHH:MM:SS"
  int hours = 24;
  std::string missing;         // not empty: no installation to look at, and why
  std::vector<NodeSurvey> nodes;
  std::vector<Finding> findings;
};

/// Reads the installation of ctx.home at the clock's minute. Throws nothing for a damaged or
/// missing file: each is a finding.
Survey SurveyInstallation(Context& ctx, const HostCommandOptions& options, int hours);

/// The last failure of a CRONELLA.ERR: its log stamp ("12-21-94 (14:05)") and its lines
/// joined by " / ". nullopt when the log holds none.
struct LoggedFailure {
  std::string stamp, text;
};
std::optional<LoggedFailure> LastLoggedFailure(const std::string& log);

/// A minute as the reports show it: "Fri 2026-12-25 23:30".
std::string When(const Minute& m);

/// What the node has armed ("04:00 C:\PCB\EVENT1.BAT", "event off", or "unknown"), and what a
/// reset now would arm by its schedule: the findings and the output both name them.
std::string ArmedText(const NodeSurvey& node);
std::string ScheduledText(const NodeSurvey& node);

/// --next: the occurrences in time order, then each node's armed event, then the findings.
std::string NextText(const Survey& survey);
std::string NextJson(const Survey& survey);
/// --check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (no installation).
int CheckStatus(const Survey& survey);
std::string CheckText(const Survey& survey);
std::string CheckJson(const Survey& survey);
/// --check's UNKNOWN for a run that could not look at the installation (a bad command line, a
/// refused drive map, the time limit), and --next's error as JSON.
std::string CheckUnknownText(const std::string& why);
std::string CheckUnknownJson(const std::string& why);
std::string NextErrorJson(const std::string& why);

/// The commands as the host command table runs them (a Host of their own, no screen).
int NextCommand(const ProgramInfo& info, const std::vector<std::string>& options, std::FILE* out);
int CheckCommand(const ProgramInfo& info, const std::vector<std::string>& options,
                 std::FILE* out);

}  // namespace cronella
