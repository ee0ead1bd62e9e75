// The spool directory on the host: one subdirectory per node (its name is the node's name in
// the log), each holding requests NAME, receipts NAME.RUN and answers NAME.ANS. Requests
// directly in the spool root are served too, as node "-".
#pragma once

#include <optional>
#include <string>

namespace cronella {
namespace bridge {

/// A request's name as DOS's unique-file service makes it: one to eight upper-case letters,
/// digits or DOS name characters, no extension.
bool IsRequestName(const std::string& name);

/// Writes `text` to dir/name through a temporary file in the same directory, flushed and
/// renamed, so that a reader sees the old file or the whole new one. Not flushed to disk: an
/// answer that a host crash loses leaves its DOS side to its time limit, and a flush per answer
/// would slow a burst of requests a hundredfold. False on failure.
bool WriteAtomically(const std::string& dir, const std::string& name, const std::string& text);

struct FileInfo {
  long long size = 0;
  long long mtime = 0;  // seconds
};
/// A regular file's size and time; nothing for anything else (a symbolic link included).
std::optional<FileInfo> Stat(const std::string& path);

/// The first `max` bytes of a file ("" when unreadable).
std::string ReadHead(const std::string& path, size_t max);

/// The file system's idea of now, in the seconds that Stat gives: a probe file in `dir` is
/// written and looked at, so that ages agree with file times even under a shifted clock.
long long FileClockNow(const std::string& dir);

}  // namespace bridge
}  // namespace cronella
