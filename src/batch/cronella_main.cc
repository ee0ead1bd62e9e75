// cronella: the event manager. Builds the context on the host's services, runs, and ends once.
#include <cstdio>
#include <cstdlib>

#include "batch/handler.h"
#include "batch/startup.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  using namespace cronella;
  Host host;
  if (!host.drives.error().empty()) {
    // Refused before any file is touched: a wrong root could put files anywhere.
    host.Finish();
    std::fprintf(stderr, "cronella: CRONELLA_DRIVES refused: %s\n", host.drives.error().c_str());
    return RefusedRunExitCode(CommandTail(argc, argv));
  }
  host.ctx.dos = DosInfo::FromText(std::getenv("CRONELLA_DOSVER"));
  ErrorHandler handler;
  host.ctx.handler = &handler;
  return host.Run(
      [&]() -> int { RunCronella(host.ctx, {CommandTail(argc, argv)}); },
      [&](const Failure& f) {
        // A failure inside the handler itself: the platform's own report, after the screen.
        host.Finish();
        std::fprintf(stderr, "cronella: run-time error %d\n", f.number);
        return 1;
      });
}
