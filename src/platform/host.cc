#include "platform/host.h"

#include <cstring>
#include <new>

extern char** environ;

namespace cronella {

std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

bool HostOption(int argc, char** argv, const ProgramInfo& info, std::FILE* out) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "%s %s\n", info.name, info.version);
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(info.help, out);
  } else {
    return false;
  }
  std::fflush(out);
  return true;
}

Host::Host()
    : console(OpenConsole(clock)),
      drives(Drives::FromEnvironment()),
      files(drives),
      ctx(files, clock, video, *console) {
  for (char** e = environ; e && *e; ++e) ctx.environment.emplace_back(*e);
}

int Host::Run(const std::function<int()>& body,
              const std::function<int(const Failure&)>& unhandled) {
  int code = 0;
  try {
    code = body();
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const Failure& failure) {
    code = unhandled(failure);
  } catch (const std::bad_alloc&) {
    code = unhandled(Failure{kOutOfMemory});
  }
  Finish();
  return code;
}

void Host::Finish() {
  if (finished_) return;
  finished_ = true;
  console->Finish(final_screen && !console->Interactive() ? *final_screen : video);
  for (const std::string& line : ctx.stderr_after_screen) std::fprintf(stderr, "%s\n", line.c_str());
  ctx.stderr_after_screen.clear();
}

}  // namespace cronella
