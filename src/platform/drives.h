// DOS drives and paths on a POSIX host.
//
// CRONELLA_DRIVES maps drive letters to host directories, like an emulator's mounts:
// "C=/srv/bbs/c;D=/srv/bbs/d". Unset, drive C is the host root. Paths stay DOS text everywhere
// in the program and are translated here, at the moment of a file operation: every component is
// looked up case-insensitively (an exact-case match first), a name that does not exist yet gets
// its upper-case spelling, and ".." never climbs above a drive's root.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cronella {

/// The drive and directory services that DOS offered (each quiet on an absent drive).
class DriveServices {
 public:
  virtual ~DriveServices() = default;
  /// The current drive as one upper-case letter.
  virtual char CurrentDrive() const = 0;
  /// "\" followed by the drive's current directory without the drive; "" when unreadable.
  virtual std::string DriveDirectory(char letter) const = 0;
  /// Makes the drive current; nothing for a drive that cannot be selected or for 0.
  virtual void SetDrive(char letter) = 0;
  /// True for "\", for "X:" or "X:\" of a drive that can be selected, or for an existing
  /// directory. At most 79 characters of the path are used.
  virtual bool DirExists(const std::string& path) const = 0;
};

/// One entry found by a directory search.
struct DirEntry {
  std::string name;  // the host name as it stands on disk
  bool directory = false;
  long long size = 0;
};

/// Where a DOS path lands on the host.
struct HostLocation {
  std::string host;        // host path (existing components in their on-disk spelling)
  bool parent_exists = false;  // every directory above the last component exists
};

class Drives : public DriveServices {
 public:
  /// `map` is the value of CRONELLA_DRIVES (nullptr: "C=/"); `cwd` the host's working
  /// directory, which decides the current drive and its directory. A map that is set but
  /// malformed maps nothing and says why in error().
  Drives(const char* map, const std::string& cwd);
  /// Empty, or what is wrong with the map, naming the entry.
  const std::string& error() const { return error_; }
  /// From the process environment and working directory.
  static Drives FromEnvironment();

  char CurrentDrive() const override;
  std::string DriveDirectory(char letter) const override;
  void SetDrive(char letter) override;
  bool DirExists(const std::string& path) const override;

  bool Mapped(char letter) const;
  /// Host root of a mapped drive.
  const std::string& Root(char letter) const;

  /// Translates a DOS path. Empty optional when its drive is not mapped.
  std::optional<HostLocation> Resolve(const std::string& dos) const;

  /// A DOS path taken apart for a file operation: its drive, its directories (".." and "."
  /// taken out, the current directory put in front of a relative path) and its last component
  /// (empty for a drive's root). Empty optional when its drive is not mapped.
  struct DosName {
    char drive = 'C';
    std::vector<std::string> dirs;
    std::string name;
  };
  std::optional<DosName> Split(const std::string& dos) const;

  /// Directory search: entries of the directory named by `pattern`'s path whose names match
  /// its last component with DOS 8.3 wildcards ("*", "?"). "." and ".." are not listed.
  std::vector<DirEntry> Search(const std::string& pattern) const;

  /// Matches a host name against a DOS wildcard pattern, 8.3 style, ignoring case.
  static bool WildcardMatch(const std::string& pattern, const std::string& name);

  /// What a run has resolved is kept for the rest of the run, each use checked against the
  /// directory as it stands (its inode and change times), but only for directories that have
  /// not changed for `seconds` (1): a change within one tick of the file-time clock would not
  /// show in them. Test seam.
  void set_settle_seconds(double seconds) { settle_ns_ = static_cast<int64_t>(seconds * 1e9); }

 private:
  std::optional<std::string> FindName(const std::string& dir, const std::string& name) const;

  // How a directory stood when something was found in it: the same inode with the same
  // change times has the same entries.
  struct DirStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
    bool SameDir(const DirStamp& o) const { return dev == o.dev && ino == o.ino; }
    bool SameEntries(const DirStamp& o) const {
      return SameDir(o) && mtime_ns == o.mtime_ns && ctime_ns == o.ctime_ns;
    }
    static DirStamp Of(const struct stat& st);
  };
  static std::optional<DirStamp> StampOf(const std::string& dir);
  // Unchanged for the settle time: a change in the same tick of the file-time clock would
  // not show in a newer one.
  bool Settled(const DirStamp& stamp) const;
  int64_t settle_ns_ = 1000000000;

  // A directory path of a run, as resolved: where it landed, and the directories whose entries
  // decided a spelling that was not the one given (a new entry there could decide otherwise).
  struct Prefix {
    std::string host;
    bool exists = false;
    DirStamp final;  // the directory reached, when it exists
    std::vector<std::pair<std::string, DirStamp>> decided_by;
  };
  Prefix ResolvePrefix(char drive, const std::vector<std::string>& parts, size_t count) const;
  // The spelling of the last component, cached while its directory stays as it was.
  std::optional<std::string> FindLast(const std::string& dir, const DirStamp& stamp,
                                      const std::string& name) const;
  struct Found {
    DirStamp dir;
    std::optional<std::string> name;
  };
  mutable std::unordered_map<std::string, Prefix> prefixes_;  // drive + DOS directory path
  mutable std::unordered_map<std::string, Found> found_;      // host directory + "/" + name

  // A directory's names by their upper-case spelling, as last read, and how it stood then.
  struct Listing {
    bool valid = false;
    DirStamp stamp;
    std::unordered_multimap<std::string, std::string> names;
  };

  std::array<std::string, 26> roots_;   // empty: not mapped
  std::array<std::string, 26> current_; // DOS text without leading backslash
  char current_drive_ = 'C';
  std::string error_;
  mutable std::map<std::string, Listing> listings_;
};

}  // namespace cronella
