/*
 * Draws the title and goodbye screens, status line, notices and menu clock into ctx.video. Texts
 * printed through PrintAt take the colours set last, so the order of Color and print calls
 * matters. Flush is called here only in ClockTick, TimedKeyWait and GoodbyeScreen; after the other
 * drawing functions the caller decides when to show the result. Notices open window 1 through
 * OpenHeadedWindow and then wait in TimedKeyWait. The clock hangs on ctx.idle, which MenuClock
 * sets and clears together with a flag in ToolkitState.
 */
#include "toolkit/screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/dattime.h"
#include "support/text.h"
#include "toolkit/state.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr double kTick = 1 / 18.2;

// The program's name in large letters, written with box-drawing glyphs here and turned into
// code page 437 when drawn.
const char* const kBigName[5] = {
    "╔════  ╔═══╗  ╔═══╗  ╔╗  ║  ╔════  ║      ║      ╔═══╗",
    "║      ║   ║  ║   ║  ║╚╗ ║  ║      ║      ║      ║   ║",
    "║      ╠═╦═╝  ║   ║  ║ ╚╗║  ╠═══   ║      ║      ╠═══╣",
    "║      ║ ╚═╗  ║   ║  ║  ╚╣  ║      ║      ║      ║   ║",
    "╚════  ║   ║  ╚═══╝  ║   ║  ╚════  ╚════  ╚════  ║   ║",
};

// A box glyph is three bytes in UTF-8 but one in code page 437, so columns can be counted only
// after this step. Bytes that start no glyph of the table are copied as they are.
std::string BoxGlyphsToCp437(const std::string& utf8) {
  static const struct {
    const char* glyph;
    char cp437;
  } kGlyphs[] = {
      {"╔", '\xC9'}, {"═", '\xCD'}, {"╗", '\xBB'}, {"║", '\xBA'}, {"╚", '\xC8'},
      {"╝", '\xBC'}, {"╠", '\xCC'}, {"╣", '\xB9'}, {"╦", '\xCB'}, {"╩", '\xCA'},
  };
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    bool found = false;
    for (const auto& g : kGlyphs) {
      const size_t n = std::strlen(g.glyph);
      if (utf8.compare(i, n, g.glyph) == 0) {
        out += g.cp437;
        i += n;
        found = true;
        break;
      }
    }
    if (!found) out += utf8[i++];
  }
  return out;
}

void PrintAt(Context& ctx, int row, int col, const std::string& text) {
  ctx.video.Locate(row, col);
  ctx.video.Print(text);
}

// Available host memory in KBytes (MemAvailable), 0 when it cannot be read.
long AvailableKBytes() {
  std::ifstream f("/proc/meminfo");
  std::string name;
  long value = 0;
  // Takes name and number and drops the rest of the line, such as kB. A line without a number
  // fails the read and ends the loop with 0.
  while (f >> name >> value) {
    if (name == "MemAvailable:") return value;
    f.ignore(256, '\n');
  }
  return 0;
}

void ClockTick(Context& ctx) {
  ToolkitState& tk = Toolkit(ctx);
  if (!tk.clock_on) return;
  const std::string text = MenuClockText(ctx.clock.TimeText());
  const uint8_t attr = Attr(14, 1);
  // Text and colour are both compared, so the clock is also put back when something was drawn over
  // it, and an unchanged clock costs no flush.
  bool same = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const Cell& c = ctx.video.At(1, 70 + static_cast<int>(i));
    if (c.ch != static_cast<uint8_t>(text[i]) || c.attr != attr) same = false;
  }
  if (same) return;
  ctx.video.PutText(1, 70, text, attr);
  ctx.console.Flush(ctx.video);
}

}  // namespace

std::string Center(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
  } else {
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  // An odd blank goes to the right: for ABC, d is 77, with 38 blanks before and 39 after.
  const int d = 80 - static_cast<int>(text.size());
  if (d <= 0) return text;
  return std::string(d / 2, ' ') + text + std::string(d - d / 2, ' ');
}

