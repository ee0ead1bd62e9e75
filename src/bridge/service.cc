#include "bridge/service.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bridge/answer.h"
#include "bridge/program.h"

namespace cronella {
namespace bridge {
namespace {

constexpr size_t kMaxOutput = 64 * 1024;  // of a program's output, the last part is kept
constexpr int kSweepSeconds = 60;
constexpr int kBurstPollMs = 10;       // --poll: how often just after an answer
constexpr int kBurstMs = 500;          // and for how long
constexpr uint32_t kNodeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;

void Log(const std::string& line) {
  // The journal stamps its lines itself; a plain standard error gets a local time.
  std::string text;
  if (!std::getenv("JOURNAL_STREAM")) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", std::localtime(&now));
    text = stamp;
  }
  text += line + "\n";
  fputs(text.c_str(), stderr);
  fflush(stderr);
}

std::string Quoted(const std::string& s) { return "\"" + Printable(s) + "\""; }

// The claim file of the directory `name` in the spool root ("" the root itself).
std::string ClaimFile(const std::string& name) {
  return name.empty() ? ".claim" : "." + name + ".claim";
}

}  // namespace

std::string LogLine(const std::string& node, const std::string& program, const std::string& args,
                    const std::string& dir, int status, double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.3fs", seconds);
  return "node=" + node + " program=" + program + " args=" + Quoted(args) + " dir=" + dir +
         " status=" + std::to_string(status) + " time=" + time;
}

Service::Dir::~Dir() {
  if (fd >= 0) close(fd);
}

Service::Service(ServiceOptions options, Drives drives)
    : opt_(std::move(options)), drives_(std::move(drives)) {}

Service::~Service() {
  for (auto& [pid, job] : running_)
    if (job->out >= 0) close(job->out);
  if (inotify_ >= 0) close(inotify_);
  if (signals_ >= 0) close(signals_);
  if (root_ >= 0) close(root_);
}

bool Service::Serves(const std::string& name) const {
  return !opt_.nodes || opt_.nodes->count(NodeNumber(name));
}

void Service::Watch(const std::shared_ptr<Dir>& dir) {
  if (inotify_ < 0) return;
  // Through the descriptor: the watch lands on the very directory that was opened, whatever
  // its name has come to point to since.
  std::string path = "/proc/self/fd/" + std::to_string(dir->fd);
  int wd = inotify_add_watch(inotify_, path.c_str(), kNodeEvents);
  if (wd < 0) {
    Unwatchable(dir->name + (opt_.poll_ms ? " (read by the poll only)" : ""), errno);
    return;
  }
  watches_[wd] = dir;
  dir->wd = wd;
}

void Service::Unwatchable(const std::string& name, int err, const char* what) {
  // Once for each cause; the rest are counted and told with the sweep, and at the stop.
  Unwatched& u = unwatched_[{what, err}];
  if (u.count++ == 0) {
    u.told = 1;
    Log(std::string(what) + " node directory " + Printable(name) + ": " + std::strerror(err) +
        "; more of this cause are counted");
  }
}

void Service::CountUnwatched() {
  for (auto& [cause, u] : unwatched_)
    if (u.count > u.told) {
      Log(cause.first + " " + std::to_string(u.count - u.told) + " more node directories: " +
          std::strerror(cause.second));
      u.told = u.count;
    }
}

Claim::Outcome Service::TakeClaim(const std::string& name, std::string* holder) {
  auto claim = std::make_unique<Claim>();
  const Claim::Outcome outcome = claim->Take(root_, ClaimFile(name), holder);
  if (outcome == Claim::kTaken) claims_[name] = std::move(claim);
  return outcome;
}

std::shared_ptr<Service::Dir> Service::AddDir(const std::string& name) {
  if (dirs_.count(name) || refused_.count(name)) return nullptr;
  std::optional<FileInfo> info = StatAt(root_, name);
  if (!info) return nullptr;
  if (!S_ISDIR(info->type)) {
    NotANodeDirectory(name, *info);
    return nullptr;
  }
  auto dir = std::make_shared<Dir>();
  dir->name = name;
  dir->node = Printable(name);
  dir->fd = openat(root_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (dir->fd < 0 || fstat(dir->fd, &st) != 0) {
    if (errno != ENOENT) Unwatchable(name, errno);
    return nullptr;
  }
  dir->ino = st.st_ino;
  // A directory made again under a name already claimed keeps the claim.
  std::string holder;
  const Claim::Outcome claimed = claims_.count(name) ? Claim::kTaken : TakeClaim(name, &holder);
  // A spool root the service cannot write in: served all the same, without the protection.
  if (claimed == Claim::kFailed) Unwatchable(name, errno, "cannot claim (serving without a claim)");
  if (claimed == Claim::kHeld) {
    Log("node " + dir->node + " is already served by " + holder +
        ": not served by this one");
    refused_.insert(name);
    return nullptr;
  }
  dirs_[name] = dir;
  Watch(dir);
  return dir;
}

void Service::Gone(std::shared_ptr<Dir> dir) {
  auto held = dirs_.find(dir->name);
  if (held == dirs_.end() || held->second != dir) return;
  dirs_.erase(held);
  if (dir->wd >= 0 && watches_.erase(dir->wd)) inotify_rm_watch(inotify_, dir->wd);
  // Its claim goes too, unless a directory stands under the name again: a flood of node
  // directories made and removed leaves no claim files behind.
  std::optional<FileInfo> again = StatAt(root_, dir->name);
  if (again && S_ISDIR(again->type)) return;
  if (claims_.erase(dir->name)) RemoveAt(root_, ClaimFile(dir->name));
}

void Service::NotANodeDirectory(const std::string& name, const FileInfo& info) {
  Tell(*root_dir_, name, info, "is " + std::string(KindOf(info.type)) + ", not a node directory: not served");
}

void Service::ReadRoot(bool scan_added) {
  for (const std::string& name : Entries(root_)) {
    if (name[0] == '.') continue;
    std::optional<FileInfo> info = StatAt(root_, name);
    if (!info) continue;
    if (S_ISDIR(info->type)) {
      auto held = dirs_.find(name);
      if (held != dirs_.end() && held->second->ino != info->ino) dirs_.erase(held);  // made anew
      if (Serves(name) && !dirs_.count(name)) {
        std::shared_ptr<Dir> added = AddDir(name);
        if (added && scan_added && !stopping_) Scan(added, -1);
      }
    } else if (!info->Regular()) {
      if (Serves(name))
        NotANodeDirectory(name, *info);
    }
  }
}

int Service::Run() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&mask, s);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signals_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  root_ = open(opt_.spool.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opt_.inotify) inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (opt_.inotify && inotify_ < 0)
    Log(std::string("inotify is not available: ") + std::strerror(errno));
  if (inotify_ >= 0 && root_ >= 0) {
    // The root also tells when a node directory is removed or renamed away.
    root_wd_ = inotify_add_watch(inotify_, ("/proc/self/fd/" + std::to_string(root_)).c_str(),
                                 kNodeEvents | IN_DELETE | IN_MOVED_FROM);
    if (root_wd_ < 0) {
      close(inotify_);
      inotify_ = -1;
    }
  }
  if (signals_ < 0 || root_ < 0 || (inotify_ < 0 && !opt_.poll_ms)) {
    Log("cannot watch the spool directory " + Printable(opt_.spool) +
        (root_ >= 0 && inotify_ < 0 ? " (without inotify, --poll is needed)" : ""));
    return 1;
  }
  // The root's own entry: served as node "-" only when no --nodes list limits the service.
  root_dir_ = std::make_shared<Dir>();
  root_dir_->node = "-";
  root_dir_->fd = dup(root_);
  if (!opt_.nodes) {
    std::string holder;
    if (TakeClaim("", &holder) != Claim::kTaken) {
      Log("node - (the spool directory itself) is already served by " + holder +
          ": not served by this one");
      refused_.insert("");
    }
  }
  const bool root_served = ServesRoot();
  // Node directories first watched, then read: a request that lands in between is seen twice,
  // and the second sighting finds it known. The same reading tells what stands where a node
  // directory should be.
  ReadRoot(false);
  std::string served;
  for (auto& [name, dir] : dirs_) served += (served.empty() ? "" : ",") + dir->node;
  if (opt_.nodes) {
    if (opt_.nodes->size() <= 256) {
      std::set<int> there;
      for (auto& [name, dir] : dirs_) there.insert(NodeNumber(name));
      for (const std::string& name : refused_) there.insert(NodeNumber(name));
      std::string missing;
      for (int n : *opt_.nodes)
        if (!there.count(n) && n <= 9999) missing += (missing.empty() ? "N" : ",N") + std::to_string(n);
      if (!missing.empty()) Log("no directory yet for " + missing + ": served once made");
    }
    if (dirs_.empty() && !refused_.empty()) {
      Log("every node asked for is served by another service: nothing to serve");
      return 1;
    }
  } else if (dirs_.empty() && !root_served) {
    Log("the spool is served by another service: nothing to serve");
    return 1;
  }
  Log("serving " + Printable(opt_.spool) + " (" + std::to_string(dirs_.size()) + " node directories" +
      (served.empty() ? "" : ": " + served) + (root_served ? ", and the spool directory itself" : "") +
      (inotify_ >= 0 ? "" : "; without inotify") +
      (opt_.poll_ms ? "; read every " + std::to_string(opt_.poll_ms) + " ms" : "") + ")");
  // Pending requests are taken up before the sweep, which would take them for dead.
  const long long now = FileClockNow(root_);
  if (root_served) Scan(root_dir_, now);
  for (auto& [name, dir] : dirs_) Scan(dir, now);
  Sweep();
  StartJobs();

