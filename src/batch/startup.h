// The entry of the event manager: screen start-up, the CRONELLA variable, the sharing check,
// the options and node configuration files, then one command-line keyword (or the console).
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

/// Sets home directory, UseCall, ReloadBoard, BoardBatch, SuperShell and NoShareCheck from the
/// CRONELLA entry of ctx.environment (at most six ";"-separated items are seen).
void ReadEnvironment(Context& ctx);

/// The command tail: the arguments joined by single blanks, leading blanks removed, a-z
/// upper-cased.
std::string CommandTail(const std::vector<std::string>& args);

/// The keyword text: one leading "/" or "\" dropped, blanks trimmed at both ends.
std::string KeywordText(const std::string& tail);
/// The exit code of a run refused before it starts (a malformed drive map): 10 for the wait
/// keywords, whose batch files take 10 as "not reached", else 1.
int RefusedRunExitCode(const std::string& tail);

/// Carries out one keyword of the command tail; the empty tail is the console. Ends the run
/// (ProgramEnd) on every path.
[[noreturn]] void Dispatch(Context& ctx, const std::string& tail);

/// The whole run after main has built the context: ends with ProgramEnd.
[[noreturn]] void RunCronella(Context& ctx, const std::vector<std::string>& args);

}  // namespace cronella