std::string Centered(const std::string& text) {
  std::string copy = text;
  return Center(copy);
}

// Writes the full 80 columns, so a short text wipes out a longer one and an empty text blanks the
// row.
void StatusLine(Context& ctx, const std::string& text, int row) {
  ctx.video.Locate(row, 1);
  ctx.video.Print(Centered(text));
}

void StatusMessage(Context& ctx, const std::string& text) {
  ctx.video.Color(15, 1);
  StatusLine(ctx, text);
}

void Click(Context& ctx) {
  if (ctx.options.sound_flag != '1') return;
  int hz = ctx.options.tone_frequency;
  if (hz < 37 || hz > 32767) hz = 800;  // the speaker cannot sound it
  Tone(ctx, hz, 0.5, false);
}

// Without a terminal the prompt is flushed once and blanked again with no wait. Otherwise five
// counts of three waits of six ticks make 90 ticks, about 4.9 s.
void TimedKeyWait(Context& ctx) {
  StatusLine(ctx, "Press a key to continue");
  if (!ctx.console.Interactive()) {
    ctx.console.Flush(ctx.video);
    StatusLine(ctx, "");
    return;
  }
  const MouseState start = ctx.console.Mouse();
  bool done = false;
  for (int count = 1; count <= 5 && !done; ++count) {
    PrintAt(ctx, 25, 1, std::to_string(count));
    ctx.console.Flush(ctx.video);
    InputEvent ev;
    // Picks up a key that is already there without waiting; the key is used up.
    if (ctx.console.Poll(&ev, 0) && ev.kind == InputEvent::kKey) break;
    for (int wait = 0; wait < 3 && !done; ++wait) {
      // A fixed end time: a mouse report can make the poll return early, and the loop then waits
      // for what is left.
      const double end = ctx.clock.Monotonic() + 6 * kTick;
      for (double left; !done && (left = end - ctx.clock.Monotonic()) > 0;) {
        if (PollInput(ctx, &ev, left < 0.5 ? left : 0.5)) done = ev.kind == InputEvent::kKey;
      }
      const MouseState now = ctx.console.Mouse();
      // Compared with the position at the start, so a button press alone does not count. A move is
      // noticed once the six ticks are over.
      if (now.row != start.row || now.col != start.col) done = true;
    }
  }
  StatusLine(ctx, "");
}

void ScreenStartup(Context& ctx) {
  Video& v = ctx.video;
  v.PrintArea(1, 25);
  v.ShowCursor(false);
  v.Color(7, 0);
  v.Clear();
  TitleScreen(ctx);
  v.Color(15, 1);
  PrintAt(ctx, 1, 1, std::string(80, ' '));
  PrintAt(ctx, 1, 12, "Cronella v3.1");
  DateLine(ctx);
}

void DateLine(Context& ctx) {
  Video& v = ctx.video;
  v.Locate(1, 45);
  v.ShowCursor(false);
  v.Color(14, 1);
  try {
    // Expects MM-DD-YYYY: from 03-15-1994 the day is taken at offset 3 and the year at 6. A text
    // too short for these offsets makes substr throw, which is caught below.
    const std::string date = ctx.clock.DateText();
    v.Print(MonthName(date) + " ");
    v.Print(date.substr(3, 2) + ", ");
    v.Print(date.substr(6, 4));
  } catch (const Failure&) {
    // The line is left as far as it got.
  } catch (const DateBefore1583&) {
  } catch (const std::exception&) {
  }
}

