#include "bridge/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "bridge/request.h"

extern char** environ;

namespace cronella {
namespace bridge {

namespace {

// What the child tells its parent when it cannot get as far as the program.
struct Stage {
  int step;  // kEnter or kRun
  int err;
};
constexpr int kEnter = 1, kRun = 2;

}  // namespace

Started StartProgram(const std::vector<std::string>& args, int dir) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  Started out;
  // The third pipe is closed by a successful exec: nothing read from it is success.
  UniqueFd pipes[3][2];
  for (auto& ends : pipes) {
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0) {
      out.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
      return out;
    }
    ends[0].reset(raw[0]);
    ends[1].reset(raw[1]);
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The child: its own process group (a stop ends it whole), the DOS side's directory, no
    // terminal, and the program itself with no shell between.
    setpgid(0, 0);
    // A service that dies takes its programs along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(kNotRun);
    // A stop signal sent to the service's process group before the line above took effect is
    // pending here, and was never meant for the program: ignoring discards it.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
      signal(s, SIG_IGN);
      signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(pipes[0][1].get(), 1);
    dup2(pipes[1][1].get(), 2);
    Stage stage{kEnter, 0};
    if (fchdir(dir) == 0) {
      execve(argv[0], argv.data(), environ);
      stage.step = kRun;
    }
    stage.err = errno;
    ssize_t ignored = write(pipes[2][1].get(), &stage, sizeof stage);
    (void)ignored;
    _exit(kNotRun);
  }
  const int err = errno;
  for (auto& ends : pipes) ends[1].reset();
  if (pid < 0) {
    out.failure = std::string("cannot start a process: ") + std::strerror(err);
    return out;
  }
  setpgid(pid, pid);
  Stage stage{};
  ssize_t n;
  do n = read(pipes[2][0].get(), &stage, sizeof stage);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof stage)) {
    waitpid(pid, nullptr, 0);
    out.failure = (stage.step == kEnter ? std::string("cannot enter the directory: ")
                                        : "cannot run " + args[0] + ": ") +
                  std::strerror(stage.err);
    return out;
  }
  for (int i = 0; i < 2; ++i) fcntl(pipes[i][0].get(), F_SETFL, O_NONBLOCK);
  out.pid = pid;
  out.out = std::move(pipes[0][0]);
  out.err = std::move(pipes[1][0]);
  return out;
}

void DrainOutput(UniqueFd* out, std::string* output, size_t keep) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(out->get(), buf, sizeof buf);
    if (n > 0) {
      output->append(buf, static_cast<size_t>(n));
      if (output->size() > keep) output->erase(0, output->size() - keep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) out->reset();
    return;
  }
}

}  // namespace bridge
}  // namespace cronella