  Clock::time_point next_beat = Clock::now() + std::chrono::seconds(opt_.heartbeat);
  Clock::time_point next_sweep = Clock::now() + std::chrono::seconds(kSweepSeconds);
  next_poll_ = Clock::now() + std::chrono::milliseconds(opt_.poll_ms);
  Clock::time_point kill_at{};
  while (!(stopping_ && running_.empty())) {
    std::vector<pollfd> fds{{signals_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    std::vector<pid_t> owners;
    for (auto& [pid, job] : running_)
      if (job->out >= 0) {
        fds.push_back({job->out, POLLIN, 0});
        owners.push_back(pid);
      }
    Clock::time_point now = Clock::now();
    Clock::time_point wake = std::min(next_beat, next_sweep);
    if (opt_.poll_ms && !stopping_) wake = std::min(wake, next_poll_);
    if (stopping_) wake = std::min(wake, kill_at);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    int n = poll(fds.data(), fds.size(), static_cast<int>(std::max(0LL, std::min(ms + 1, 60000LL))));
    if (n < 0 && errno != EINTR) {
      Log(std::string("poll: ") + std::strerror(errno));
      return 1;
    }
    for (size_t i = 2; i < fds.size(); ++i)
      if (fds[i].revents) {
        auto found = running_.find(owners[i - 2]);
        if (found != running_.end()) Drain(*found->second);
      }
    if (fds[1].revents) ReadInotify();
    if (fds[0].revents) {
      signalfd_siginfo info;
      while (read(signals_, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGCHLD) continue;
        if (stopping_) {
          kill_at = Clock::now();  // asked twice: no more grace
        } else {
          stopping_ = true;
          CountUnwatched();
          kill_at = Clock::now() + std::chrono::seconds(opt_.grace);
          Log("stopping: " + std::to_string(running_.size()) + " running, " +
              std::to_string(queue_.size()) + " waiting; requests not answered stay for the next start");
        }
      }
      int status = 0;
      pid_t pid;
      while ((pid = waitpid(-1, &status, WNOHANG)) > 0) Finish(pid, status);
    }
    now = Clock::now();
    if (opt_.poll_ms && now >= next_poll_ && !stopping_) {
      // Writers on other hosts: inotify never hears of them.
      ReadSpool();
      StartJobs();
      // Just after an answer the next request of a batch file follows within milliseconds:
      // for a moment the directories are read far more often.
      const bool burst = Clock::now() < burst_until_;
      next_poll_ = Clock::now() + std::chrono::milliseconds(burst ? kBurstPollMs : opt_.poll_ms);
    }
    if (now >= next_beat) {
      Heartbeat();
      next_beat = now + std::chrono::seconds(opt_.heartbeat);
    }
    if (now >= next_sweep && !stopping_) {
      Sweep();
      next_sweep = now + std::chrono::seconds(kSweepSeconds);
    }
    if (stopping_ && now >= kill_at) {
      // First a SIGTERM, which the programs answer by ending cleanly; two seconds later, or at
      // a further signal, a SIGKILL.
      for (auto& [pid, job] : running_) {
        kill(-pid, job->stopped ? SIGKILL : SIGTERM);
        job->stopped = true;
      }
      kill_at = now + std::chrono::seconds(2);
    }
  }
  Log("stopped");
  return 0;
}

void Service::ReadSpool() {
  ReadRoot();
  if (ServesRoot()) Scan(root_dir_, -1);
  for (auto& [name, dir] : std::map<std::string, std::shared_ptr<Dir>>(dirs_)) {
    struct stat st {};
    if (fstat(dir->fd, &st) == 0 && st.st_nlink == 0) Gone(dir);
    else Scan(dir, -1);
  }
}

void Service::ReadInotify() {
  alignas(inotify_event) char buf[64 * 1024];
  const bool root_served = ServesRoot();
  for (;;) {
    ssize_t n = read(inotify_, buf, sizeof buf);
    if (n <= 0) break;
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + ev->len;
      if (stopping_) continue;
      if (ev->mask & IN_Q_OVERFLOW) {
        // Events were lost (thousands of requests at once): read every directory again.
        Log("event queue overflowed: reading the spool again");
        ReadSpool();
        continue;
      }
      if (ev->mask & IN_IGNORED) {
        // The directory is gone: its requests went with it.
        auto w = watches_.find(ev->wd);
        if (w != watches_.end()) {
          std::shared_ptr<Dir> gone = w->second;
          watches_.erase(w);
          Gone(gone);
        }
        continue;
      }
      if (ev->len == 0) continue;
      std::string name = ev->name;
      if (ev->wd == root_wd_) {
        if (name[0] == '.') continue;
        if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_DELETE | IN_MOVED_FROM))) {
          auto held = dirs_.find(name);
          if (held != dirs_.end()) Gone(held->second);
        } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
          continue;
        } else if (ev->mask & IN_ISDIR) {
          if (Serves(name) && !dirs_.count(name)) {
            refused_.erase(name);  // a new directory under that name: asked again
            if (std::shared_ptr<Dir> added = AddDir(name)) Scan(added, -1);
          }
        } else if (root_served && (ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) {
          Consider(root_dir_, name, -1);
        } else if (ev->mask & IN_CREATE) {
          std::optional<FileInfo> info = StatAt(root_, name);
          if (info && !info->Regular() && Serves(name))
            NotANodeDirectory(name, *info);
        }
        continue;
      }
      auto w = watches_.find(ev->wd);
      if (w == watches_.end()) continue;
      if (ev->mask & IN_CREATE) {
        // A regular file is looked at once it is closed; anything else now, to be told.
        std::optional<FileInfo> info = StatAt(w->second->fd, name);
        if (!info || info->Regular()) continue;
      }
      Consider(w->second, name, -1);
    }
  }
  StartJobs();
}