void TitleScreen(Context& ctx) {
  Video& v = ctx.video;
  v.Color(1, 0);
  // Backdrop first, then the box over it: 58 columns, 12 to 69, with 56 between the side walls.
  v.Fill(1, 1, 25, 80, ' ', v.attr());
  v.Locate(1, 1);
  v.Fill(2, 1, 24, 80, 176, v.attr());
  v.Color(7, 4);
  const std::string full(1, '\xDB');
  const std::string inner(56, ' ');
  PrintAt(ctx, 5, 12, full + std::string(56, '\xDF') + full);
  for (int i = 0; i < 5; ++i)
    PrintAt(ctx, 6 + i, 12, full + " " + Fixed(BoxGlyphsToCp437(kBigName[i]), 55) + full);
  PrintAt(ctx, 11, 12, full + "  The ultimate event manager for PCBoard.   Version 3.1 " + full);
  for (int row = 12; row <= 15; ++row) PrintAt(ctx, row, 12, full + inner + full);
  PrintAt(ctx, 16, 12, full + std::string(56, '\xDC') + full);
  v.Color(15, 1);
  PrintAt(ctx, 25, 1, std::string(80, ' '));
  if (ctx.options.memory_display_flag == '1') MemoryBox(ctx);
}

void MemoryBox(Context& ctx) {
  Video& v = ctx.video;
  v.Color(14, 1);
  // 5 + 18 + 5 columns between the corners match the 28 of the lines below, so the frame runs from
  // column 50 to 79.
  const std::string h5(5, '\xC4');
  PrintAt(ctx, 20, 50, "\xDA" + h5 + " Available Memory " + h5 + "\xBF");
  for (int row = 21; row <= 22; ++row) PrintAt(ctx, row, 50, "\xB3" + std::string(28, ' ') + "\xB3");
  PrintAt(ctx, 23, 50, "\xC0" + std::string(28, '\xC4') + "\xD9");
  PrintAt(ctx, 21, 60, "EMS NONE");
  PrintAt(ctx, 22, 57, "Conventional " + MemoryFigure(AvailableKBytes()));
}

std::string MemoryFigure(long long kbytes) {
  // The field runs from column 70 to 77, a blank short of the frame: a figure that needs more
  // than seven digits goes up a unit at a time.
  static const char kUnits[] = {'K', 'M', 'G', 'T'};
  long long n = kbytes < 0 ? 0 : kbytes;
  size_t unit = 0;
  // Whole-number division: 23891408 K becomes 23331 M. The second test stops at T, where the cap
  // below takes over.
  while (n > 9999999 && unit + 1 < sizeof kUnits) {
    n /= 1024;
    ++unit;
  }
  return std::to_string(std::min(n, 9999999LL)) + kUnits[unit];
}

void GoodbyeScreen(Context& ctx) {
  Video& v = ctx.video;
  // The clock goes first, because its idle hook writes to row 1, which is redrawn here.
  MenuClock(ctx, false);
  // The windows are dropped without giving back what they covered, as the whole screen is cleared
  // next.
  Toolkit(ctx).windows.clear();
  Toolkit(ctx).current = 0;
  v.PrintArea(1, 25);
  v.Color(7, 0);
  v.Clear();
  v.ShowCursor(false);
  v.Fill(1, 1, 1, 80, ' ', Attr(15, 1));
  v.Color(15, 1);
  PrintAt(ctx, 1, 10, "Good BYE from Cronella v3.1        ");
  v.Color(11, 1);
  v.Print("Stay tuned for more in v4.0!");
  v.Fill(2, 1, 25, 80, ' ', Attr(7, 0));
  v.Color(7, 0);
  v.Locate(2, 1);
  // Must come before the throw, after which nothing here could show the screen.
  ctx.console.Flush(v);
  throw ProgramEnd{0};
}

std::string MenuClockText(const std::string& time) {
  const int hours = (time.size() >= 2) ? std::atoi(time.substr(0, 2).c_str()) : 0;
  const std::string minutes = time.size() >= 5 ? time.substr(3, 2) : "00";
  // Hour 0 becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm. An empty time text gives 12:00am.
  int h = hours % 12;
  if (h == 0) h = 12;
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%.2s%s", h, minutes.c_str(), hours % 24 < 12 ? "am" : "pm");
  return text;
}

