// cronella-bridge: runs cronella and portcull for the DOS batch files of the nodes.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/log.h"
#include "bridge/service.h"

namespace {

const char kVersion[] = "cronella-bridge 1.0 (request format CRB 1)";

const char kUsage[] =
    "usage: cronella-bridge [options]\n"
    "Runs cronella and portcull for the CRONELLA.COM and PORTCULL.COM requests that the\n"
    "nodes' DOS batch files leave in the spool directory, one subdirectory per node.\n"
    "\n"
    "  --spool DIR        the spool directory (default $CRONELLA_SPOOL)\n"
    "  --cronella PATH    the cronella program (default: beside cronella-bridge)\n"
    "  --portcull PATH    the portcull program (default: beside cronella-bridge)\n"
    "  --jobs N           programs run at once (default 64)\n"
    "  --queue N          requests waiting beyond those before new ones are refused (4096)\n"
    "  --grace SECONDS    on stop, time the running programs get to finish (5)\n"
    "  --answer-ttl SECONDS  answers nobody collects are removed after this (600)\n"
    "  --nodes LIST       serve only these nodes' directories (N1, N2, ...), e.g. 1-4,9\n"
    "  --poll MS          also read the node directories every MS milliseconds (100 or more),\n"
    "                     for nodes on other hosts, whose writes inotify does not see\n"
    "  --log FILE         log to FILE (appended to) instead of standard error; opened again\n"
    "                     on SIGUSR1, after the file was rotated\n"
    "  --help, --version\n"
    "\n"
    "The programs run in the host directory that the DOS current directory maps to through\n"
    "CRONELLA_DRIVES, with this service's environment (CRONELLA, CRONELLA_DOSVER, ...).\n"
    "One log line per request goes to standard error.\n";

// The path of `name` in the directory of the running program: for /opt/x/cronella-bridge and
// "portcull" it is /opt/x/portcull. Without a readable /proc the bare name is returned, which main
// then looks for in the current directory.
std::string Beside(const char* name) {
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

// Reads a whole decimal number from `low` to `high`; otherwise `out` stays as it was. Empty text
// and trailing characters are refused, so "64k" fails at the "k". A number too large for strtol
// comes back as the largest long and fails the range check.
bool Number(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// A value as a message quotes it: a long one is cut short, not echoed whole.
std::string Shortened(const std::string& value) {
  // A value of 100 characters shows its first 64, then "... (100 characters)".
  return value.size() <= 64 ? value : value.substr(0, 64) + "... (" + std::to_string(value.size()) + " characters)";
}

// Returns the exit status for wrong usage, 2, so that main can return the call itself; failures of
// the log, the spool or a program give 1.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "cronella-bridge: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cronella;
  bridge::ServiceOptions opt;
  // Set before the options are read, so --spool overrides it.
  if (const char* spool = std::getenv("CRONELLA_SPOOL")) opt.spool = spool;
  opt.cronella = Beside("cronella");
  opt.portcull = Beside("portcull");
  std::string log;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts(kVersion);
      return 0;
    }
    // All options from here on take a value, so a last argument standing alone is refused whether
    // its name is known or not.
    if (i + 1 >= argc) return Usage("unknown option or missing value: " + Shortened(a));
    const char* v = argv[++i];
    int n = 0, queue = 0;
    // Name and value are tested together: a number out of range or a malformed node list falls
    // through to the last branch and is reported there with its option. An option given twice
    // keeps its last value.
    if (a == "--spool") opt.spool = v;
    else if (a == "--cronella") opt.cronella = v;
    else if (a == "--portcull") opt.portcull = v;
    else if (a == "--jobs" && Number(v, 1, 4096, &n)) opt.jobs = n;
    else if (a == "--queue" && Number(v, 0, 1000000, &queue)) opt.queue = static_cast<size_t>(queue);
    else if (a == "--grace" && Number(v, 0, 3600, &n)) opt.grace = n;
    else if (a == "--answer-ttl" && Number(v, 1, 86400 * 30, &n)) opt.answer_ttl = n;
    else if (a == "--poll" && Number(v, 100, 3600000, &n)) opt.poll_ms = n;
    else if (a == "--nodes" && (opt.nodes = bridge::ParseNodeList(v))) {}
    else if (a == "--log") log = v;
    else return Usage("bad option: " + a + " " + Shortened(v));
  }
  // Opened before the checks below, because it redirects standard error: their messages then land
  // in the log. Errors in the options themselves still go to the original standard error.
  if (!log.empty() && !bridge::OpenLog(log)) {
    std::fprintf(stderr, "cronella-bridge: log %s: %s\n", log.c_str(), std::strerror(errno));
    return 1;
  }
  if (opt.spool.empty()) return Usage("no spool directory (--spool or CRONELLA_SPOOL)");
  char real[PATH_MAX];
  if (!realpath(opt.spool.c_str(), real)) {
    std::fprintf(stderr, "cronella-bridge: spool %s: %s\n", opt.spool.c_str(), std::strerror(errno));
    return 1;
  }
  // Absolute and free of links, so the path does not depend on the current directory.
  opt.spool = real;
  // Checked once at the start, so that a wrong path stops the service here and does not surface
  // with the first request.
  for (const std::string* program : {&opt.cronella, &opt.portcull})
    if (access(program->c_str(), X_OK) != 0) {
      std::fprintf(stderr, "cronella-bridge: %s: %s\n", program->c_str(), std::strerror(errno));
      return 1;
    }
  // Test seam: a host without inotify, where only --poll serves.
  if (const char* off = std::getenv("CRONELLA_BRIDGE_NO_INOTIFY")) opt.inotify = !*off;
  signal(SIGPIPE, SIG_IGN);  // a log reader that went away must not end the service
  const char* map = std::getenv("CRONELLA_DRIVES");
  bridge::Service service(opt, Drives(map, "/"));
  return service.Run();
}
