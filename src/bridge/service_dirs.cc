// The service's directories: the spool root and the node directories it serves, their claims,
// and what inotify tells of them.
#include "bridge/service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "bridge/log.h"

namespace cronella {
namespace bridge {
namespace {

constexpr uint32_t kNodeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;

// The claim file of the directory `name` in the spool root ("" the root itself).
std::string ClaimFile(const std::string& name) {
  return name.empty() ? ".claim" : "." + name + ".claim";
}

}  // namespace

bool Service::Serves(const std::string& name) const {
  return !opt_.nodes || opt_.nodes->count(NodeNumber(name));
}

void Service::OpenInotify() {
  if (!opt_.inotify) return;
  inotify_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify_.get() < 0) {
    Log(std::string("inotify is not available: ") + std::strerror(errno));
    return;
  }
  if (root_.get() < 0) return;
  // The root also tells when a node directory is removed or renamed away.
  root_wd_ = inotify_add_watch(inotify_.get(), ("/proc/self/fd/" + std::to_string(root_.get())).c_str(),
                               kNodeEvents | IN_DELETE | IN_MOVED_FROM);
  if (root_wd_ < 0) {
    inotify_.reset();
  }
}

void Service::Watch(const std::shared_ptr<Dir>& dir) {
  if (inotify_.get() < 0) return;
  // Through the descriptor: the watch lands on the very directory that was opened, whatever
  // its name has come to point to since.
  std::string path = "/proc/self/fd/" + std::to_string(dir->fd());
  int wd = inotify_add_watch(inotify_.get(), path.c_str(), kNodeEvents);
  if (wd < 0) {
    Unwatchable(dir->name + (opt_.poll_ms ? " (read by the poll only)" : ""), std::strerror(errno));
    return;
  }
  watches_[wd] = dir;
  dir->wd = wd;
}

void Service::Unwatchable(const std::string& name, const std::string& reason, const char* what) {
  // Once for each cause; the rest are counted and told with the sweep, and at the stop.
  Unwatched& u = unwatched_[{what, reason}];
  if (u.count++ == 0) {
    u.told = 1;
    Log(std::string(what) + " node directory " + Printable(name) + ": " + reason +
        "; more of this cause are counted");
  }
}

void Service::CountUnwatched() {
  for (auto& [cause, u] : unwatched_)
    if (u.count > u.told) {
      Log(cause.first + " " + std::to_string(u.count - u.told) + " more node directories: " +
          cause.second);
      u.told = u.count;
    }
}

Claim::Outcome Service::TakeClaim(const std::string& name, std::string* detail) {
  auto claim = std::make_unique<Claim>();
  const Claim::Outcome outcome = claim->Take(root_.get(), ClaimFile(name), detail);
  if (outcome == Claim::kTaken) claims_[name] = std::move(claim);
  return outcome;
}

void Service::Refused(const std::string& name, const std::string& why) {
  auto [told, fresh] = refused_.emplace(name, why);
  if (!fresh && told->second == why) return;  // asked again, and nothing new to tell
  told->second = why;
  Log(why);
}

bool Service::Claimed(const std::string& name) {
  // A directory made again under a name already claimed keeps the claim.
  if (claims_.count(name)) return true;
  std::string detail;
  const Claim::Outcome outcome = TakeClaim(name, &detail);
  const std::string node = name.empty() ? "- (the spool directory itself)" : Printable(name);
  if (outcome == Claim::kHeld) {
    Refused(name, "node " + node + " is already served by " + detail + ": not served by this one");
  } else if (outcome == Claim::kFailed) {
    // Never served without its claim: a second service would serve it too.
    const std::string why = "cannot claim node " + node + " (" + detail + "): not served";
    auto told = refused_.find(name);
    if (name.empty() || (told != refused_.end() && told->second != why)) {
      Refused(name, why);
    } else if (told == refused_.end()) {
      // A flood of them (no descriptors left) is told once for the cause.
      refused_[name] = why;
      Unwatchable(name, detail, "not serving (cannot claim)");
    }
  }
  return outcome == Claim::kTaken;
}

void Service::ClaimRoot() {
  if (Claimed("")) refused_.erase("");
}

std::shared_ptr<Service::Dir> Service::AddDir(const std::string& name) {
  if (dirs_.count(name)) return nullptr;
  std::optional<FileInfo> info = StatAt(root_.get(), name);
  if (!info) return nullptr;
  if (!S_ISDIR(info->type)) {
    NotANodeDirectory(name, *info);
    return nullptr;
  }
  auto dir = std::make_shared<Dir>();
  dir->name = name;
  dir->node = Printable(name);
  dir->handle.reset(openat(root_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (dir->fd() < 0 || fstat(dir->fd(), &st) != 0) {
    if (errno != ENOENT) Unwatchable(name, std::strerror(errno));
    return nullptr;
  }
  dir->ino = st.st_ino;
  if (!Claimed(name)) return nullptr;
  if (refused_.erase(name)) Log("node " + dir->node + " is served by this one from now on");
  dirs_[name] = dir;
  Watch(dir);
  return dir;
}

void Service::Unserve(const std::string& name, const std::string& why) {
  auto held = dirs_.find(name);
  if (held != dirs_.end()) {
    std::shared_ptr<Dir> dir = held->second;
    dirs_.erase(held);
    if (dir->wd >= 0 && watches_.erase(dir->wd)) inotify_rm_watch(inotify_.get(), dir->wd);
  }
  claims_.erase(name);
  // Requests still waiting are the new holder's to run; those running are answered here.
  for (auto it = queue_.begin(); it != queue_.end();) {
    if ((*it)->dir->name != name) {
      ++it;
      continue;
    }
    known_.erase(Key(*(*it)->dir, (*it)->name));
    it = queue_.erase(it);
  }
  Refused(name, why);
}

bool Service::KeepClaim(const std::string& name, bool renew) {
  auto held = claims_.find(name);
  if (held == claims_.end()) return false;
  std::string why;
  if (renew ? held->second->Renew(&why) : held->second->Holds(&why)) return true;
  // Its file was removed or replaced: the lock held is on a file nobody else sees, and
  // another service could take the node beside this one. Claimed anew, or let go.
  claims_.erase(held);
  const std::string node = name.empty() ? "- (the spool directory itself)" : Printable(name);
  std::string detail;
  const Claim::Outcome again = TakeClaim(name, &detail);
  if (again == Claim::kTaken) {
    Log("node " + node + ": " + why + "; claimed again");
    return true;
  }
  Unserve(name, "node " + node + ": " + why +
                    (again == Claim::kHeld ? ", and it is held by " : ", and it cannot be made again: ") +
                    detail + ": no longer served by this one");
  return false;
}

void Service::RenewClaims() {
  std::vector<std::string> names;
  for (auto& [name, claim] : claims_) names.push_back(name);
  for (const std::string& name : names) KeepClaim(name, true);
}

void Service::AskAgain() {
  if (refused_.empty()) return;
  std::vector<std::string> names;
  for (auto& [name, why] : refused_) names.push_back(name);
  for (const std::string& name : names) {
    if (name.empty()) {
      if (Claimed("")) {
        refused_.erase("");
        Log("node - (the spool directory itself) is served by this one from now on");
        Scan(root_dir_, FileClockNow(root_.get()));
      }
      continue;
    }
    std::optional<FileInfo> info = StatAt(root_.get(), name);
    if (!info || !S_ISDIR(info->type)) {
      refused_.erase(name);  // gone: a directory made again is asked for when it comes
      continue;
    }
    // Its requests left pending by the service before are taken up as at a start.
    if (std::shared_ptr<Dir> added = AddDir(name)) Scan(added, FileClockNow(root_.get()));
  }
}

void Service::Gone(std::shared_ptr<Dir> dir) {
  auto held = dirs_.find(dir->name);
  if (held == dirs_.end() || held->second != dir) return;
  dirs_.erase(held);
  if (dir->wd >= 0 && watches_.erase(dir->wd)) inotify_rm_watch(inotify_.get(), dir->wd);
  // Its claim goes too, unless a directory stands under the name again: a flood of node
  // directories made and removed leaves no claim files behind.
  std::optional<FileInfo> again = StatAt(root_.get(), dir->name);
  if (again && S_ISDIR(again->type)) return;
  if (claims_.erase(dir->name)) RemoveAt(root_.get(), ClaimFile(dir->name));
}

void Service::NotANodeDirectory(const std::string& name, const FileInfo& info) {
  Tell(*root_dir_, name, info, "is " + std::string(KindOf(info.type)) + ", not a node directory: not served");
}

void Service::ReadRoot(bool scan_added) {
  for (const std::string& name : Entries(root_.get())) {
    if (name[0] == '.') continue;
    std::optional<FileInfo> info = StatAt(root_.get(), name);
    if (!info) continue;
    if (S_ISDIR(info->type)) {
      auto held = dirs_.find(name);
      if (held != dirs_.end() && held->second->ino != info->ino) dirs_.erase(held);  // made anew
      if (Serves(name) && !dirs_.count(name) && !refused_.count(name)) {
        std::shared_ptr<Dir> added = AddDir(name);
        if (added && scan_added && !stopping_) Scan(added, -1);
      }
    } else if (!info->Regular()) {
      if (Serves(name))
        NotANodeDirectory(name, *info);
    }
  }
}

void Service::ReadSpool() {
  ReadRoot();
  if (ServesRoot()) Scan(root_dir_, -1);
  for (auto& [name, dir] : std::map<std::string, std::shared_ptr<Dir>>(dirs_)) {
    struct stat st {};
    if (fstat(dir->fd(), &st) == 0 && st.st_nlink == 0) Gone(dir);
    else Scan(dir, -1);
  }
}

void Service::ReadInotify() {
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(inotify_.get(), buf, sizeof buf);
    if (n <= 0) break;
    for (char* p = buf; p < buf + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + ev->len;
      if (stopping_) continue;
      if (ev->mask & IN_Q_OVERFLOW) {
        // Events were lost (thousands of requests at once): read every directory again.
        Log("event queue overflowed: reading the spool again");
        ReadSpool();
      } else if (ev->wd == root_wd_) {
        OnRootEvent(*ev);
      } else {
        OnNodeEvent(*ev);
      }
    }
  }
  StartJobs();
}

void Service::OnRootEvent(const inotify_event& ev) {
  if (ev.len == 0 || ev.name[0] == '.') return;
  const std::string name = ev.name;
  const bool removed = ev.mask & (IN_DELETE | IN_MOVED_FROM);
  if (removed) {
    if (!(ev.mask & IN_ISDIR)) return;
    refused_.erase(name);
    auto held = dirs_.find(name);
    if (held != dirs_.end()) Gone(held->second);
  } else if (ev.mask & IN_ISDIR) {
    if (!Serves(name) || dirs_.count(name)) return;
    refused_.erase(name);  // a new directory under that name: asked again
    if (std::shared_ptr<Dir> added = AddDir(name)) Scan(added, -1);
  } else if (ServesRoot() && (ev.mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) {
    Consider(root_dir_, name, -1);
  } else if (ev.mask & IN_CREATE) {
    std::optional<FileInfo> info = StatAt(root_.get(), name);
    if (info && !info->Regular() && Serves(name)) NotANodeDirectory(name, *info);
  }
}

void Service::OnNodeEvent(const inotify_event& ev) {
  auto w = watches_.find(ev.wd);
  if (w == watches_.end()) return;
  if (ev.mask & IN_IGNORED) {
    // The directory is gone: its requests went with it.
    std::shared_ptr<Dir> gone = w->second;
    watches_.erase(w);
    Gone(gone);
    return;
  }
  if (ev.len == 0) return;
  const std::string name = ev.name;
  if (ev.mask & IN_CREATE) {
    // A regular file is looked at once it is closed; anything else now, to be told.
    std::optional<FileInfo> info = StatAt(w->second->fd(), name);
    if (!info || info->Regular()) return;
  }
  Consider(w->second, name, -1);
}

}  // namespace bridge
}  // namespace cronella
