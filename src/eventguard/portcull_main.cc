// portcull's entry: builds the Context on the host's services and runs the event guard.
#include <cstdio>
#include <memory>
#include <string>

#include "eventguard/portcull.h"
#include "platform/context.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace cronella;
  RealClock clock;
  Video video;
  std::unique_ptr<Console> console = OpenConsole(clock);
  Drives drives = Drives::FromEnvironment();
  FileSystem files(drives);
  Context ctx(files, clock, video, *console);
  for (char** e = environ; e && *e; ++e) ctx.environment.push_back(*e);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  // Without a terminal the report's final clear would leave nothing to read: a batch log gets
  // the screen as it stood just before it.
  Video last_screen;
  int code = 0;
  try {
    code = RunPortcull(ctx, tail, &last_screen);
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const Failure& failure) {
    // Only a failure of the failure log itself gets here.
    last_screen = video;
    std::fprintf(stderr, "portcull: unhandled failure %d\n", failure.number);
    code = failure.number & 255;
  }
  console->Finish(console->Interactive() ? video : last_screen);
  return code;
}
