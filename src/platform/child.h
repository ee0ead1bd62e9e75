// Child commands: the shell, the sysop's editor and viewer. A program is always run from an
// argument vector, never from a shell command line built from file names, since a host file
// name may hold ";", "$" or quotes. The terminal is handed to the child and taken back.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

/// The command interpreter: COMSPEC, else SHELL (from ctx.environment), else /bin/sh.
std::string CommandInterpreter(const Context& ctx);

/// A command setting (EditorCommand, ViewerCommand) split into words at blanks; no quoting,
/// no expansion of any kind.
std::vector<std::string> CommandWords(const std::string& command);

/// What became of a child command.
struct ChildResult {
  bool started = false;  // false: it could not be run (error holds errno)
  int status = 0;        // its exit status; 128 + n when signal n ended it
  int error = 0;
};

/// Runs argv[0] (looked up in PATH) with argv as its arguments and the process's environment,
/// in the current directory. The console is suspended for the child's run and resumed after;
/// the parent ignores Ctrl-C and Ctrl-\ meanwhile, as a shell does, so they reach the child only.
ChildResult RunChild(Context& ctx, const std::vector<std::string>& argv);

}  // namespace cronella
