// portcull's entry: builds the Context on the host's services and runs the event guard.
#include <cstdio>

#include "eventguard/portcull.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  using namespace cronella;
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
        // Only a failure of the failure log itself gets here.
        last_screen = host.video;
        std::fprintf(stderr, "portcull: unhandled failure %d\n", failure.number);
        return failure.number & 255;
      });
}
