#include "bridge/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  int pipes[3][2];
  int made = 0;
  for (; made < 3; ++made)
    if (pipe2(pipes[made], O_CLOEXEC) != 0) break;
  auto close_all = [&] {
    for (int i = 0; i < made; ++i)
      for (int fd : pipes[i])
        if (fd >= 0) close(fd);
  };
  if (made < 3) {
    out.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    close_all();
    return out;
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
    dup2(pipes[0][1], 1);
    dup2(pipes[1][1], 2);
    Stage stage{kEnter, 0};
    if (fchdir(dir) == 0) {
      execve(argv[0], argv.data(), environ);
      stage.step = kRun;
    }
    stage.err = errno;
    ssize_t ignored = write(pipes[2][1], &stage, sizeof stage);
    (void)ignored;
    _exit(kNotRun);
  }
  const int err = errno;
  for (auto& p : pipes) {
    close(p[1]);
    p[1] = -1;
  }
  if (pid < 0) {
    out.failure = std::string("cannot start a process: ") + std::strerror(err);
    close_all();
    return out;
  }
  setpgid(pid, pid);
  Stage stage{};
  ssize_t n;
  do n = read(pipes[2][0], &stage, sizeof stage);
  while (n < 0 && errno == EINTR);
  close(pipes[2][0]);
  pipes[2][0] = -1;
  if (n == static_cast<ssize_t>(sizeof stage)) {
    waitpid(pid, nullptr, 0);
    out.failure = (stage.step == kEnter ? std::string("cannot enter the directory: ")
                                        : "cannot run " + args[0] + ": ") +
                  std::strerror(stage.err);
    close_all();
    return out;
  }
  for (int i = 0; i < 2; ++i) fcntl(pipes[i][0], F_SETFL, O_NONBLOCK);
  out.pid = pid;
  out.out = pipes[0][0];
  out.err = pipes[1][0];
  return out;
}

void DrainOutput(int* out, std::string* output, size_t keep) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(*out, buf, sizeof buf);
    if (n > 0) {
      output->append(buf, static_cast<size_t>(n));
      if (output->size() > keep) output->erase(0, output->size() - keep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) {
      close(*out);
      *out = -1;
    }
    return;
  }
}

}  // namespace bridge
}  // namespace cronella
