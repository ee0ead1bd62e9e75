// portcull's entry: builds the Context on the host's services and runs the event guard.
#include <cstdio>

#include "eventguard/portcull.h"
#include "platform/host.h"

namespace {

const char kHelp[] =
    "Usage: portcull Node:Minutes[:Y]\n"
    "       portcull RESET\n"
    "Tells a node's batch file by errorlevel whether the node's next event is due within\n"
    "Minutes (1-59), so that a long door is not started just before it. :Y lets an event\n"
    "that slides through; RESET only sets errorlevel 0.\n"
    "\n"
    "Errorlevels:\n"
    "   0  the event is not due (or it slides, or RESET)\n"
    "   1  the command line was not understood\n"
    "  10  the event is due within Minutes\n"
    "  15  no Cronella.cfg, a new installation, no such node, or no PCBoard.dat\n"
    "  other  a failure number, logged in Portcull.ERR in the home directory\n"
    "\n"
    "Environment: CRONELLA (its item holding :\\ is the home directory),\n"
    "CRONELLA_DRIVES (drive map, C=/srv/bbs/c;D=...).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "See portcull(1).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace cronella;
  if (HostOption(argc, argv, {"portcull", "1.3a", kHelp})) return 0;
  Host host;
  if (!host.drives.error().empty()) {
    // Refused before any file is touched. Path not found (76) is at least 10, so a batch file
    // that tests for the lock keeps the door closed.
    host.Finish();
    std::fprintf(stderr, "portcull: CRONELLA_DRIVES refused: %s\n", host.drives.error().c_str());
    return kPathNotFound;
  }
  // Without a terminal the report's final clear would leave nothing to read: a batch log gets
  // the screen as it stood just before it.
  Video last_screen;
  host.final_screen = &last_screen;
  return host.Run(
      [&] { return RunPortcull(host.ctx, CommandTail(argc, argv), &last_screen); },
      [&](const Failure& failure) {
        // Only a failure of the failure log itself gets here: the platform's own report,
        // after the screen.
        last_screen = host.video;
        host.Finish();
        if (failure.file.empty())
          std::fprintf(stderr, "portcull: unhandled failure %d\n", failure.number);
        else
          std::fprintf(stderr, "portcull: %s could not be written: failure %d%s%s\n",
                       failure.file.c_str(), failure.number, failure.lasting.empty() ? "" : ", ",
                       failure.lasting.c_str());
        return failure.number & 255;
      });
}
