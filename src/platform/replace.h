// The one way a whole file is replaced, for the file system's rewrites and the bridge's spool
// alike: the new bytes go to a temporary file made beside the old one and renamed over it, so
// that a reader sees the old file or the whole new one, never a part. Everything is relative
// to a directory descriptor, and no link is followed.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace cronella {

/// How far a replacement reaches the disk before it is done.
enum class Flush {
  kNone,         // not at all: a host crash may leave an empty or partial file in its place
  kFile,         // the new file before its rename: after a crash, the old file or the whole new one
  kFileAndName,  // and the directory after the rename: once done, the new file survives a crash
};

struct Replacement {
  /// The directory's status, whose group (and group write) a new file takes; nullptr: looked at.
  const struct stat* dir = nullptr;
  /// The file replaced: the new one gets its mode bits and group exactly. nullptr: the access of
  /// a new file in the directory.
  const struct stat* replaced = nullptr;
  Flush flush = Flush::kNone;
  /// Write-locked until renamed: a sweep of dead writers' temporaries leaves a locked one alone.
  bool lock = false;
  /// Run just before the rename; when it throws, the temporary is removed.
  std::function<void()> before_rename;
};

/// Writes `data` to `tmp`, made anew in the directory open as `dir`, and renames it over `name`
/// there. 0 when done (`written`, when given, gets the new file's status); else the errno of
/// the step that failed, with the temporary removed. EEXIST only when `tmp` was taken already:
/// nothing was done. A flushed replacement also fails when its last flush or close does,
/// although its file is in place then.
int ReplaceAt(int dir, const std::string& tmp, const std::string& name, const std::string& data,
              const Replacement& how, struct stat* written = nullptr);

}  // namespace cronella
