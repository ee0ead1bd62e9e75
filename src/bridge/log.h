// The service's log: one line per event on standard error (the journal under systemd), or in
// a file of its own (--log) that it opens again when told to (SIGUSR1, after a rotation).
#pragma once

#include <string>

namespace cronella {
namespace bridge {

/// One line, stamped with the local time unless the journal stamps it.
void Log(const std::string& line);

/// A name or text from the spool, quoted and made printable for a log line.
std::string Quoted(const std::string& s);

/// Standard error goes to `path` from now on (appended to, made when missing); false, with
/// errno, when it cannot be opened. ReopenLog opens the same path again: a rotation renamed
/// the file away.
bool OpenLog(const std::string& path);
bool ReopenLog();

}  // namespace bridge
}  // namespace cronella
