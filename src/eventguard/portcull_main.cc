// portcull's entry: builds the Context on the host's services and runs the event guard.
#include <cstdio>

#include "eventguard/portcull.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  using namespace cronella;
  Host host;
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
