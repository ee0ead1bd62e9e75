/*
 * Starts another program and waits for it, giving up the console meanwhile and taking it back
 * afterwards. CommandInterpreter and CommandWords can supply its argument list. RunChild returns
 * either an error number, when nothing was started, or an exit status.
 */
#include "platform/child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>

#include "platform/fd.h"

namespace cronella {

namespace {

// The "=" in the prefix keeps SHELL from matching a longer name. Unset and empty both give "", so
// CommandInterpreter passes over either.
std::string EnvironmentValue(const Context& ctx, const std::string& name) {
  const std::string prefix = name + "=";
  for (const std::string& e : ctx.environment)
    if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size());
  return "";
}

}  // namespace

std::string CommandInterpreter(const Context& ctx) {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::string value = EnvironmentValue(ctx, name);
    if (!value.empty()) return value;
  }
  return "/bin/sh";
}

// Quotes have no meaning here: "b c" in quotes still becomes two words. Runs of blanks give no
// empty words.
std::vector<std::string> CommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

ChildResult RunChild(Context& ctx, const std::vector<std::string>& argv) {
  ChildResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = ENOENT;
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // A pipe closed on exec tells the parent whether the exec itself failed.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  UniqueFd report_in(ends[0]), report_out(ends[1]);
  ctx.console.Suspend();
  struct sigaction ignore = {}, old_int = {}, old_quit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  const pid_t pid = fork();
  if (pid == 0) {
    report_in.reset();
    // Ignored signals stay ignored across exec, so the child must restore the defaults first.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execvp(args[0], args.data());
    const int e = errno;
    (void)!write(report_out.get(), &e, sizeof e);
    _exit(127);
  }
  // While the parent held this end open, the read below would never see end of file.
  report_out.reset();
  if (pid < 0) {
    result.error = errno;
  } else {
    int e = 0;
    ssize_t n;
    while ((n = read(report_in.get(), &e, sizeof e)) < 0 && errno == EINTR) {
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A whole number means exec failed; end of file means it succeeded and closed the pipe.
    if (n == static_cast<ssize_t>(sizeof e)) {
      result.error = e;
    } else {
      result.started = true;
      // Death by signal 9 gives 137.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  report_in.reset();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  ctx.console.Resume();
  return result;
}

}  // namespace cronella