void Service::Scan(const std::shared_ptr<Dir>& dir, long long start_time) {
  for (const std::string& name : Entries(dir->fd)) {
    if (dir.get() == root_dir_.get()) {
      std::optional<FileInfo> info = StatAt(dir->fd, name);
      if (!info || !info->Regular()) continue;  // node directories, and what ReadRoot tells
    }
    Consider(dir, name, start_time);
  }
}

void Service::Tell(const Dir& dir, const std::string& name, const FileInfo& info, const std::string& what) {
  // Once for each entry: a poll or a sweep that finds it again says nothing more.
  if (!told_.insert(ToldKey(dir, name, info.ino)).second) return;
  Log("node=" + dir.node + " entry=" + Quoted(name) + " " + what);
}

void Service::Consider(const std::shared_ptr<Dir>& dir, const std::string& name, long long start_time,
                       bool fresh) {
  // Dot names are never requests (DOS cannot make them) and not worth a line: temporaries.
  if (name.empty() || name[0] == '.' || !RequestOf(name).empty()) return;
  std::optional<FileInfo> info = StatAt(dir->fd, name);
  if (!info) return;
  if (!IsRequestName(name)) {
    Tell(*dir, name, *info, "is no request name: left alone");
    return;
  }
  if (!info->Regular()) {
    // Its DOS side, if one waits for this name, learns that its request was taken from it.
    Tell(*dir, name, *info, "is " + std::string(KindOf(info->type)) + ", not a request: left alone");
    if (told_.insert(ToldKey(*dir, name, info->ino, "#answered")).second) {
      // Put in place of a request that runs: that run has lost its request, and ends.
      auto known = known_.find(Key(*dir, name));
      if (known != known_.end()) Supersede(known->second);
      std::optional<Receipt> r = ParseReceipt(ReadHeadAt(dir->fd, name + ".RUN", 64));
      Refusal why{kMalformed, "the request is " + std::string(KindOf(info->type))};
      Refuse(*dir, name, r ? r->nonce : "", why, false);
    }
    return;
  }
  const std::string key = Key(*dir, name);
  auto known = known_.find(key);
  if (known != known_.end() && known->second->file.SameAs(*info)) return;  // seen already
  FileInfo opened;
  std::string text = ReadHeadAt(dir->fd, name, kMaxRequestBytes + 1, &opened);
  if (!opened.Regular()) return;
  Parsed parsed = ParseRequest(text, opened.size);
  if (!parsed.complete) return;  // the rest is still to come; the sweep ends one that never does
  if (text.compare(0, 4, "CRB ") != 0) {
    // Never proven a request: whatever it is, it is not the service's to answer or remove.
    Tell(*dir, name, opened, "does not begin with \"CRB \", not a request: left alone");
    return;
  }
  unsigned long beats = 0;
  if (known != known_.end()) {
    // Rewritten after it was taken up (DOSBox, started again within the same second, asks
    // under the same name and maybe with the same nonce): its old DOS side is gone.
    std::string old_nonce = known->second->request.nonce;
    unsigned long old_beats = Supersede(known->second);
    if (old_nonce == parsed.nonce) beats = old_beats;
    fresh = true;
  }
  FileInfo receipt_info;
  std::optional<Receipt> receipt = ParseReceipt(ReadHeadAt(dir->fd, name + ".RUN", 64, &receipt_info));
  if (receipt && receipt->nonce != parsed.nonce) receipt.reset();
  if (start_time >= 0 && !fresh) {
    // Pending from before: served if its DOS side can still be waiting, else it is dead.
    long long age = start_time - (receipt ? receipt_info.mtime : opened.mtime);
    if (age > (receipt ? opt_.silence : opt_.pickup)) {
      Log("node=" + dir->node + " request=" + name + " dropped: pending for " + std::to_string(age) +
          "s, no DOS side waits any more");
      RemoveAt(dir->fd, name);
      RemoveAt(dir->fd, name + ".RUN");
      return;
    }
  }
  if (receipt) beats = std::max(beats, receipt->count);
  if (!fresh && receipt && receipt->state == "running" && receipt_info.mtime_ns >= opened.mtime_ns)
    return Refuse(*dir, name, parsed.nonce,
                  {kNotRun, "its program had started when the service ended: not run twice"});
  if (parsed.refusal) return Refuse(*dir, name, parsed.nonce, *parsed.refusal);
  HostDir host = MapDirectory(drives_, parsed.request->dir);
  if (host.refusal) return Refuse(*dir, name, parsed.nonce, *host.refusal);
  if (queue_.size() >= opt_.queue)
    return Refuse(*dir, name, parsed.nonce, {kBusy, "the service has too many requests waiting"});
  RemoveAt(dir->fd, name + ".ANS");  // left by an earlier run of the same name
  auto job = std::make_unique<Job>();
  job->dir = dir;
  job->name = name;
  job->file = opened;
  job->request = *parsed.request;
  job->host_dev = host.dev;
  job->host_ino = host.ino;
  job->beats = beats;
  // The receipt tells the DOS side at once that its request is taken, queued or not.
  WriteReceipt(*job, "queued");
  known_[key] = job.get();
  queue_.push_back(std::move(job));
}

