// The host commands `cronella --next` and `cronella --check`: which events the engine will arm
// over the next hours, and whether every node is armed as its schedule says, in plain text, as
// JSON, or as a monitoring plugin reports it. They read the installation and write nothing: no
// backup, no log, no lock; a damaged file is named in the output instead of ending the run.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/preview.h"
#include "platform/context.h"
#include "platform/host.h"

namespace cronella {

/// The options both commands take.
struct HostCommandOptions {
  int node = 0;            ///< --node N; 0 is every node
  int hours = 24;          ///< --hours H (--next only), 1-168
  bool json = false;       ///< --json
  int event_minutes = 60;  ///< --event-minutes M: an armed time this recent is an event running
  int timeout = 10;        ///< -t, --timeout S: the run ends UNKNOWN after S seconds
};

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

struct NodeSurvey {
  int node = 0;
  std::string path;            // the node directory, DOS text
  bool board_read = false;     // PCBoard.dat could be read: `armed` holds its event lines
  bool event_sys_read = false; // EVENT.SYS names the batch file: `armed.batch` is that one
  ArmedEvent armed;
  bool pcb15 = false;          // a PCBoard 15.x node: `armed` is our record of EVENT.DAT
  std::string event_dat;       // 15.x: line 230
  std::string event_batch;     // 15.x: our batch file, which PCBoard runs for our record
  bool schedule_read = false;  // Cronella.dat could be read as the reset reads it
  NodePreview preview;
  Agreement agreement = Agreement::kDiffers;
};

struct Survey {
  Minute now;
  std::string generated;       // local time "YYYY-MM-DDTHH:MM:SS"
  int hours = 24;
  std::string missing;         // not empty: no installation to look at, and why
  std::vector<NodeSurvey> nodes;
  std::vector<Finding> findings;
};

/// Reads the installation of ctx.home at the clock's minute. Throws nothing for a damaged or
/// missing file: each is a finding.
Survey SurveyInstallation(Context& ctx, const HostCommandOptions& options, int hours);

/// What an EVENT.SYS runs: its batch file, and the time it was written for ("" when it does
/// not say). nullopt when it names no batch file.
struct EventSysRuns {
  std::string time, batch;
};
std::optional<EventSysRuns> ReadEventSysText(const std::string& text);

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
