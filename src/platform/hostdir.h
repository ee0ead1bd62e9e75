// A host directory as a run sees it: opened once (no link followed), its listing read once and
// kept up to date by the run's own creates, renames and removes, so that a name is looked up
// in memory instead of by a stat of each spelling. What another program changes meanwhile
// shows where it must: a name that is not in the listing is looked for again when the
// directory has changed since it was read, and a name whose file is gone when opened makes
// the listing be read again (Reload).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fd.h"

namespace cronella {

class HostDirectory {
 public:
  /// Opens `name` in the directory open as `parent` (-1: `name` is a whole path), known as host
  /// path `host`; nullopt (errno set) when that is no directory we may open.
  static std::optional<HostDirectory> Open(int parent, const std::string& name,
                                           const std::string& host);
  static std::optional<HostDirectory> Open(const std::string& host) {
    return Open(-1, host, host);
  }

  const std::string& host() const { return host_; }
  int fd() const { return fd_.get(); }
  /// The directory as it stood when last looked at (its group and mode decide a new file's).
  const struct stat& status() const { return status_; }

  struct Entry {
    std::string name;  // as spelt on disk
    unsigned char type = 0;  // DT_REG, DT_DIR, DT_LNK... (DT_UNKNOWN where the host does not say)
  };
  /// The entry `name` stands for, any case (its own spelling first, then upper, then lower case,
  /// then any); nullopt when there is none, even after a new look at a changed directory.
  std::optional<Entry> Find(const std::string& name);
  /// The run made, renamed in or removed `name`.
  void Added(const std::string& name, unsigned char type);
  void Removed(const std::string& name);
  /// Reads the listing again (a name found was gone); false when the directory itself was
  /// removed, so that its path must be looked up again.
  bool Reload();
  /// True when the last Find could not look into the directory (no search permission).
  bool blocked() const { return blocked_; }
  /// Every name in the listing.
  std::vector<std::string> Names();

 private:
  HostDirectory(std::string host, UniqueFd fd) : host_(std::move(host)), fd_(std::move(fd)) {}
  bool Read();
  std::optional<Entry> Lookup(const std::string& name) const;

  std::string host_;
  UniqueFd fd_;
  struct stat status_ {};
  bool listed_ = false;
  // A directory we may enter but not read is looked into one spelling at a time.
  bool listable_ = true;
  bool blocked_ = false;
  // True while status_ is the directory's state as of the listing: our own changes make it
  // out of date until the directory is looked at again.
  bool current_ = false;
  std::unordered_map<std::string, std::vector<Entry>> names_;  // by upper-case spelling
};

/// Upper case of the ASCII letters, as DOS folds a name.
std::string UpperName(std::string s);

}  // namespace cronella
