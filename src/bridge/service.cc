#include "bridge/service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bridge/log.h"

namespace cronella {
namespace bridge {

std::string LogLine(const std::string& node, const std::string& program, const std::string& args,
                    const std::string& dir, int status, double seconds, const std::string& reasons) {
  char time[32];
  std::snprintf(time, sizeof time, "%.3fs", seconds);
  std::string line = "node=" + node + " program=" + program + " args=" + Quoted(args) + " dir=" + dir +
                     " status=" + std::to_string(status) + " time=" + time;
  // What the program said of its failure, its lines joined; a flood of it is cut short.
  std::string said;
  size_t at = 0;
  while (at < reasons.size() && said.size() < 300) {
    size_t end = std::min(reasons.find('\n', at), reasons.size());
    std::string one = reasons.substr(at, end - at);
    if (!one.empty() && one.back() == '\r') one.pop_back();
    if (!one.empty()) said += (said.empty() ? "" : " / ") + one;
    at = end + 1;
  }
  if (said.size() > 300) said = said.substr(0, 300) + "...";
  return said.empty() ? line : line + " reason=" + Quoted(said);
}

Service::Service(ServiceOptions options, Drives drives)
    : opt_(std::move(options)), drives_(std::move(drives)) {}

Service::~Service() = default;

namespace {

// Tells the init system that the service serves (systemd's Type=notify, start-stop-daemon's
// --notify-await): a start is done only then, and fails for a service that ends at once.
void NotifyReady() {
  const char* where = std::getenv("NOTIFY_SOCKET");
  if (!where || !*where) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t n = std::strlen(where);
  if (n >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, where, n);
  if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';  // an abstract socket
  if (UniqueFd fd{socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)}) {
    const char ready[] = "READY=1";
    sendto(fd.get(), ready, sizeof ready - 1, 0, reinterpret_cast<const sockaddr*>(&addr),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n));
  }
  unsetenv("NOTIFY_SOCKET");  // not the programs' to use
}

}  // namespace

int Service::Run() {
  if (!Open()) return 1;
  Announce();
  TakeUpPending();
  NotifyReady();
  while (!(stopping_ && running_.empty())) {
    if (!Wait()) return 1;
    OnSignals();
    OnTimers();
  }
  for (auto& [name, claim] : claims_) claim->Release();
  Log("stopped");
  return 0;
}

