// cronella: the event manager. Builds the context on the host's services, runs, and ends once.
#include <cstdio>
#include <cstdlib>

#include "batch/handler.h"
#include "batch/hostcmds.h"
#include "batch/rearm.h"
#include "batch/startup.h"
#include "platform/host.h"

namespace {

// Adjacent literals join into one string, so each line carries its own \n. The text is kept by
// hand: the exit codes and the host commands listed here have to be changed together with the code
// that carries them out and with kHostCommands.
const char kHelp[] =
    "Usage: cronella [/KEYWORD]\n"
    "The event manager of a multi-node PCBoard installation. Without a keyword the sysop's\n"
    "console starts; a node's batch files call it with one keyword (any case, the leading\n"
    "/ or \\ optional):\n"
    "\n"
    "  /N#[:Seconds]                arm node #'s next event, after an optional pause\n"
    "  /R                           arm the next event of every node\n"
    "  /START:Node, /END:Node       stamp the start or end of an event into the caller log\n"
    "  /WAITDOWN:Node:MaxSeconds    wait until the node is down in its event\n"
    "  /WAITUP:Node:MaxSeconds      wait until the node has reloaded PCBoard\n"
    "  /UNWAITDOWN:Node:MaxSeconds  the same two waits through PCBoard's USERNET file\n"
    "  /UNWAITUP:Node:MaxSeconds\n"
    "\n"
    "Exit status 0; 2 when /N# or /R left a node not armed (see CRONELLA.ERR); the\n"
    "waits: 0 when the node got there, 10 when the wait ended without it; 1 when a\n"
    "question needs a terminal or CRONELLA_DRIVES is refused (a wait: 10). Any other\n"
    "command line shows the command syntax.\n"
    "\n"
    "Environment: CRONELLA (home directory; NOCALL, NOLOAD, BB:name, SS, NS),\n"
    "CRONELLA_DRIVES (drive map, C=/srv/bbs/c;D=...), CRONELLA_DOSVER (6.22, 4DOS, ...).\n"
    "\n"
    "Host commands (the first word of the command line):\n"
    "  --next [--node N] [--hours H] [--rearm-minutes M] [--nightly HH:MM|none] [--json]\n"
    "             the events the installation will run over the next H hours (24;\n"
    "             1-168), and each node's judgement; the re-arming run every M minutes\n"
    "             and a nightly /R as installed, unless given\n"
    "  --check [--node N] [--rearm-minutes M] [--nightly HH:MM|none] [-t|--timeout S]\n"
    "          [--json]\n"
    "             a monitoring check: exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN;\n"
    "             UNKNOWN after S seconds (10)\n"
    "  --rearm    re-arm every node that is off, armed for a time past, or armed\n"
    "             otherwise than its schedule says; leaves a node in its event or\n"
    "             due within two minutes alone; safe every few minutes; exit 0, or 2\n"
    "             when a node could not be armed\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "See cronella(1).\n";

// The build gives the version, from the project's one place of it.
const cronella::ProgramInfo kInfo{"cronella", CRONELLA_VERSION, kHelp};

// A new host command needs a row here and its lines in kHelp; neither is derived from the other.
constexpr cronella::HostCommand kHostCommands[] = {
    {"--version", false, cronella::PrintVersion},
    {"--help", false, cronella::PrintHelp},
    {"--next", true, cronella::NextCommand},
    {"--check", true, cronella::CheckCommand},
    {"--rearm", true, cronella::RearmCommand},
};

}  // namespace

// The order matters: host commands come first, then the near-miss check, and only a command line
// that neither one settles builds the Host and starts the event manager.
int main(int argc, char** argv) {
  using namespace cronella;
  // The test is whether a code is present, not its value: a host command that ends with 0 still
  // returns here, and an empty optional lets the run go on.
  if (const std::optional<int> code = RunHostCommand(argc, argv, kInfo, kHostCommands))
    return *code;
  // The words go in without the program name, hence argv + 1.
  if (const std::optional<int> code =
          CheckNearMiss(std::vector<std::string>(argv + 1, argv + argc), stdout))
    return *code;
  // Built only now, so a command line settled above ends without this Host or its context.
  Host host;
  if (!host.drives.error().empty()) {
    // Refused before any file is touched: a wrong root could put files anywhere.
    host.Finish();
    std::fprintf(stderr, "cronella: CRONELLA_DRIVES refused: %s\n", host.drives.error().c_str());
    // The exit code depends on the command line: as the help text says, a refused drive map gives
    // 10 for a wait and 1 otherwise.
    return RefusedRunExitCode(CommandTail(argc, argv));
  }
  // getenv gives null when the variable is unset, and that null is passed on as it is.
  host.ctx.dos = DosInfo::FromText(std::getenv("CRONELLA_DOSVER"));
  ErrorHandler handler;
  host.ctx.handler = &handler;
  // The context holds only the address of handler, so handler has to stay a local of main that
  // outlives this call. Its constructor also notes its place on the stack, from which the
  // out-of-memory report works out the stack left; made deeper in the calls, it would count less
  // as used. ErrorHandler ends a run by throwing ProgramEnd, while the second lambda takes a
  // Failure and turns it into exit code 1.
  return host.Run(
      [&]() -> int { RunCronella(host.ctx, {CommandTail(argc, argv)}); },
      [&](const Failure& f) {
        // A failure inside the handler itself: the platform's own report, after the screen.
        host.Finish();
        std::fprintf(stderr, "cronella: run-time error %d\n", f.number);
        return 1;
      });
}