void MenuClock(Context& ctx, bool on) {
  ToolkitState& tk = Toolkit(ctx);
  tk.clock_on = on;
  if (on) {
    // The hook keeps the address of ctx, so it serves that one object. Setting it replaces
    // whatever idle hook was there, and switching the clock off removes it.
    Context* c = &ctx;
    ctx.idle = [c] { ClockTick(*c); };
    ClockTick(ctx);
  } else {
    ctx.idle = nullptr;
  }
}

namespace {

// Window 1 with a heading centred on its top frame line in 4 on 7; text in 0 on 7 after.
void OpenHeadedWindow(Context& ctx, const WindowSpec& spec, const std::string& heading) {
  OpenWindow(ctx, 1, spec);
  WindowColor(ctx, 4, 7);
  WindowLocate(ctx, 0, 1);
  WindowPrint(ctx, heading, PrintMode::kCentered);
  WindowColor(ctx, 0, 7);
}

}  // namespace

void MessageNotice(Context& ctx, const WindowSpec& spec, const char* const (&lines)[3],
                   int separator_row) {
  OpenHeadedWindow(ctx, spec, " MESSAGE ");
  for (int i = 0; i < 3; ++i) {
    WindowLocate(ctx, 2 + i, 1);
    WindowPrint(ctx, lines[i], PrintMode::kCentered);
  }
  WindowSeparator(ctx, separator_row);
  WindowLocate(ctx, separator_row + 1, 13);
  WindowPrint(ctx, "See Cronella.doc For More Information.");
  TimedKeyWait(ctx);
  CloseWindow(ctx, 1);
}

void NoNodeNotice(Context& ctx) {
  const char* const lines[] = {"NEW Instalation Detected!",
                               "A new instalation has been detected.  Please Configure",
                               "Cronella BEFORE you select this option.  "};
  MessageNotice(ctx, WindowSpec::At(9, 10, 16, 70), lines, 7);
}

void CommandSyntaxWindow(Context& ctx) {
  OpenHeadedWindow(ctx, WindowSpec::At(4, 10, 22, 70), " Cronella v3.1  Syntax Information ");
  static const struct {
    int row, col;
    const char* text;
  } kLines[] = {
      {2, 3, "1)  Cronella /N#"},
      {3, 18, "^ Node Number To Update"},
      {4, 3, "2)  Cronella /R"},
      {5, 17, "^ Updates ALL Nodes"},
      {6, 3, "3)  Cronella /UNWAITDOWN:Node:MaxSeconds"},
      {7, 17, "UserNet Wait For Node To Drop To Event"},
      {8, 3, "4)  Cronella /UNWAITUP:Node:MaxSeconds"},
      {9, 17, "UserNet Wait For Node To ReLoad PCBoard"},
      {10, 3, "5)  Cronella /WAITDOWN:Node:MaxSeconds"},
      {11, 17, "Wait For Node To Drop To Event"},
      {12, 3, "6)  Cronella /WAITUP:Node:MaxSeconds"},
      {13, 17, "Wait For Node To ReLoad PCBoard"},
      {14, 3, "7)  Cronella /START:Node"},
      {15, 17, "Stamp Start Of Event Time To Node Caller Log"},
      {16, 3, "8)  Cronella /END:Node"},
      {17, 17, "Stamp End Of Event Time To Node Caller Log"},
  };
  for (const auto& line : kLines) {
    WindowLocate(ctx, line.row, line.col);
    WindowPrint(ctx, line.text);
  }
  WindowSeparator(ctx, 18);
  WindowLocate(ctx, 19, 13);
  WindowPrint(ctx, "See Cronella.doc For More Information.");
  TimedKeyWait(ctx);
  // Left open: the caller ends the program, and the syntax is what should stay readable.
}

}  // namespace cronella
