// The spool directory on the host: one subdirectory per node (its name is the node's name in
// the log), each holding requests NAME, receipts NAME.RUN and answers NAME.ANS, and the
// service's claim ".claim". Requests directly in the spool root are served too, as node "-".
//
// Every file operation here is relative to a descriptor of a directory that was opened without
// following links, and never follows a link itself: the spool is writable by every member of
// the BBS's group, and a link planted there must not lead the service elsewhere.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "platform/replace.h"

namespace cronella {
namespace bridge {

/// A request's name as DOS's unique-file service makes it: one to eight upper-case letters,
/// digits or DOS name characters, no extension.
bool IsRequestName(const std::string& name);

/// NAME of an answer NAME.ANS or a receipt NAME.RUN whose NAME is a request name; "" else.
std::string RequestOf(const std::string& name);

/// The service's own dot files: temporaries of answers and receipts (".NAME.ANS.HOST-PID.tmp"),
/// clock probes, claims.
bool OwnDotFile(const std::string& name);

/// The names in a directory (without "." and "..").
std::vector<std::string> Entries(int dir);

bool EndsWith(const std::string& s, const char* end);

/// This host's name, as claims and clock probes name their process.
std::string HostName();

/// Opens dir/name for writing, made anew when `fresh` (what stands there is removed first),
/// else created when missing; never through a link. Where the service makes a file in the
/// spool in place (answers and receipts are replaced whole: WriteAtomically). None on failure.
UniqueFd CreateAt(int dir, const std::string& name, bool fresh);

/// Writes `text` to dir/name through a temporary file in the same directory, renamed, so that
/// a reader sees the old file or the whole new one; flushed to disk as `flush` says. False on
/// failure.
bool WriteAtomically(int dir, const std::string& name, const std::string& text, Flush flush);

/// What a spool entry is, as it stands (a link is not followed).
struct FileInfo {
  mode_t type = 0;      // S_IFREG, S_IFLNK, S_IFIFO, ...
  long long size = 0;
  long long mtime = 0;  // seconds
  long long mtime_ns = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  bool Regular() const;
  /// The same file with the same contents as far as its times tell: a request rewritten in
  /// place (DOSBox truncates an existing name) or made anew differs.
  bool SameAs(const FileInfo& other) const;
};
std::optional<FileInfo> StatAt(int dir, const std::string& name);

/// The first `max` bytes of a regular file ("" when unreadable or not a regular file); `info`,
/// when given, gets the file as it was opened.
std::string ReadHeadAt(int dir, const std::string& name, size_t max, FileInfo* info = nullptr);

bool RemoveAt(int dir, const std::string& name);

/// The file system's idea of now, in the seconds that StatAt gives: a probe file in `dir` is
/// written, looked at and removed, so that ages agree with file times even when the spool is
/// on another host or under a shifted clock.
long long FileClockNow(int dir);

/// "what it is" for a log line: "a symbolic link", "a FIFO", ...
const char* KindOf(mode_t type);

}  // namespace bridge
}  // namespace cronella