void Service::WriteReceipt(Job& job, const char* state) {
  WriteAtomically(job.dir->fd, job.name + ".RUN", ReceiptText(job.request.nonce, ++job.beats, state));
}

unsigned long Service::Supersede(Job* old) {
  Log("node=" + old->dir->node + " request=" + old->name + " superseded: its DOS side asks anew");
  known_.erase(Key(*old->dir, old->name));
  const unsigned long beats = old->beats;
  for (auto it = queue_.begin(); it != queue_.end(); ++it)
    if (it->get() == old) {
      queue_.erase(it);
      return beats;
    }
  old->superseded = true;
  kill(-old->pid, SIGKILL);
  return beats;
}

void Service::Refuse(const Dir& dir, const std::string& name, const std::string& nonce,
                     const Refusal& refusal, bool remove) {
  WriteAtomically(dir.fd, name + ".ANS",
                  AnswerText(nonce, refusal.status, "cronella-bridge: " + refusal.reason + "\n"));
  if (remove) {
    RemoveAt(dir.fd, name + ".RUN");
    RemoveAt(dir.fd, name);
  }
  Log("node=" + dir.node + " request=" + name + " refused status=" + std::to_string(refusal.status) +
      " reason=" + Quoted(refusal.reason));
}

void Service::StartJobs() {
  while (!stopping_ && !queue_.empty() && running_.size() < static_cast<size_t>(opt_.jobs)) {
    std::unique_ptr<Job> job = std::move(queue_.front());
    queue_.pop_front();
    Start(std::move(job));
  }
}

