#include "bridge/service.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bridge/answer.h"
#include "bridge/spool.h"

extern char** environ;

namespace cronella {
namespace bridge {
namespace {

constexpr size_t kMaxOutput = 64 * 1024;  // of a program's output, the last part is kept
constexpr int kSweepSeconds = 60;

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

void Remove(const std::string& path) { unlink(path.c_str()); }

}  // namespace

std::string LogLine(const std::string& node, const std::string& program, const std::string& args,
                    const std::string& dir, int status, double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.3fs", seconds);
  return "node=" + node + " program=" + program + " args=" + Quoted(args) + " dir=" + dir +
         " status=" + std::to_string(status) + " time=" + time;
}

Service::Service(ServiceOptions options, Drives drives)
    : opt_(std::move(options)), drives_(std::move(drives)) {}

Service::~Service() {
  for (auto& [pid, job] : running_)
    if (job->out >= 0) close(job->out);
  if (inotify_ >= 0) close(inotify_);
  if (signals_ >= 0) close(signals_);
}

std::string Service::NodeOf(const std::string& dir) const {
  if (dir == opt_.spool) return "-";
  return Printable(dir.substr(dir.rfind('/') + 1));
}

bool Service::Watch(const std::string& dir, bool root) {
  uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
  if (root) mask |= IN_CREATE;
  int wd = inotify_add_watch(inotify_, dir.c_str(), mask);
  if (wd < 0) {
    Log("cannot watch " + Printable(dir) + ": " + std::strerror(errno));
    return false;
  }
  watches_[wd] = dir;
  return true;
}

int Service::Run() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&mask, s);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signals_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (signals_ < 0 || inotify_ < 0 || !Watch(opt_.spool, true)) {
    Log("cannot watch the spool directory " + Printable(opt_.spool));
    return 1;
  }
  // Node directories first watched, then read: a request that lands in between is seen twice,
  // and the second sighting finds it known.
  std::vector<std::string> dirs{opt_.spool};
  if (DIR* d = opendir(opt_.spool.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      std::string path = opt_.spool + "/" + name;
      struct stat st {};
      if (name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && Watch(path, false))
        dirs.push_back(path);
    }
    closedir(d);
  }
  Log("serving " + Printable(opt_.spool) + " (" + std::to_string(dirs.size() - 1) + " node directories)");
  // Pending requests are taken up before the sweep, which would take them for dead.
  const long long now = FileClockNow(opt_.spool);
  for (const std::string& dir : dirs) Scan(dir, now);
  Sweep();
  StartJobs();

  Clock::time_point next_beat = Clock::now() + std::chrono::seconds(opt_.heartbeat);
  Clock::time_point next_sweep = Clock::now() + std::chrono::seconds(kSweepSeconds);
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

void Service::ReadInotify() {
  alignas(inotify_event) char buf[64 * 1024];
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
        for (auto& [wd, dir] : watches_) Scan(dir, -1);
        continue;
      }
      auto w = watches_.find(ev->wd);
      if (w == watches_.end() || ev->len == 0) continue;
      std::string name = ev->name;
      if ((ev->mask & IN_ISDIR) && w->second == opt_.spool) {
        if (name[0] != '.' && Watch(opt_.spool + "/" + name, false)) Scan(opt_.spool + "/" + name, -1);
        continue;
      }
      if (IsRequestName(name)) Consider(w->second, name, -1);
    }
  }
  StartJobs();
}

void Service::Scan(const std::string& dir, long long start_time) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d))
    if (IsRequestName(e->d_name)) names.push_back(e->d_name);
  closedir(d);
  for (const std::string& name : names) Consider(dir, name, start_time);
}

