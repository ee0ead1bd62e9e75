// The DOS shell and the sysop's editor: the banner, then a child command run from an argument
// vector (never a command line built from file names).
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

/// Shell(command): the banner, then `command` (an argument vector) through the platform's
/// child commands, or an interactive command interpreter when it is empty. The caller redraws.
void Shell(Context& ctx, const std::vector<std::string>& command);
/// Runs the sysop's editor (EditorCommand) on a DOS path, the file name as its own argument.
void EditFile(Context& ctx, const std::string& dos_path);

}  // namespace cronella
