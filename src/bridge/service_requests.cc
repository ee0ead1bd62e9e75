// The service's requests: taken up, refused, queued, run, answered, and swept when left.
#include "bridge/service.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bridge/answer.h"
#include "bridge/log.h"
#include "bridge/program.h"

namespace cronella {
namespace bridge {

void Service::Scan(const std::shared_ptr<Dir>& dir, long long start_time) {
  for (const std::string& name : Entries(dir->fd())) {
    if (dir.get() == root_dir_.get()) {
      std::optional<FileInfo> info = StatAt(dir->fd(), name);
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
  std::optional<FileInfo> info = StatAt(dir->fd(), name);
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
      std::optional<Receipt> r = ParseReceipt(ReadHeadAt(dir->fd(), name + ".RUN", 64));
      Refusal why{kMalformed, "the request is " + std::string(KindOf(info->type))};
      Refuse(*dir, name, r ? r->nonce : "", why, false);
    }
    return;
  }
  const std::string key = Key(*dir, name);
  auto known = known_.find(key);
  if (known != known_.end() && known->second->file.SameAs(*info)) return;  // seen already
  FileInfo opened;
  std::string text = ReadHeadAt(dir->fd(), name, kMaxRequestBytes + 1, &opened);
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
  std::optional<Receipt> receipt = ParseReceipt(ReadHeadAt(dir->fd(), name + ".RUN", 64, &receipt_info));
  if (receipt && receipt->nonce != parsed.nonce) receipt.reset();
  if (start_time >= 0 && !fresh) {
    // Pending from before: served if its DOS side can still be waiting, else it is dead.
    long long age = start_time - (receipt ? receipt_info.mtime : opened.mtime);
    if (age > (receipt ? opt_.silence : opt_.pickup)) {
      Log("node=" + dir->node + " request=" + name + " dropped: pending for " + std::to_string(age) +
          "s, no DOS side waits any more");
      RemoveAt(dir->fd(), name);
      RemoveAt(dir->fd(), name + ".RUN");
      return;
    }
  }
  if (start_time >= 0 && !fresh && Answered(*dir, name, parsed.nonce, opened)) return;
  if (receipt) beats = std::max(beats, receipt->count);
  if (!fresh && receipt && receipt->state == "running" && receipt_info.mtime_ns >= opened.mtime_ns)
    return Refuse(*dir, name, parsed.nonce,
                  {kNotRun, "its program had started when the service ended: not run twice"});
  if (parsed.refusal) return Refuse(*dir, name, parsed.nonce, *parsed.refusal);
  HostDir host = MapDirectory(drives_, parsed.request->dir);
  if (host.refusal) return Refuse(*dir, name, parsed.nonce, *host.refusal);
  // The places free to run now are not the queue's: they are taken once the events are read.
  const size_t free = running_.size() < static_cast<size_t>(opt_.jobs) ? opt_.jobs - running_.size() : 0;
  if (queue_.size() >= opt_.queue + free)
    return Refuse(*dir, name, parsed.nonce, {kBusy, "the service has too many requests waiting"});
  RemoveAt(dir->fd(), name + ".ANS");  // left by an earlier run of the same name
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

bool Service::Answered(const Dir& dir, const std::string& name, const std::string& nonce,
                       const FileInfo& request) {
  // The service before was killed after the answer was written, before the request was
  // removed: the run finished, and its answer waits for its DOS side.
  FileInfo info;
  std::optional<Receipt> answer = ParseReceipt(ReadHeadAt(dir.fd(), name + ".ANS", 64, &info));
  if (!answer || answer->nonce != nonce || info.mtime_ns < request.mtime_ns) return false;
  Log("node=" + dir.node + " request=" + name + " was answered before the service ended: not run again");
  RemoveAt(dir.fd(), name);
  RemoveAt(dir.fd(), name + ".RUN");
  return true;
}

void Service::WriteReceipt(Job& job, const char* state, Flush flush) {
  WriteAtomically(job.dir->fd(), job.name + ".RUN", ReceiptText(job.request.nonce, ++job.beats, state),
                  flush);
}

bool Service::WriteAnswer(const Dir& dir, const std::string& name, const std::string& nonce,
                          int status, const std::string& text) {
  return WriteAtomically(dir.fd(), name + ".ANS", AnswerText(nonce, status, text), Flush::kFileAndName);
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
  WriteAnswer(dir, name, nonce, refusal.status, "cronella-bridge: " + refusal.reason + "\n");
  if (remove) {
    RemoveAt(dir.fd(), name);  // before the receipt, as in Finish
    RemoveAt(dir.fd(), name + ".RUN");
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
  // The claim looked at once more: a service that took the node meanwhile runs it instead.
  if (claims_.count(job->dir->name) && !KeepClaim(job->dir->name, false)) {
    known_.erase(Key(*job->dir, job->name));
    return;
  }
  const std::string& program = r.program == Program::kCronella ? opt_.cronella : opt_.portcull;
  // Noted before the program starts: a service that dies from here on leaves a receipt that
  // tells its successor not to run the program a second time.
  WriteReceipt(*job, "running", Flush::kFileAndName);
  job->start = Clock::now();
  Started started = StartProgram(ArgumentVector(program, r), host.fd.get());
  if (started.pid < 0) {
    known_.erase(Key(*job->dir, job->name));
    std::string why = started.failure;
    const size_t dir_at = why.find("the directory");
    if (dir_at != std::string::npos) why.replace(dir_at, 13, "directory " + r.dir + " (" + host.path + ")");
    return Refuse(*job->dir, job->name, r.nonce, {kNotRun, why});
  }
  job->pid = started.pid;
  job->out = std::move(started.out);
  job->err = std::move(started.err);
  running_[started.pid] = std::move(job);
}

void Service::Drain(Job& job) {
  if (job.out) DrainOutput(&job.out, &job.output, kMaxOutput);
  if (job.err) DrainOutput(&job.err, &job.errors, kMaxOutput);
}

void Service::Finish(pid_t pid, int wait_status) {
  auto found = running_.find(pid);
  if (found == running_.end()) return;
  std::unique_ptr<Job> job = std::move(found->second);
  running_.erase(found);
  Drain(*job);
  // A grandchild may hold the pipes: what is there is enough.
  job->out.reset();
  job->err.reset();
  if (job->superseded) return StartJobs();  // the name and its files belong to the new request
  const Dir& dir = *job->dir;
  known_.erase(Key(dir, job->name));
  double seconds = std::chrono::duration<double>(Clock::now() - job->start).count();
  const char* program = ProgramName(job->request.program);
  std::optional<FileInfo> now = StatAt(dir.fd(), job->name);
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
    job->errors += "cronella-bridge: the program was ended by signal " +
                   std::to_string(WTERMSIG(wait_status)) + "\n";
  }
  // The program's reasons after its screen: the last lines, which the DOS screen keeps.
  if (!job->errors.empty() && job->errors.back() != '\n') job->errors += '\n';
  const std::string text = job->output + (job->output.empty() || job->output.back() == '\n' ? "" : "\n") + job->errors;
  if (!WriteAnswer(dir, job->name, job->request.nonce, status, text))
    Log("node=" + dir.node + " request=" + job->name + " answer could not be written: " +
        std::strerror(errno));
  // The request goes before its receipt: a service killed between any two of these steps
  // leaves its successor an answer to tell the run finished (Consider), or no request at all.
  if (same) RemoveAt(dir.fd(), job->name);
  RemoveAt(dir.fd(), job->name + ".RUN");
  Log(LogLine(dir.node, program, job->request.tail, job->request.dir, status, seconds, job->errors));
  burst_until_ = Clock::now() + std::chrono::milliseconds(kBurstMs);
  next_poll_ = std::min(next_poll_, Clock::now() + std::chrono::milliseconds(kBurstPollMs));
  StartJobs();
}

void Service::Sweep() {
  CountUnwatched();
  const long long now = FileClockNow(root_.get());
  std::vector<std::shared_ptr<Dir>> dirs;
  if (ServesRoot()) dirs.push_back(root_dir_);
  for (auto& [name, dir] : dirs_) dirs.push_back(dir);
  std::set<std::string> still_told;
  for (const std::shared_ptr<Dir>& dir : dirs) {
    const int fd = dir->fd();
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
