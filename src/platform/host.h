// The host's services and the Context built on them, as both programs' main starts them: the
// real clock, the cell screen, the terminal or headless console, the drive map of
// CRONELLA_DRIVES, the files, and the process environment.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/context.h"
#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/video.h"

namespace cronella {

/// The program's arguments joined by single blanks, as DOS hands a program its command tail.
std::string CommandTail(int argc, char** argv);

/// What a program prints for the host user's `--version` and `--help`.
struct ProgramInfo {
  const char* name;
  const char* version;
  const char* help;  ///< the whole help text, ending in a line end
};

/// A command for the host user, not for DOS: taken only when the command line's first word is
/// its name, so that no DOS keyword changes (none starts with "--").
struct HostCommand {
  const char* name;
  bool takes_options;  ///< more words may follow the name; else it must stand alone
  /// Carries the command out; returns the exit code.
  int (*run)(const ProgramInfo& info, const std::vector<std::string>& options, std::FILE* out);
};

/// The two every program has: `--version` and `--help`.
int PrintVersion(const ProgramInfo& info, const std::vector<std::string>&, std::FILE* out);
int PrintHelp(const ProgramInfo& info, const std::vector<std::string>&, std::FILE* out);

/// Runs the host command the command line names; nullopt when it names none, and the line goes
/// on to the DOS command tail.
std::optional<int> RunHostCommand(int argc, char** argv, const ProgramInfo& info,
                                  const HostCommand* commands, size_t count,
                                  std::FILE* out = stdout);
template <size_t N>
std::optional<int> RunHostCommand(int argc, char** argv, const ProgramInfo& info,
                                  const HostCommand (&commands)[N], std::FILE* out = stdout) {
  return RunHostCommand(argc, argv, info, commands, N, out);
}

/// Answers `--version` or `--help` when one of them is the whole command line: prints to `out`
/// and gives true (the program then ends with 0). Anything else gives false.
bool HostOption(int argc, char** argv, const ProgramInfo& info, std::FILE* out = stdout);

/// What a Host shows: the console of the DOS program, or nothing (the host commands, which
/// print their own text and must not take a terminal over).
enum class HostScreen { kConsole, kNone };

/// Owns the host services and the Context that refers to them; one per process.
struct Host {
  explicit Host(HostScreen screen = HostScreen::kConsole);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /// Runs the program: its exit code is what `body` returns or what a ProgramEnd carries. A
  /// Failure no handler took goes to `unhandled`, which reports it and gives the exit code.
  /// The console is finished afterwards (unless `unhandled` already did).
  int Run(const std::function<int()>& body, const std::function<int(const Failure&)>& unhandled);

  /// Restores the terminal, or prints the last screen without one; only the first call counts.
  /// Without a terminal `final_screen`, when set, is printed in place of the live screen.
  void Finish();

  RealClock clock;
  Video video;
  std::unique_ptr<Console> console;
  Drives drives;
  FileSystem files;
  Context ctx;
  const Video* final_screen = nullptr;

 private:
  bool finished_ = false;
};

}  // namespace cronella