void Service::Start(std::unique_ptr<Job> job) {
  const Request& r = job->request;
  // Checked again now and held: the directory may have been swapped while the request waited.
  HostDir host = MapDirectory(drives_, r.dir);
  if (!host.refusal && (host.dev != job->host_dev || host.ino != job->host_ino))
    host.refusal = Refusal{kOutsideMap, "directory " + r.dir + " was replaced while the request waited"};
  if (host.refusal) {
    known_.erase(Key(*job->dir, job->name));
    return Refuse(*job->dir, job->name, r.nonce, *host.refusal);
  }
  const std::string& program = r.program == Program::kCronella ? opt_.cronella : opt_.portcull;
  // Noted before the program starts: a service that dies from here on leaves a receipt that
  // tells its successor not to run the program a second time.
  WriteReceipt(*job, "running");
  job->start = Clock::now();
  Started started = StartProgram(ArgumentVector(program, r), host.fd);
  if (started.pid < 0) {
    known_.erase(Key(*job->dir, job->name));
    Refuse(*job->dir, job->name, r.nonce, {kNotRun, std::string("cannot start: ") + std::strerror(errno)});
    return;
  }
  job->pid = started.pid;
  job->out = started.out;
  running_[started.pid] = std::move(job);
}

void Service::Drain(Job& job) { DrainOutput(&job.out, &job.output, kMaxOutput); }

