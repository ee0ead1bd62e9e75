// cronella-bridge's service: watches the spool (inotify, and a poll where the writers are on
// other hosts), runs cronella or portcull for each request in the directory its DOS side stood
// in, concurrently, and writes the answers.
#pragma once

#include <sys/inotify.h>
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "bridge/claim.h"
#include "bridge/request.h"
#include "bridge/spool.h"
#include "platform/drives.h"
#include "platform/fd.h"

namespace cronella {
namespace bridge {

struct ServiceOptions {
  std::string spool;
  std::string cronella;         // the programs' host paths
  std::string portcull;
  int jobs = 64;                // programs running at once
  size_t queue = 4096;          // requests waiting beyond those; more get kBusy
  int heartbeat = 5;            // seconds between receipt rewrites
  int pickup = 30;              // an untaken request older than this has no DOS side left
  int silence = 60;             // nor has one whose receipt is older than this
  int answer_ttl = 600;         // answers nobody collected are removed after this
  int grace = 5;                // on stop, seconds the running programs get to finish
  std::optional<std::set<int>> nodes;  // --nodes: only these node directories; else all
  int poll_ms = 0;              // --poll: also read the node directories this often
  bool inotify = true;          // false: a test seam, as on a host without inotify
};

class Service {
 public:
  Service(ServiceOptions options, Drives drives);
  ~Service();
  /// Serves until SIGTERM, SIGINT or SIGHUP; returns the exit status (0, or 1 when the spool
  /// cannot be watched or every node asked for is served by another service).
  int Run();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxOutput = 64 * 1024;  // of a program's output, the last part is kept
  static constexpr int kSweepSeconds = 60;
  static constexpr int kBurstPollMs = 10;  // --poll: how often just after an answer
  static constexpr int kBurstMs = 500;     // and for how long
  struct Dir {                  // a directory served: a node's, or the spool root ("-")
    std::string name;           // in the spool root; "" for the root itself
    std::string node;           // in the log
    UniqueFd handle;            // opened without following a link
    int fd() const { return handle.get(); }
    ino_t ino = 0;
    int wd = -1;                // its inotify watch
  };
  struct Job {
    std::shared_ptr<Dir> dir;
    std::string name;
    FileInfo file;              // the request as it was taken up
    Request request;
    dev_t host_dev = 0;         // the directory that was checked
    ino_t host_ino = 0;
    pid_t pid = -1;
    UniqueFd out;               // its screen
    UniqueFd err;               // its reasons, put after the screen and in the log
    std::string output, errors;
    Clock::time_point start;
    unsigned long beats = 0;
    bool superseded = false;    // its DOS side is gone and a new request took the name
    bool stopped = false;       // ended by the service's stop: to be run again at the next start
  };
  std::string Key(const Dir& d, const std::string& name) const { return d.name + "/" + name; }
  // In told_: an entry (this very file) already logged, and `what` was done about it.
  std::string ToldKey(const Dir& d, const std::string& name, ino_t ino, const char* what = "") const {
    return Key(d, name) + "#" + std::to_string(ino) + what;
  }

  // Run's steps: the spool opened, watched and claimed; the start told; the requests left
  // pending taken up; then, until the stop, a wait for events, the signals, the timers.
  bool Open();
  void Announce();
  void TakeUpPending();
  bool Wait();
  void OnSignals();
  void OnTimers();

