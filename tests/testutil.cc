/*
 * Builds the surroundings tests run in: a scratch directory serving as drive C, a context over it,
 * a time zone held for a scope, and child processes whose results come back as wait statuses or
 * through a pipe. TempDir and ScopedTimeZone undo their work in their destructors.
 */
#include "tests/testutil.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cronella {
namespace testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cronella-test-XXXXXX";
  // mkdtemp fills in the X's in place, hence the writable buffer and the name taken from it
  // afterwards.
  if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::string cmd = "rm -rf '" + path_ + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

void TempDir::MakeDir(const std::string& rel) const {
  std::string cmd = "mkdir -p '" + Host(rel) + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("mkdir failed");
}

void TempDir::Write(const std::string& rel, const std::string& data) const {
  std::ofstream f(Host(rel), std::ios::binary | std::ios::trunc);
  f << data;
  if (!f) throw std::runtime_error("write failed: " + rel);
}

// A file that cannot be opened reads as an empty string; Exists tells the two apart.
std::string TempDir::Read(const std::string& rel) const {
  std::ifstream f(Host(rel), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& rel) const {
  struct stat st {};
  return stat(Host(rel).c_str(), &st) == 0;
}

TestEnv::TestEnv(const std::string& date, const std::string& time, const std::string& cwd)
    : clock(date, time), console(clock, false) {
  std::string host_cwd = dir.path();
  for (char c : cwd) host_cwd += c == '\\' ? '/' : c;
  // "\PCB" makes the directory PCB; the root "\" has size 1 and needs none.
  if (cwd.size() > 1) dir.MakeDir(cwd.substr(1));
  std::string map = "C=" + dir.path();
  drives = std::make_unique<Drives>(map.c_str(), host_cwd);
  files = std::make_unique<TestFileSystem>(*drives);
  ctx = std::make_unique<Context>(*files, clock, video, console);
}

std::vector<int> InChildren(int count, const std::function<void(int)>& child) {
  std::vector<pid_t> kids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      child(i);
      // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
      // otherwise run or be flushed twice.
      _exit(0);
    }
    kids.push_back(pid);
  }
  std::vector<int> statuses;
  for (pid_t k : kids) {
    int status = -1;
    // A failed fork keeps its place as -1 but must not reach waitpid, where -1 means any child.
    if (k > 0) waitpid(k, &status, 0);
    statuses.push_back(status);
  }
  return statuses;
}

std::optional<std::string> ReportAs(uid_t uid, gid_t gid, const std::function<std::string()>& report) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(out[0]);
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
      _exit(2);
    const std::string text = report();
    _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // While the parent held the write end, the read loop would never see end of file. Reading before
  // waitpid also keeps a report larger than the pipe's buffer from blocking the child.
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (status != 0) return std::nullopt;
  return text;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  const char* tz = std::getenv("TZ");
  had_ = tz != nullptr;
  // Copied now, because setenv may invalidate the pointer from getenv.
  saved_ = tz ? tz : "";
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_)
    setenv("TZ", saved_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

int64_t InstantAt(int y, int mo, int d, int h, int mi, int offset_hours) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  // timegm reads the fields as UTC whatever TZ says. For 1970-01-01 02:30 at offset 2 it gives
  // 9000, less 7200 is 1800, which is 00:30 UTC.
  return static_cast<int64_t>(timegm(&tm)) - offset_hours * 3600;
}

}  // namespace testing
}  // namespace cronella
