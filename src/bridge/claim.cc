#include "bridge/claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "bridge/spool.h"
#include "platform/files.h"

namespace cronella {
namespace bridge {
namespace {

std::string ClaimText() {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  return "cronella-bridge host=" + HostName() + " pid=" + std::to_string(getpid()) +
         " renewed=" + stamp + "\n";
}

// "host=H pid=P" of a claim's text.
bool Holder(const std::string& text, std::string* host, long* pid) {
  // In "cronella-bridge host=bbs2 pid=123" h is 15 and p is 25, so the host is the 4 characters
  // from 21 and the number starts at 30.
  size_t h = text.find(" host="), p = text.find(" pid=");
  if (h == std::string::npos || p == std::string::npos || p < h) return false;
  *host = text.substr(h + 6, p - h - 6);
  *pid = std::strtol(text.c_str() + p + 5, nullptr, 10);
  // No digits give 0. Zero and negative numbers are turned down because kill() would take them for
  // process groups.
  return *pid > 0;
}

}  // namespace

std::optional<std::set<int>> ParseNodeList(const std::string& text) {
  std::set<int> out;
  std::vector<std::pair<long, long>> ranges;
  size_t at = 0;
  auto number = [&](long* v) {
    size_t start = at;
    *v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && *v <= 65535)
      *v = *v * 10 + (text[at++] - '0');
    return at > start && *v >= 1 && *v <= 65535;
  };
  while (true) {
    long low, high;
    if (!number(&low)) return std::nullopt;
    high = low;
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!number(&high) || high < low) return std::nullopt;
    }
    ranges.emplace_back(low, high);
    if (at == text.size()) break;
    if (text[at++] != ',') return std::nullopt;
  }
  // Each node once, however often the ranges overlap (a long list of 1-65535 is no slower).
  std::sort(ranges.begin(), ranges.end());
  long next = 1;
  for (auto [low, high] : ranges) {
    for (long n = std::max(low, next); n <= high; ++n) out.insert(out.end(), static_cast<int>(n));
    next = std::max(next, high + 1);
  }
  return out;
}

int NodeNumber(const std::string& name) {
  // A letter and at most five digits, so v stays below 100000.
  if (name.size() < 2 || name.size() > 6 || (name[0] != 'N' && name[0] != 'n')) return 0;
  long v = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    v = v * 10 + (name[i] - '0');
  }
  return v >= 1 && v <= 65535 ? static_cast<int>(v) : 0;
}

// The file stays when the claim goes: removing it could let two services that start meanwhile
// lock two files.
Claim::~Claim() = default;

Claim::Outcome Claim::Take(int dir, const std::string& name, std::string* detail) {
  return TakeAt(dir, name, [dir] { return FileClockNow(dir); }, detail);
}

Claim::Outcome Claim::Take(int dir, const std::string& name, long long file_now, std::string* detail) {
  return TakeAt(dir, name, [file_now] { return file_now; }, detail);
}

namespace {

// Why a claim file could not be used, for the log.
std::string Problem(int err) {
  return err == ELOOP    ? "its claim file is a symbolic link"
         : err == EISDIR ? "its claim file is a directory"
                         : std::string("its claim file: ") + std::strerror(err);
}

}  // namespace

Claim::Outcome Claim::TakeAt(int dir, const std::string& name,
                             const std::function<long long()>& file_now, std::string* detail) {
  UniqueFd fd = CreateAt(dir, name, false);
  if (!fd) {
    *detail = Problem(errno);
    return kFailed;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *detail = std::string("its claim file is ") + KindOf(st.st_mode & S_IFMT);
    return kFailed;
  }
  const int err = no_locks_ ? ENOLCK : WriteLockOnce(fd.get());
  bool locked = err == 0;
  char buf[512];
  ssize_t n = pread(fd.get(), buf, sizeof buf - 1, 0);
  if (n < 0) {
    *detail = Problem(errno);
    return kFailed;
  }
  std::string text(buf, static_cast<size_t>(n));
  std::string host;
  long pid = 0;
  bool named = Holder(text, &host, &pid);
  auto held = [&] {
    // A claim is locked a moment before its holder writes its name into it.
    *detail = named ? "cronella-bridge pid " + std::to_string(pid) + " on host " + host
                    : "another cronella-bridge (its claim names no process yet)";
    return kHeld;
  };
  if (!locked && !NoLocksHere(err)) {
    if (err == EAGAIN || err == EACCES) return held();
    *detail = Problem(err);
    return kFailed;
  }
  if (named && !(host == HostName() && pid == getpid())) {
    // Locked or not: where locks stay local to a host (sshfs, bindfs) a lock taken here says
    // nothing of a service elsewhere. A claim renewed lately counts while its process may live.
    bool alive = host != HostName() || kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    if (alive && file_now() - st.st_mtime <= kClaimStale) return held();
  }
  fd_ = std::move(fd);
  dir_ = dir;
  name_ = name;
  Write();
  return kTaken;
}

void Claim::Write() {
  const std::string text = ClaimText();
  if (pwrite(fd_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
    if (ftruncate(fd_.get(), static_cast<off_t>(text.size())) != 0) return;
}

bool Claim::Holds(std::string* why) const {
  if (!fd_) return true;
  // A claim file removed or replaced leaves a lock on a file that nobody else sees: another
  // service would take the node beside this one.
  struct stat held {}, named {};
  if (fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || fstat(fd_.get(), &held) != 0) {
    *why = "its claim file was removed";
    return false;
  }
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    *why = "its claim file was replaced";
    return false;
  }
  char buf[512];
  ssize_t n = pread(fd_.get(), buf, sizeof buf - 1, 0);
  std::string host;
  long pid = 0;
  if (n > 0 && Holder(std::string(buf, static_cast<size_t>(n)), &host, &pid) &&
      !(host == HostName() && pid == getpid())) {
    *why = "its claim file names cronella-bridge pid " + std::to_string(pid) + " on host " + host;
    return false;
  }
  return true;
}

bool Claim::Renew(std::string* why) {
  if (!fd_) return true;
  if (!Holds(why)) return false;
  Write();
  return true;
}

void Claim::Release() {
  std::string why;
  if (fd_.valid() && Holds(&why) && ftruncate(fd_.get(), 0) != 0) return;
}

}  // namespace bridge
}  // namespace cronella
