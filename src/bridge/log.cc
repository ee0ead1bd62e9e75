#include "bridge/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bridge/request.h"
#include "platform/fd.h"

namespace cronella {
namespace bridge {
namespace {

std::string log_path;

}  // namespace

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

bool OpenLog(const std::string& path) {
  // Appended to: a line written as the file is rotated lands in the old file or the new one,
  // never over another.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640));
  if (!fd) return false;
  fflush(stderr);
  const bool ok = dup2(fd.get(), STDERR_FILENO) >= 0;
  const int err = errno;
  fd.reset();
  errno = err;
  if (ok) log_path = path;
  return ok;
}

bool ReopenLog() { return log_path.empty() || OpenLog(log_path); }

}  // namespace bridge
}  // namespace cronella