  bool Serves(const std::string& name) const;
  /// The spool root's own requests: only without a --nodes list, and not claimed elsewhere.
  bool ServesRoot() const { return !opt_.nodes && !refused_.count(""); }
  /// Takes the claim on the directory `name` ("" the root itself) into claims_; `detail` says
  /// who has it when another service does, or why it cannot be made.
  Claim::Outcome TakeClaim(const std::string& name, std::string* detail);
  /// The claim of `name` kept or taken; else `name` is refused, with a log line when that is
  /// news (the first time, or another holder or cause than before).
  bool Claimed(const std::string& name);
  void ClaimRoot();
  // A refused directory: `why` is what was logged of it.
  void Refused(const std::string& name, const std::string& why);
  // No longer served: its claim was lost. Its waiting requests are left to the new holder.
  void Unserve(const std::string& name, const std::string& why);
  // The claim of `name` still this service's (renewed when `renew`), or taken again when its
  // file was removed; else the directory is let go (Unserve). False when not served.
  bool KeepClaim(const std::string& name, bool renew);
  void RenewClaims();
  // The refused directories asked for again: their service may have ended.
  void AskAgain();
  void OpenInotify();
  // scan_added: the requests of a node directory added are read at once (else the caller
  // reads them).
  void ReadRoot(bool scan_added = true);
  // Every served directory read again (events that never came); one removed is dropped.
  void ReadSpool();
  void Gone(std::shared_ptr<Dir> dir);  // by value: the caller's may be the map's own
  void NotANodeDirectory(const std::string& name, const FileInfo& info);
  // The directory now served under `name`; nothing when it is not served.
  std::shared_ptr<Dir> AddDir(const std::string& name);
  void Watch(const std::shared_ptr<Dir>& dir);
  // start_time: the file clock at the service's start, for requests pending from before it;
  // -1 for requests that arrive while it runs.
  void Scan(const std::shared_ptr<Dir>& dir, long long start_time);
  void Consider(const std::shared_ptr<Dir>& dir, const std::string& name, long long start_time,
                bool fresh = false);
  void Tell(const Dir& dir, const std::string& name, const FileInfo& info, const std::string& what);
  void Refuse(const Dir& dir, const std::string& name, const std::string& nonce,
              const Refusal& refusal, bool remove = true);
  unsigned long Supersede(Job* old);
  // A pending request whose answer was written before the service ended is cleared up.
  bool Answered(const Dir& dir, const std::string& name, const std::string& nonce,
                const FileInfo& request);
  // Receipts go unflushed: rewritten every beat for every job (thousands with a full queue),
  // their loss to a host crash only shows an older count. The one before a program starts is
  // flushed, as it is what keeps a successor from running the program twice.
  void WriteReceipt(Job& job, const char* state, Flush flush = Flush::kNone);
  // The answer is on disk before it counts as given (its request and receipt go after it):
  // neither torn nor lost to a host crash once its DOS side may have read it.
  bool WriteAnswer(const Dir& dir, const std::string& name, const std::string& nonce, int status,
                   const std::string& text);
  void StartJobs();
  void Start(std::unique_ptr<Job> job);
  void Drain(Job& job);
  void Finish(pid_t pid, int wait_status);
  void Heartbeat();
  void Sweep();
  void ReadInotify();
  void OnRootEvent(const inotify_event& ev);
  void OnNodeEvent(const inotify_event& ev);
  // A node directory not served for `reason`: told once per cause, the rest counted.
  void Unwatchable(const std::string& name, const std::string& reason, const char* what = "cannot watch");
  void CountUnwatched();

  ServiceOptions opt_;
  Drives drives_;
  UniqueFd root_;
  UniqueFd inotify_;
  int root_wd_ = -1;
  UniqueFd signals_;
  std::shared_ptr<Dir> root_dir_;                      // when the root itself is served
  std::map<std::string, std::shared_ptr<Dir>> dirs_;   // served node directories, by name
  std::map<int, std::shared_ptr<Dir>> watches_;        // watch descriptor -> directory
  std::map<std::string, Job*> known_;                  // requests queued or running, by key
  std::set<std::string> told_;                         // odd entries already logged
  std::map<std::string, std::string> refused_;         // nodes not claimed: what was told
  std::map<std::string, std::unique_ptr<Claim>> claims_;  // by directory name ("" the root)
  struct Unwatched { unsigned long count = 0, told = 0; };
  std::map<std::pair<std::string, std::string>, Unwatched> unwatched_;  // by what and reason
  std::deque<std::unique_ptr<Job>> queue_;
  std::map<pid_t, std::unique_ptr<Job>> running_;
  bool stopping_ = false;
  Clock::time_point next_beat_{}, next_sweep_{}, next_poll_{};
  Clock::time_point kill_at_{};                        // stopping: the next signal to programs
  Clock::time_point burst_until_{};                    // --poll: read often until then
};

/// The log line for one request (without the time stamp), with what the program wrote to its
/// standard error as the reason.
std::string LogLine(const std::string& node, const std::string& program, const std::string& args,
                    const std::string& dir, int status, double seconds, const std::string& reasons = "");

}  // namespace bridge
}  // namespace cronella