void Service::Consider(const std::string& dir, const std::string& name, long long start_time) {
  const std::string path = dir + "/" + name;
  std::optional<FileInfo> info = Stat(path);
  if (!info) return;
  Parsed parsed = ParseRequest(ReadHead(path, kMaxRequestBytes + 1), info->size);
  if (!parsed.complete) return;  // the rest is still to come; the sweep ends one that never does
  auto known = known_.find(Key(dir, name));
  if (known != known_.end()) {
    if (known->second->request.nonce == parsed.nonce) return;  // seen already
    // The same name with another nonce: the node's DOS side was restarted and asks anew (DOSBox
    // hands out the same names after each start), so the old request has nobody waiting.
    Supersede(known->second);
  }
  if (start_time >= 0) {
    // Pending from before: served if its DOS side can still be waiting, else it is dead.
    std::optional<FileInfo> receipt = Stat(path + ".RUN");
    long long age = start_time - (receipt ? receipt->mtime : info->mtime);
    if (age > (receipt ? opt_.silence : opt_.pickup)) {
      Log("node=" + NodeOf(dir) + " request=" + name + " dropped: pending for " + std::to_string(age) +
          "s, no DOS side waits any more");
      Remove(path);
      Remove(path + ".RUN");
      return;
    }
  }
  if (parsed.refusal) return Refuse(dir, name, parsed.nonce, *parsed.refusal);
  HostDir host = MapDirectory(drives_, parsed.request->dir);
  if (host.refusal) return Refuse(dir, name, parsed.nonce, *host.refusal);
  if (queue_.size() >= opt_.queue)
    return Refuse(dir, name, parsed.nonce, {kBusy, "the service has too many requests waiting"});
  Remove(path + ".ANS");  // left by an earlier run of the same name
  auto job = std::make_unique<Job>();
  job->dir = dir;
  job->name = name;
  job->node = NodeOf(dir);
  job->request = *parsed.request;
  job->host_dir = host.path;
  // The receipt tells the DOS side at once that its request is taken, queued or not.
  WriteAtomically(dir, name + ".RUN", ReceiptText(job->request.nonce, ++job->beats));
  known_[Key(dir, name)] = job.get();
  queue_.push_back(std::move(job));
}

void Service::Supersede(Job* old) {
  Log("node=" + old->node + " request=" + old->name + " superseded: its DOS side asks anew");
  known_.erase(Key(old->dir, old->name));
  for (auto it = queue_.begin(); it != queue_.end(); ++it)
    if (it->get() == old) {
      queue_.erase(it);
      return;
    }
  old->superseded = true;
  kill(-old->pid, SIGKILL);
}

