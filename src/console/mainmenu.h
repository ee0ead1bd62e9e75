// The console: the main screen with its menu bar and status line, and the loop that
// dispatches each menu selection to its command.
#pragma once

#include "platform/context.h"

namespace cronella {

/// Defines the three menus of the bar (titles, items, access letters, short-cut keys, colours).
void DefineMenuBar(Context& ctx);
/// Row 25: the key hints and the environment indicators.
void ConsoleStatusLine(Context& ctx);
/// The main screen again after a command: menu bar, title screen, titles, status line.
void RedrawMainScreen(Context& ctx);
/// Screen-burn protection: the screen blanked until the mouse moves or a key is pressed, then
/// restored cell for cell. Nothing under DESQview.
void ScreenBurn(Context& ctx);
/// Enters the console and runs it until the sysop exits (ends the run with ProgramEnd).
[[noreturn]] void RunConsole(Context& ctx);

}  // namespace cronella
