// The screens and small screen operations the whole program shares: the batch keywords and
// the engine as much as the console.
#pragma once

#include <string>

#include "platform/context.h"
#include "toolkit/window.h"

namespace cronella {

/// Trims `text` at both ends (the caller's variable receives the trimmed text) and pads it
/// with blanks to 80 columns, centred; 80 or more characters come back unchanged.
std::string Center(std::string& text);
std::string Centered(const std::string& text);
/// Column 1 of `row`, Center(text), no line feed; callers set the colours first.
void StatusLine(Context& ctx, const std::string& text, int row = 25);
/// The status line in its usual colours, 15 on 1 (an empty text clears it).
void StatusMessage(Context& ctx, const std::string& text);
/// A tone of ToneFrequency Hz for half a tick when SoundFlag is "1"; otherwise nothing.
void Click(Context& ctx);
/// "Press a key to continue" and a count of 1 to 5, about five seconds; ends early on a key or
/// a mouse movement. Skipped without a terminal.
void TimedKeyWait(Context& ctx);
/// Print area 1-25, cursor hidden, 7 on 0, cleared; the title screen; row 1 with
/// "Cronella v3.1" and the date line.
void ScreenStartup(Context& ctx);
/// Row 1, column 45, 14 on 1: "December 21, 1994".
void DateLine(Context& ctx);
void TitleScreen(Context& ctx);
void MemoryBox(Context& ctx);
/// The memory box's figure for a number of KBytes, at most eight characters so that it stays
/// inside the box: "23891K", "9999999K", then in MBytes ("23331M"), GBytes or TBytes.
std::string MemoryFigure(long long kbytes);
/// Ends the program (throws ProgramEnd{0}) after drawing the goodbye screen.
[[noreturn]] void GoodbyeScreen(Context& ctx);
/// The menu clock's seven characters for a time text "HH:MM:SS": " 9:05am", "12:05am".
std::string MenuClockText(const std::string& time);
/// Switches the menu clock on or off (it is redrawn from ctx.idle about twice a second).
void MenuClock(Context& ctx, bool on);
/// The "NEW Instalation Detected!" notice, then the timed key wait.
void NoNodeNotice(Context& ctx);
/// A notice in window 1 headed " MESSAGE ": three lines centred from row 2, a separator at
/// `separator_row`, "See Cronella.doc For More Information." below it, then the timed key wait.
void MessageNotice(Context& ctx, const WindowSpec& spec, const char* const (&lines)[3],
                   int separator_row);
/// The command syntax window, then the timed key wait; returns to the caller.
void CommandSyntaxWindow(Context& ctx);

}  // namespace cronella