void Service::Refuse(const std::string& dir, const std::string& name, const std::string& nonce,
                     const Refusal& refusal) {
  const std::string path = dir + "/" + name;
  WriteAtomically(dir, name + ".ANS",
                  AnswerText(nonce, refusal.status, "cronella-bridge: " + refusal.reason + "\n"));
  Remove(path + ".RUN");
  Remove(path);
  Log("node=" + NodeOf(dir) + " request=" + name + " refused status=" + std::to_string(refusal.status) +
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
  const std::string& program = r.program == Program::kCronella ? opt_.cronella : opt_.portcull;
  std::vector<std::string> args = ArgumentVector(program, r);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  job->start = Clock::now();
  int pipefd[2];
  pid_t pid = -1;
  if (pipe2(pipefd, O_CLOEXEC) == 0) {
    pid = fork();
    if (pid == 0) {
      // The child: its own process group (a stop ends it whole), the DOS side's directory, no
      // terminal, and the program itself with no shell between.
      setpgid(0, 0);
      // A service that dies takes its programs along: its next start runs their requests again.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() == 1) _exit(kNotRun);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, 0);
      dup2(pipefd[1], 1);
      dup2(pipefd[1], 2);
      if (chdir(job->host_dir.c_str()) == 0) execve(argv[0], argv.data(), environ);
      const char msg[] = "cronella-bridge: the program could not be started\n";
      ssize_t ignored = write(1, msg, sizeof msg - 1);
      (void)ignored;
      _exit(kNotRun);
    }
    close(pipefd[1]);
    if (pid < 0) close(pipefd[0]);
  }
  if (pid < 0) {
    known_.erase(Key(job->dir, job->name));
    Refuse(job->dir, job->name, r.nonce, {kNotRun, std::string("cannot start: ") + std::strerror(errno)});
    return;
  }
  setpgid(pid, pid);
  fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  job->pid = pid;
  job->out = pipefd[0];
  running_[pid] = std::move(job);
}

void Service::Drain(Job& job) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(job.out, buf, sizeof buf);
    if (n > 0) {
      job.output.append(buf, static_cast<size_t>(n));
      if (job.output.size() > kMaxOutput) job.output.erase(0, job.output.size() - kMaxOutput);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      close(job.out);
      job.out = -1;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void Service::Finish(pid_t pid, int wait_status) {
  auto found = running_.find(pid);
  if (found == running_.end()) return;
  std::unique_ptr<Job> job = std::move(found->second);
  running_.erase(found);
  if (job->out >= 0) Drain(*job);
  if (job->out >= 0) close(job->out);  // a grandchild may hold the pipe: what is there is enough
  if (job->superseded) return StartJobs();  // the name and its files belong to the new request
  known_.erase(Key(job->dir, job->name));
  const std::string path = job->dir + "/" + job->name;
  double seconds = std::chrono::duration<double>(Clock::now() - job->start).count();
  const char* program = ProgramName(job->request.program);
  if (job->stopped) {
    // Ended by the stop: the request and its receipt stay, to be run again at the next start.
    Log("node=" + job->node + " program=" + program + " args=" + Quoted(job->request.tail) +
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
  if (!WriteAtomically(job->dir, job->name + ".ANS", AnswerText(job->request.nonce, status, job->output)))
    Log("node=" + job->node + " request=" + job->name + " answer could not be written: " + std::strerror(errno));
  Remove(path + ".RUN");
  Remove(path);
  Log(LogLine(job->node, program, job->request.tail, job->request.dir, status, seconds));
  StartJobs();
}

void Service::Heartbeat() {
  auto beat = [](Job& job) {
    WriteAtomically(job.dir, job.name + ".RUN", ReceiptText(job.request.nonce, ++job.beats));
  };
  for (auto& [pid, job] : running_) beat(*job);
  for (auto& job : queue_) beat(*job);
}

void Service::Sweep() {
  long long now = FileClockNow(opt_.spool);
  std::vector<std::string> dirs;
  for (auto& [wd, dir] : watches_) dirs.push_back(dir);
  for (const std::string& dir : dirs) {
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
      const std::string path = dir + "/" + name;
      std::optional<FileInfo> info = Stat(path);
      if (!info) continue;
      long long age = now - info->mtime;
      bool answer = name.size() > 4 && name.compare(name.size() - 4, 4, ".ANS") == 0 &&
                    IsRequestName(name.substr(0, name.size() - 4));
      if (answer && age > opt_.answer_ttl) {
        Log("node=" + NodeOf(dir) + " answer=" + Printable(name) + " removed: not collected for " +
            std::to_string(age) + "s");
        Remove(path);
      } else if (IsRequestName(name) && !known_.count(Key(dir, name)) && age > opt_.pickup) {
        // Never finished: its DOS side died while writing it.
        Log("node=" + NodeOf(dir) + " request=" + name + " removed: incomplete for " + std::to_string(age) + "s");
        Remove(path);
        Remove(path + ".RUN");
      } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".RUN") == 0 && age > opt_.silence &&
                 !Stat(path.substr(0, path.size() - 4))) {
        // A receipt whose request its DOS side gave up.
        Log("node=" + NodeOf(dir) + " receipt=" + Printable(name) + " removed: its request is gone");
        Remove(path);
      } else if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
                 age > kSweepSeconds) {
        Remove(path);
      }
    }
  }
}

}  // namespace bridge
}  // namespace cronella