void Service::Finish(pid_t pid, int wait_status) {
  auto found = running_.find(pid);
  if (found == running_.end()) return;
  std::unique_ptr<Job> job = std::move(found->second);
  running_.erase(found);
  if (job->out >= 0) Drain(*job);
  if (job->out >= 0) close(job->out);  // a grandchild may hold the pipe: what is there is enough
  if (job->superseded) return StartJobs();  // the name and its files belong to the new request
  const Dir& dir = *job->dir;
  known_.erase(Key(dir, job->name));
  double seconds = std::chrono::duration<double>(Clock::now() - job->start).count();
  const char* program = ProgramName(job->request.program);
  std::optional<FileInfo> now = StatAt(dir.fd, job->name);
  const bool same = now && now->SameAs(job->file);
  if (now && !same) {
    // Rewritten while it ran, and not yet seen: the new request is taken up, the old one's
    // answer would only mislead.
    Log("node=" + dir.node + " request=" + job->name + " superseded: its DOS side asks anew");
    Consider(job->dir, job->name, -1, true);
    return StartJobs();
  }
  if (job->stopped) {
    // Ended by the stop: the request stays, and its receipt says that the run was ended, so
    // that the next start runs it again.
    WriteReceipt(*job, "stopped");
    Log("node=" + dir.node + " program=" + program + " args=" + Quoted(job->request.tail) +
        " left pending (service stopping)");
    return;
  }
  int status;
  if (WIFEXITED(wait_status)) {
    status = WEXITSTATUS(wait_status);
  } else {
    status = kNotRun;
    job->output += "cronella-bridge: the program was ended by signal " +
                   std::to_string(WTERMSIG(wait_status)) + "\n";
  }
  if (!WriteAtomically(dir.fd, job->name + ".ANS", AnswerText(job->request.nonce, status, job->output)))
    Log("node=" + dir.node + " request=" + job->name + " answer could not be written: " +
        std::strerror(errno));
  RemoveAt(dir.fd, job->name + ".RUN");
  if (same) RemoveAt(dir.fd, job->name);
  Log(LogLine(dir.node, program, job->request.tail, job->request.dir, status, seconds));
  burst_until_ = Clock::now() + std::chrono::milliseconds(kBurstMs);
  next_poll_ = std::min(next_poll_, Clock::now() + std::chrono::milliseconds(kBurstPollMs));
  StartJobs();
}

