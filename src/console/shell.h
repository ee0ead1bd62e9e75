// The DOS shell and the sysop's editor and viewer: the banner, then a child command run from an
// argument vector (never a command line built from file names).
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
/// Runs a command setting (EditorCommand, ViewerCommand) on a DOS path through Shell: its
/// words, then the file's host path as one more argument. An empty setting or a drive that is
/// not mapped gets a notice and runs nothing. `setting_name` names the menu item that sets it.
void RunOnFile(Context& ctx, const std::string& command, const std::string& dos_path,
               const std::string& setting_name);

/// The five banner lines (78 columns, code page 437) shown while the shell runs.
std::vector<std::string> ShellBanner(bool super_shell);
/// The SS item of the CRONELLA variable, read again from ctx.environment.
bool SuperShellSetting(const Context& ctx);
/// A small notice window with up to three lines, then the timed key wait.
void Notice(Context& ctx, const std::vector<std::string>& lines);

}  // namespace cronella
