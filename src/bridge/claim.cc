/*
 * Reads node lists and node directory names, and lets one process at a time hold a lock file for a
 * directory. Both Take overloads end in TakeAt, which tries the lock, reads who the file names,
 * and then either reports that holder or keeps the descriptor in fd_. From then on the open
 * descriptor is the claim: Renew writes through it and the destructor closes it. Before a
 * successful Take, Renew does nothing.
 */
#include "bridge/claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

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
  size_t at = 0;
  auto number = [&](long* v) {
    size_t start = at;
    *v = 0;
    // Stops once the value passes 65535, so a long run of digits cannot overflow.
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
    for (long n = low; n <= high; ++n) out.insert(static_cast<int>(n));
    if (at == text.size()) return out;
    // A comma must be followed by another number: "1," fails on the next round, as an empty list
    // does on the first.
    if (text[at++] != ',') return std::nullopt;
  }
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

Claim::~Claim() {
  // The file stays: removing it could let two services that start meanwhile lock two files.
  if (fd_ >= 0) close(fd_);
}

Claim::Outcome Claim::Take(int dir, const std::string& name, std::string* holder) {
  return TakeAt(dir, name, [dir] { return FileClockNow(dir); }, holder);
}

Claim::Outcome Claim::Take(int dir, const std::string& name, long long file_now, std::string* holder) {
  return TakeAt(dir, name, [file_now] { return file_now; }, holder);
}

Claim::Outcome Claim::TakeAt(int dir, const std::string& name,
                             const std::function<long long()>& file_now, std::string* holder) {
  int fd = CreateAt(dir, name, false);
  if (fd < 0) return kFailed;
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  // An OFD lock belongs to this open file, not to the process. Zero start and length cover the
  // whole file, and l_pid must be 0.
  bool locked = !no_locks_ && fcntl(fd, F_OFD_SETLK, &lk) == 0;
  // Saved here because pread and later calls may change errno.
  const int err = no_locks_ ? ENOLCK : errno;
  char buf[512];
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  std::string host;
  long pid = 0;
  bool named = Holder(text, &host, &pid);
  auto taken = [&] {
    // A claim is locked a moment before its holder writes its name into it.
    *holder = named ? "cronella-bridge pid " + std::to_string(pid) + " on host " + host
                    : "another cronella-bridge (its claim names no process yet)";
    close(fd);
    return kHeld;
  };
  if (!locked && !NoLocksHere(err)) return taken();
  if (!locked && named && !(host == HostName() && pid == getpid())) {
    // No locks here: a claim renewed lately counts while its process may live.
    struct stat st {};
    bool fresh = fstat(fd, &st) == 0 && file_now() - st.st_mtime <= kClaimStale;
    // Signal 0 only asks whether the process exists; EPERM means it does, under another user. A
    // process on another host cannot be asked, so there the age alone decides.
    bool alive = host != HostName() || kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    if (fresh && alive) return taken();
  }
  // Kept open, since closing it would give up the lock.
  fd_ = fd;
  Renew();
  return kTaken;
}

void Claim::Renew() {
  if (fd_ < 0) return;
  const std::string text = ClaimText();
  // Written over the old text first and cut afterwards, so a reader does not find an emptied file
  // and a shorter text leaves no old tail. The write also moves the modification time that TakeAt
  // compares.
  if (pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
    if (ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return;
}

}  // namespace bridge
}  // namespace cronella
