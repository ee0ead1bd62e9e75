/*
 * Carries a program from its command line to its exit code. RunHostCommand looks for a command
 * named by the first word and runs it; otherwise the caller goes on to build a Host and call Run.
 * Run turns a normal return, a ProgramEnd or a failure into one exit code, then calls Finish,
 * which closes the console and prints the messages held back for stderr.
 */
#include "platform/host.h"

#include <cstdlib>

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

int PrintVersion(const ProgramInfo& info, const std::vector<std::string>&, std::FILE* out) {
  std::fprintf(out, "%s %s\n", info.name, info.version);
  return 0;
}

int PrintHelp(const ProgramInfo& info, const std::vector<std::string>&, std::FILE* out) {
  std::fputs(info.help, out);
  return 0;
}

std::optional<int> RunHostCommand(int argc, char** argv, const ProgramInfo& info,
                                  const HostCommand* commands, size_t count, std::FILE* out) {
  if (argc < 2) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    const HostCommand& c = commands[i];
    // argc counts the program's own name, so argc > 2 means that words follow the command: "--help
    // x" is passed over here.
    if (std::strcmp(argv[1], c.name) != 0 || (argc > 2 && !c.takes_options)) continue;
    const std::vector<std::string> options(argv + 2, argv + argc);
    const int code = c.run(info, options, out);
    std::fflush(out);
    return code;
  }
  return std::nullopt;
}

bool HostOption(int argc, char** argv, const ProgramInfo& info, std::FILE* out) {
  static constexpr HostCommand kStandard[] = {{"--version", false, PrintVersion},
                                              {"--help", false, PrintHelp}};
  return RunHostCommand(argc, argv, info, kStandard, out).has_value();
}

// Members are built in the order the class declares them: clock and video before console, drives
// before files, and ctx after all of these, as it is handed references to them. Moving a
// declaration can break this.
Host::Host(HostScreen screen)
    : console(screen == HostScreen::kConsole ? OpenConsole(clock)
                                             : std::make_unique<HeadlessConsole>(clock, false)),
      drives(Drives::FromEnvironment()),
      files(drives),
      ctx(files, clock, video, *console) {
  for (char** e = environ; e && *e; ++e) ctx.environment.emplace_back(*e);
  ReadTimeZoneOnce();  // after the environment is taken: the programs it runs get it as it was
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
    // Running out of memory is reported the same way as a Failure that the body let through.
    code = unhandled(Failure{kOutOfMemory});
  }
  Finish();
  return code;
}

void Host::Finish() {
  if (finished_) return;
  finished_ = true;
  console->Finish(final_screen && !console->Interactive() ? *final_screen : video);
  // Printed after the console has finished, so that the lines land on the restored terminal and
  // not on the program's screen.
  for (const std::string& line : ctx.stderr_after_screen) std::fprintf(stderr, "%s\n", line.c_str());
  ctx.stderr_after_screen.clear();
}

}  // namespace cronella
