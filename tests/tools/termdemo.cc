// termdemo: the terminal backend on its own, for the end-to-end test and for a look by eye.
// Draws a double-line box, coloured texts and the 16 colours, then shows every key as its DOS
// code ("KEY 315") on row 20 and every mouse event ("MOUSE row col buttons") on row 21.
// 's' hands the terminal to a child command (TERMDEMO_CHILD, else stty -a) and shows its
// status on row 22. 'q' ends it; so does a minute without input. 'x' calls exit(3) with the
// terminal still open, as a program that forgets Finish would; 't' throws an exception that
// nothing catches and 'v' faults, as a crash would.
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/video.h"

namespace {

using cronella::Attr;
using cronella::Video;

constexpr int kKeyRow = 20;
constexpr int kMouseRow = 21;
constexpr int kChildRow = 22;
constexpr double kIdleSeconds = 60;

void Box(Video& v, int top, int left, int bottom, int right, const std::string& title, uint8_t a) {
  v.Fill(top, left, bottom, right, ' ', a);
  v.PutChar(top, left, 201, a);
  v.PutChar(top, right, 187, a);
  v.PutChar(bottom, left, 200, a);
  v.PutChar(bottom, right, 188, a);
  v.Fill(top, left + 1, top, right - 1, 205, a);
  v.Fill(bottom, left + 1, bottom, right - 1, 205, a);
  v.Fill(top + 1, left, bottom - 1, left, 186, a);
  v.Fill(top + 1, right, bottom - 1, right, 186, a);
  std::string t = " " + title + " ";
  v.PutText(top, left + (right - left + 1 - static_cast<int>(t.size())) / 2, t, a);
}

void Draw(Video& v) {
  v.SetAttr(Attr(7, 0));
  v.Clear();
  Box(v, 2, 5, 15, 76, "Cronella terminal demo", Attr(15, 1));
  v.PutText(4, 8, "Grey on blue, as the frame", Attr(7, 1));
  v.PutText(5, 8, "Bright yellow on blue", Attr(14, 1));
  v.PutText(6, 8, "Bright white on red, blinking", Attr(15 + 16, 4));
  v.PutText(7, 8, "Black on cyan", Attr(0, 3));
  v.PutText(8, 8, "Glyphs: \xB0\xB1\xB2\xDB \x18\x19\x1A\x1B \xAE\xAF \x01\x02\x03 \xC4\xB3\xDA\xBF",
            Attr(10, 1));
  v.PutText(10, 8, "The 16 colours:", Attr(7, 1));
  for (int c = 0; c < 16; ++c) {
    v.PutText(11, 8 + c * 4, std::to_string(c), Attr(7, 1));
    v.PutText(12, 8 + c * 4, "\xDB\xDB\xDB", Attr(c, c == 1 ? 0 : 1));
  }
  v.PutText(14, 8, "Press keys, move or click the mouse; q quits.", Attr(7, 1));
  v.Fill(25, 1, 25, 80, ' ', Attr(0, 7));
  v.PutText(25, 2, "q Quit  \xB3  Idle for a minute ends the demo", Attr(0, 7));
}

void Line(Video& v, int row, const std::string& text) {
  v.Fill(row, 1, row, 80, ' ', Attr(7, 0));
  v.PutText(row, 1, text, Attr(7, 0));
}

}  // namespace

int main() {
  cronella::RealClock clock;
  Video video;
  std::unique_ptr<cronella::Console> console = cronella::OpenConsole(clock);
  Draw(video);
  console->Flush(video);
  double idle_until = clock.Monotonic() + kIdleSeconds;
  while (clock.Monotonic() < idle_until) {
    cronella::InputEvent ev;
    if (!console->Poll(&ev, 0.5)) continue;
    idle_until = clock.Monotonic() + kIdleSeconds;
    if (ev.kind == cronella::InputEvent::kKey) {
      if (ev.key == 'q') break;
      if (ev.key == 'x') std::exit(3);
      if (ev.key == 't') throw std::runtime_error("uncaught");
      if (ev.key == 'v') std::raise(SIGSEGV);
      if (ev.key == 's') {
        const char* child = std::getenv("TERMDEMO_CHILD");
        console->Suspend();
        int rc = std::system(child ? child : "stty -a");
        console->Resume();
        Line(video, kChildRow, "CHILD " + std::to_string(rc));
      }
      Line(video, kKeyRow, "KEY " + std::to_string(ev.key));
    } else if (ev.kind == cronella::InputEvent::kMouse) {
      Line(video, kMouseRow, "MOUSE " + std::to_string(ev.mouse.row) + " " +
                                 std::to_string(ev.mouse.col) + " " +
                                 std::to_string(ev.mouse.buttons));
    }
    console->Flush(video);
  }
  console->Finish(video);
  return 0;
}
