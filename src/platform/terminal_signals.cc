#include "platform/terminal_signals.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace cronella {

namespace {

// What a signal handler writes and sets.
volatile sig_atomic_t g_restore_pending = 0;
char g_restore_text[512];
size_t g_restore_size = 0;
struct termios g_saved_modes;
bool g_have_saved_modes = false;
// Signals that end a run: the terminal is restored before their own action ends it. The
// crash signals are among them, so that even a fault leaves a usable terminal.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                               SIGSEGV, SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr size_t kEndSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];
struct sigaction g_previous[kEndSignalCount];

void OnEndSignal(int sig) {
  if (g_restore_pending) {
    g_restore_pending = 0;
    WriteAll(g_restore_text, g_restore_size);
    if (g_have_saved_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  }
  // The signal's own action then ends the program, with the status the caller expects.
  signal(sig, SIG_DFL);
  raise(sig);
}

void (*g_restore)() = nullptr;

void AtExit() {
  if (g_restore) g_restore();
}

std::terminate_handler g_previous_terminate = nullptr;
void AtTerminate() {
  AtExit();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

void WriteAll(const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void SaveTerminalModesAndSignals() {
  g_have_saved_modes = tcgetattr(STDIN_FILENO, &g_saved_modes) == 0;
  // The program's own actions, before curses puts its handlers in.
  for (size_t i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i], nullptr, &g_previous[i]);
}

void PrepareSignalRestore(const std::string& text) {
  g_restore_size = std::min(text.size(), sizeof g_restore_text);
  std::memcpy(g_restore_text, text.data(), g_restore_size);
  CatchEndSignals();
}

void CatchEndSignals() {
  g_restore_pending = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
  // A signal the program was started to ignore (nohup) stays ignored.
  for (size_t i = 0; i < kEndSignalCount; ++i)
    if (g_previous[i].sa_handler != SIG_IGN) sigaction(kEndSignals[i], &action, nullptr);
}

void PutBackEndSignals() {
  g_restore_pending = 0;
  for (size_t i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i], &g_previous[i], nullptr);
}

void RestoreAtExit(void (*restore)()) {
  g_restore = restore;
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  std::atexit(AtExit);
  g_previous_terminate = std::set_terminate(AtTerminate);
}

}  // namespace cronella
