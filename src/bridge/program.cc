#include "bridge/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include "bridge/request.h"

extern char** environ;

namespace cronella {
namespace bridge {

Started StartProgram(const std::vector<std::string>& args, int dir) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  Started out;
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return out;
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
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    if (fchdir(dir) == 0) execve(argv[0], argv.data(), environ);
    const char msg[] = "cronella-bridge: the program could not be started\n";
    ssize_t ignored = write(1, msg, sizeof msg - 1);
    (void)ignored;
    _exit(kNotRun);
  }
  const int err = errno;
  close(pipefd[1]);
  if (pid < 0) {
    close(pipefd[0]);
    errno = err;
    return out;
  }
  setpgid(pid, pid);
  fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  out.pid = pid;
  out.out = pipefd[0];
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
