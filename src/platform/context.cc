/*
 * Reads the DOS version text and routes pauses, key reads, tones and error lines through the
 * context's console. Both pauses share Wait, which flushes the screen and takes events through
 * PollInput, so the idle callback keeps running. ReadKeyNoWait polls the console directly and runs
 * no idle work.
 */
#include "platform/context.h"

#include <cstdio>
#include <cstring>

namespace cronella {

DosInfo DosInfo::FromText(const char* text) {
  DosInfo d;
  if (!text || !*text) return d;
  // Tested before the number scan, which would read "4DOS" as version 4.
  if (strcasecmp(text, "4DOS") == 0) {
    d.four_dos = true;
    d.major = 0;
    d.minor = 0;
    return d;
  }
  int major = 0, minor = 0;
  int n = std::sscanf(text, "%d.%d", &major, &minor);
  // "4" gives 4.0 and "0.9" gives 1.9; "-1" or "abc" leaves the default 5.0.
  if (n >= 1 && major >= 0 && major < 100 && minor >= 0 && minor < 100) {
    d.major = major == 0 ? 1 : major;  // a major version 0 counts as 1
    d.minor = n == 2 ? minor : 0;
  }
  return d;
}

namespace {

int Wait(Context& ctx, double seconds, bool mouse_ends) {
  ctx.console.Flush(ctx.video);
  // The deadline is fixed once, so passing events do not lengthen the wait.
  const double end = ctx.clock.Monotonic() + seconds;
  const MouseState start = ctx.console.Mouse();
  for (;;) {
    double left = end - ctx.clock.Monotonic();
    if (left <= 0) return 0;
    InputEvent ev;
    if (PollInput(ctx, &ev, left < 0.5 ? left : 0.5)) {
      if (ev.kind == InputEvent::kKey) return ev.key;
      // Only a changed cell counts as movement; a click in place does not end the wait.
      if (mouse_ends && ev.kind == InputEvent::kMouse &&
          (ev.mouse.row != start.row || ev.mouse.col != start.col))
        return 0;
    }
  }
}

}  // namespace

int PauseLogic(Context& ctx, double seconds, bool mouse_ends) {
  return Wait(ctx, seconds, mouse_ends);
}

int PauseForReader(Context& ctx, double seconds, bool mouse_ends) {
  if (!ctx.console.Interactive()) {
    ctx.console.Flush(ctx.video);
    return 0;
  }
  return Wait(ctx, seconds, mouse_ends);
}

void ReportOnStderr(Context& ctx, const std::string& line) {
  if (ctx.console.Interactive()) ctx.stderr_after_screen.push_back(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

bool PollInput(Context& ctx, InputEvent* event, double timeout) {
  const bool got = ctx.console.Poll(event, timeout);
  if (ctx.idle) ctx.idle();
  return got;
}

int ReadKeyNoWait(Context& ctx) {
  ctx.console.Flush(ctx.video);
  InputEvent ev;
  while (ctx.console.Poll(&ev, 0)) {
    if (ev.kind == InputEvent::kKey) return ev.key;
  }
  return 0;
}

void Tone(Context& ctx, int hz, double ticks, bool always) { ctx.console.Tone(hz, ticks, always); }

}  // namespace cronella