bool Service::Open() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1}) sigaddset(&mask, s);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signals_.reset(signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC));
  root_.reset(open(opt_.spool.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  OpenInotify();
  if (signals_.get() < 0 || root_.get() < 0 || (inotify_.get() < 0 && !opt_.poll_ms)) {
    Log("cannot watch the spool directory " + Printable(opt_.spool) +
        (root_.get() >= 0 && inotify_.get() < 0 ? " (without inotify, --poll is needed)" : ""));
    return false;
  }
  // The root's own entry: served as node "-" only when no --nodes list limits the service.
  root_dir_ = std::make_shared<Dir>();
  root_dir_->node = "-";
  root_dir_->handle.reset(dup(root_.get()));
  if (!opt_.nodes) ClaimRoot();
  // Node directories first watched, then read: a request that lands in between is seen twice,
  // and the second sighting finds it known. The same reading tells what stands where a node
  // directory should be.
  ReadRoot(false);
  return true;
}

void Service::Announce() {
  const bool root_served = ServesRoot();
  std::string served;
  for (auto& [name, dir] : dirs_) served += (served.empty() ? "" : ",") + dir->node;
  if (opt_.nodes && opt_.nodes->size() <= 256) {
    std::set<int> there;
    for (auto& [name, dir] : dirs_) there.insert(NodeNumber(name));
    for (auto& [name, why] : refused_) there.insert(NodeNumber(name));
    std::string missing;
    for (int n : *opt_.nodes)
      if (!there.count(n) && n <= 9999) missing += (missing.empty() ? "N" : ",N") + std::to_string(n);
    if (!missing.empty()) Log("no directory yet for " + missing + ": served once made");
  }
  Log("serving " + Printable(opt_.spool) + " (" + std::to_string(dirs_.size()) + " node directories" +
      (served.empty() ? "" : ": " + served) + (root_served ? ", and the spool directory itself" : "") +
      (inotify_.get() >= 0 ? "" : "; without inotify") +
      (opt_.poll_ms ? "; read every " + std::to_string(opt_.poll_ms) + " ms" : "") + ")");
  // Ending here would only have a restarting init system start it again and again: it waits
  // for the other service to end, and takes over then.
  if (dirs_.empty() && !root_served && !refused_.empty())
    Log(std::string(opt_.nodes ? "every node asked for" : "the spool") +
        " is served by another service or cannot be claimed: waiting, asked again every " +
        std::to_string(opt_.heartbeat) + " s");
}

void Service::TakeUpPending() {
  // Pending requests are taken up before the sweep, which would take them for dead.
  const long long now = FileClockNow(root_.get());
  if (ServesRoot()) Scan(root_dir_, now);
  for (auto& [name, dir] : dirs_) Scan(dir, now);
  Sweep();
  StartJobs();
  next_beat_ = Clock::now() + std::chrono::seconds(opt_.heartbeat);
  next_sweep_ = Clock::now() + std::chrono::seconds(kSweepSeconds);
  next_poll_ = Clock::now() + std::chrono::milliseconds(opt_.poll_ms);
}

bool Service::Wait() {
  std::vector<pollfd> fds{{signals_.get(), POLLIN, 0}, {inotify_.get(), POLLIN, 0}};
  std::vector<pid_t> owners;
  for (auto& [pid, job] : running_)
    for (int fd : {job->out.get(), job->err.get()})
      if (fd >= 0) {
        fds.push_back({fd, POLLIN, 0});
        owners.push_back(pid);
      }
  Clock::time_point wake = std::min(next_beat_, next_sweep_);
  if (opt_.poll_ms && !stopping_) wake = std::min(wake, next_poll_);
  if (stopping_) wake = std::min(wake, kill_at_);
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
  int n = poll(fds.data(), fds.size(), static_cast<int>(std::max(0LL, std::min(ms + 1, 60000LL))));
  if (n < 0 && errno != EINTR) {
    Log(std::string("poll: ") + std::strerror(errno));
    return false;
  }
  for (size_t i = 2; i < fds.size(); ++i)
    if (fds[i].revents) {
      auto found = running_.find(owners[i - 2]);
      if (found != running_.end()) Drain(*found->second);
    }
  if (fds[1].revents) ReadInotify();
  return true;
}

void Service::OnSignals() {
  signalfd_siginfo info;
  while (read(signals_.get(), &info, sizeof info) == sizeof info) {
    if (info.ssi_signo == SIGCHLD) continue;
    if (info.ssi_signo == SIGUSR1) {
      // The log was rotated: its file is opened again under its name.
      if (!ReopenLog()) Log(std::string("cannot open the log again: ") + std::strerror(errno));
    } else if (stopping_) {
      kill_at_ = Clock::now();  // asked twice: no more grace
    } else {
      stopping_ = true;
      CountUnwatched();
      kill_at_ = Clock::now() + std::chrono::seconds(opt_.grace);
      Log("stopping: " + std::to_string(running_.size()) + " running, " +
          std::to_string(queue_.size()) + " waiting; requests not answered stay for the next start");
    }
  }
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) Finish(pid, status);
}

void Service::OnTimers() {
  const Clock::time_point now = Clock::now();
  if (opt_.poll_ms && now >= next_poll_ && !stopping_) {
    // Writers on other hosts: inotify never hears of them.
    ReadSpool();
    StartJobs();
    // Just after an answer the next request of a batch file follows within milliseconds:
    // for a moment the directories are read far more often.
    const bool burst = Clock::now() < burst_until_;
    next_poll_ = Clock::now() + std::chrono::milliseconds(burst ? kBurstPollMs : opt_.poll_ms);
  }
  if (now >= next_beat_) {
    Heartbeat();
    next_beat_ = now + std::chrono::seconds(opt_.heartbeat);
  }
  if (now >= next_sweep_ && !stopping_) {
    Sweep();
    next_sweep_ = now + std::chrono::seconds(kSweepSeconds);
  }
  if (stopping_ && now >= kill_at_) {
    // First a SIGTERM, which the programs answer by ending cleanly; two seconds later, or at
    // a further signal, a SIGKILL.
    for (auto& [pid, job] : running_) {
      kill(-pid, job->stopped ? SIGKILL : SIGTERM);
      job->stopped = true;
    }
    kill_at_ = now + std::chrono::seconds(2);
  }
}

void Service::Heartbeat() {
  for (auto& [pid, job] : running_) WriteReceipt(*job, "running");
  for (auto& job : queue_) WriteReceipt(*job, "queued");
  RenewClaims();
  if (stopping_) return;
  AskAgain();
  StartJobs();
}

}  // namespace bridge
}  // namespace cronella
