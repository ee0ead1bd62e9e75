// The terminal backend's ways out that skip its destructor: the signals that end a run (the
// crash signals among them), exit() and an exception that nothing caught. Each gives the
// terminal back before the program ends.
#pragma once

#include <cstddef>
#include <string>

namespace cronella {

/// Before curses starts: the terminal's modes and the program's own actions for the end
/// signals, which PutBackEndSignals restores.
void SaveTerminalModesAndSignals();
/// What a signal handler writes to give the terminal back (prepared now, since a handler may
/// not call curses); then catches the end signals.
void PrepareSignalRestore(const std::string& text);
/// While the program has the terminal: the end signals restore it first.
void CatchEndSignals();
/// While a child has it, and at the end: the program's own actions again.
void PutBackEndSignals();
/// Writes all of `text` to standard output, through interruptions; fit for a signal handler.
void WriteAll(const char* text, size_t size);
/// `restore` is called at exit() and for an exception that nothing caught (hooked once).
void RestoreAtExit(void (*restore)());

}  // namespace cronella
