// Which nodes a service serves: the --nodes list, and the claim that a service holds on each
// node directory it serves, so that a second service (on this host or another one sharing the
// spool) never serves the same node.
//
// A claim is the file SPOOL/.NAME.claim (SPOOL/.claim for requests in the spool root itself):
//   "cronella-bridge host=<host name> pid=<process> renewed=<YYYY-MM-DD HH:MM:SS>" LF
// The service holds a lock on it (fcntl, OFD: on NFS version 4 a POSIX lock at the server) for
// as long as it serves the node, and renews the time with every heartbeat. A claim renewed
// within the last kClaimStale seconds by another live process counts whatever the lock call
// says: some shared drives (sshfs, bindfs) keep their locks local to each host. A claim that
// cannot be made or checked is never taken for granted: the node is not served.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/fd.h"

namespace cronella {
namespace bridge {

/// "1-4,9" -> {1, 2, 3, 4, 9}; nothing for a malformed list (numbers 1-65535).
std::optional<std::set<int>> ParseNodeList(const std::string& text);

/// The node number a spool subdirectory stands for ("N12" or "n12" -> 12), or 0.
int NodeNumber(const std::string& dir_name);

constexpr int kClaimStale = 20;  // seconds: four heartbeats

class Claim {
 public:
  Claim() = default;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim();
  enum Outcome { kTaken, kHeld, kFailed };
  /// Takes the claim `name` in the directory `dir` for this process. kHeld when another live
  /// service holds it, and `detail` says which ("cronella-bridge pid 123 on host bbs2");
  /// kFailed when the claim file cannot be made or locked, and `detail` says why. The file
  /// clock (FileClockNow, a probe file) is read only for a claim that names another service.
  Outcome Take(int dir, const std::string& name, std::string* detail);
  /// The same at the file clock `file_now`.
  Outcome Take(int dir, const std::string& name, long long file_now, std::string* detail);
  /// Writes the time again (the heartbeat), after making sure that the claim is still this
  /// service's: false, with `why`, when its file was removed or replaced, or names another.
  bool Renew(std::string* why);
  /// The same check without the write: before a program starts.
  bool Holds(std::string* why) const;
  /// On a clean stop: the claim names nobody any more, so that another service may take it at
  /// once instead of waiting for it to go stale.
  void Release();
  /// Test seam: the lock is refused as by a file system that has no locks.
  void SimulateNoLocks() { no_locks_ = true; }

 private:
  Outcome TakeAt(int dir, const std::string& name, const std::function<long long()>& file_now,
                 std::string* detail);
  void Write();
  UniqueFd fd_;
  int dir_ = -1;  // the directory's descriptor, owned by the caller
  std::string name_;
  bool no_locks_ = false;
};

}  // namespace bridge
}  // namespace cronella
