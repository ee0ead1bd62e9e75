// cronella-bridge's service: watches the spool (inotify), runs cronella or portcull for each
// request in the directory its DOS side stood in, concurrently, and writes the answers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "bridge/request.h"
#include "platform/drives.h"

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
};

class Service {
 public:
  Service(ServiceOptions options, Drives drives);
  ~Service();
  /// Serves until SIGTERM, SIGINT or SIGHUP; returns the exit status (0, or 1 when the spool
  /// cannot be watched).
  int Run();

 private:
  using Clock = std::chrono::steady_clock;
  struct Job {
    std::string dir, name, node;
    Request request;
    std::string host_dir;
    pid_t pid = -1;
    int out = -1;
    std::string output;
    Clock::time_point start;
    unsigned long beats = 0;
    bool superseded = false;  // its DOS side is gone and a new request took the name
    bool stopped = false;     // ended by the service's stop: to be run again at the next start
  };
  void Supersede(Job* old);

  bool Watch(const std::string& dir, bool root);
  // start_time: the file clock at the service's start, for requests pending from before it;
  // -1 for requests that arrive while it runs.
  void Scan(const std::string& dir, long long start_time);
  void Consider(const std::string& dir, const std::string& name, long long start_time);
  void Refuse(const std::string& dir, const std::string& name, const std::string& nonce,
              const Refusal& refusal);
  void StartJobs();
  void Start(std::unique_ptr<Job> job);
  void Drain(Job& job);
  void Finish(pid_t pid, int wait_status);
  void Heartbeat();
  void Sweep();
  void ReadInotify();
  std::string NodeOf(const std::string& dir) const;
  std::string Key(const std::string& dir, const std::string& name) const { return dir + "/" + name; }

  ServiceOptions opt_;
  Drives drives_;
  int inotify_ = -1;
  int signals_ = -1;
  std::map<int, std::string> watches_;             // watch descriptor -> directory
  std::map<std::string, Job*> known_;              // requests queued or running, by path
  std::deque<std::unique_ptr<Job>> queue_;
  std::map<pid_t, std::unique_ptr<Job>> running_;
  bool stopping_ = false;
};

/// The log line for one request (without the time stamp).
std::string LogLine(const std::string& node, const std::string& program, const std::string& args,
                    const std::string& dir, int status, double seconds);

}  // namespace bridge
}  // namespace cronella