void Service::Heartbeat() {
  for (auto& [pid, job] : running_) WriteReceipt(*job, "running");
  for (auto& job : queue_) WriteReceipt(*job, "queued");
  for (auto& [name, claim] : claims_) claim->Renew();
}

void Service::Sweep() {
  CountUnwatched();
  const long long now = FileClockNow(root_);
  std::vector<std::shared_ptr<Dir>> dirs;
  if (ServesRoot()) dirs.push_back(root_dir_);
  for (auto& [name, dir] : dirs_) dirs.push_back(dir);
  std::set<std::string> still_told;
  for (const std::shared_ptr<Dir>& dir : dirs) {
    const int fd = dir->fd;
    for (const std::string& name : Entries(fd)) {
      std::optional<FileInfo> info = StatAt(fd, name);
      if (!info) continue;
      for (const char* suffix : {"", "#answered"}) {
        std::string key = ToldKey(*dir, name, info->ino, suffix);
        if (told_.count(key)) still_told.insert(key);
      }
      if (!info->Regular()) continue;
      const long long age = now - info->mtime;
      // Only what is proven the service's or a DOS side's is removed: its own header inside.
      auto ours = [&](const char* head) {
        std::string text = ReadHeadAt(fd, name, 6);
        return text.compare(0, std::strlen(head), head) == 0;
      };
      const std::string base = RequestOf(name);
      if (EndsWith(name, ".ANS") && !base.empty()) {
        if (age > opt_.answer_ttl && ours("CRB 1 ")) {
          Log("node=" + dir->node + " answer=" + Printable(name) + " removed: not collected for " +
              std::to_string(age) + "s");
          RemoveAt(fd, name);
        }
      } else if (EndsWith(name, ".RUN") && !base.empty()) {
        if (age > opt_.silence && !StatAt(fd, base) && ours("CRB 1 ")) {
          // A receipt whose request its DOS side gave up.
          Log("node=" + dir->node + " receipt=" + Printable(name) + " removed: its request is gone");
          RemoveAt(fd, name);
        }
      } else if (IsRequestName(name)) {
        if (known_.count(Key(*dir, name))) continue;
        // Not seen before (an event missed): taken up, or dropped when its DOS side has given
        // up waiting, or told when it is no request.
        Consider(dir, name, now);
        std::optional<FileInfo> still = StatAt(fd, name);
        // Never finished: its DOS side died while writing it (an empty one, made by DOS's
        // unique-name service just before, holds nothing to lose).
        const bool left = still && still->SameAs(*info) && !known_.count(Key(*dir, name));
        if (left && age > opt_.pickup && (info->size == 0 || ours("CRB ")) &&
            !ParseRequest(ReadHeadAt(fd, name, kMaxRequestBytes + 1), info->size).complete) {
          Log("node=" + dir->node + " request=" + name + " removed: incomplete for " +
              std::to_string(age) + "s");
          RemoveAt(fd, name);
          RemoveAt(fd, name + ".RUN");
        }
      } else if (OwnDotFile(name)) {
        if (EndsWith(name, ".tmp") && age > kSweepSeconds) RemoveAt(fd, name);
      } else if (dir.get() != root_dir_.get()) {
        Tell(*dir, name, *info, "is no request name: left alone");
      }
    }
  }
  // Entries gone since are forgotten, so that the list stays as small as the spool. A key's
  // directory is what stands before its first "/" (Key): names hold none.
  std::set<std::string> swept;
  for (const std::shared_ptr<Dir>& dir : dirs) swept.insert(dir->name);
  for (auto it = told_.begin(); it != told_.end();) {
    const bool in_swept = swept.count(it->substr(0, it->find('/'))) > 0;
    it = in_swept && !still_told.count(*it) ? told_.erase(it) : std::next(it);
  }
}

}  // namespace bridge
}  // namespace cronella
