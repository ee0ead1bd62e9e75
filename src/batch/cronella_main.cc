// cronella: the event manager. Builds the context on the host's services, runs, and ends once.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/handler.h"
#include "batch/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/context.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/video.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace cronella;
  RealClock clock;
  Video video;
  std::unique_ptr<Console> console = OpenConsole(clock);
  Drives drives = Drives::FromEnvironment();
  FileSystem files(drives);
  Context ctx(files, clock, video, *console);
  for (char** e = environ; e && *e; ++e) ctx.environment.emplace_back(*e);
  ctx.dos = DosInfo::FromText(std::getenv("CRONELLA_DOSVER"));
  ErrorHandler handler;
  ctx.handler = &handler;

  int code = 0;
  try {
    RunCronella(ctx, std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const Failure& f) {
    // A failure inside the handler itself: the platform's own report.
    console->Finish(video);
    std::fprintf(stderr, "cronella: run-time error %d\n", f.number);
    return 1;
  }
  console->Finish(video);
  return code;
}
