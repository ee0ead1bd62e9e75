// The terminal backend on a pseudo-terminal: chosen only when both standard input and output
// are terminals; keys and mouse reports arrive as DOS codes; Finish gives the terminal its
// modes back and leaves the last screen's text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/video.h"

namespace cronella {
namespace {

// Puts a pseudo-terminal (or /dev/null) in place of standard input and output for its scope.
// Test assertions wait until it is gone: while it lasts, gtest's own output would go there.
class StdioSwap {
 public:
  StdioSwap(bool in_tty, bool out_tty) {
    std::fflush(stdout);
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    struct winsize size = {25, 80, 0, 0};
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    null_ = open("/dev/null", O_RDWR);
    if (!ok_) return;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    dup2(in_tty ? slave_ : null_, STDIN_FILENO);
    dup2(out_tty ? slave_ : null_, STDOUT_FILENO);
  }
  ~StdioSwap() {
    std::fflush(stdout);
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    for (int fd : {saved_in_, saved_out_, master_, slave_, null_})
      if (fd >= 0) close(fd);
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  /// What the program has written to the terminal so far.
  std::string Drain() {
    std::fflush(stdout);
    std::string out;
    char buf[4096];
    for (;;) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) break;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

 private:
  int saved_in_ = -1, saved_out_ = -1, master_ = -1, slave_ = -1, null_ = -1;
  bool ok_ = false;
};

// A shell's banner (bright white on black) written as rows while the console is suspended:
// what the terminal got for it.
std::string WriteBannerRows(Console& console, StdioSwap& swap) {
  Video v;
  v.Fill(1, 1, 25, 80, ' ', Attr(15, 0));
  v.PutText(2, 3, "Banner", Attr(15, 0));
  console.Suspend();
  swap.Drain();
  console.WriteRows(v, 1, 2, true);
  std::string out = swap.Drain();
  console.Resume();
  return out;
}

// Also a terminal that cannot move its cursor (TERM=dumb) is none: it would show nothing.
// When a terminal is there, the reason names TERM.
TEST(TerminalConsole, OnlyWhenInputAndOutputAreTerminals) {
  const struct {
    bool in, out;
    const char* term;  // nullptr: unset
    bool opens;
    const char* why;
  } kCases[] = {
      {false, false, "xterm-256color", false, ""},
      {true, false, "xterm-256color", false, ""},
      {false, true, "dumb", false, ""},
      {true, true, "dumb", false, "TERM=dumb names a terminal that cannot move its cursor"},
      {true, true, "no-such-terminal", false,
       "TERM=no-such-terminal names no terminal description known here"},
      {true, true, "", false, "TERM is not set, so the terminal cannot be used"},
      {true, true, nullptr, false, "TERM is not set, so the terminal cannot be used"},
      {true, true, "vt100", true, ""},
  };
  for (const auto& c : kCases) {
    if (c.term)
      setenv("TERM", c.term, 1);
    else
      unsetenv("TERM");
    bool opened;
    std::string why = "(not set)";
    {
      StdioSwap swap(c.in, c.out);
      ASSERT_TRUE(swap.ok());
      std::unique_ptr<Console> console = OpenTerminalConsole(&why);
      opened = console != nullptr;
      if (console) console->Finish(Video());
    }
    const std::string shown = "stdin tty " + std::to_string(c.in) + ", stdout tty " +
                              std::to_string(c.out) + ", TERM " + (c.term ? c.term : "unset");
    EXPECT_EQ(opened, c.opens) << shown;
    if (!c.opens) {
      EXPECT_EQ(why, c.why) << shown;
    }
  }
}

TEST(TerminalConsole, KeysMouseAndFinishOnAPseudoTerminal) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  const struct {
    const char* typed;
    int key;
  } kKeys[] = {
      {"\033OP", kKeyF1},     {"\033[21~", kKeyF10}, {"\033", kKeyEscape},  {"\t", kKeyTab},
      {"\033[Z", kKeyShiftTab}, {"\r", kKeyEnter},  {"\x7f", kKeyBackspace}, {"\033OA", kKeyUp},
      {"\033OH", kKeyHome},   {"\033[1~", kKeyHome}, {"\033[4~", kKeyEnd},  {"\033[6~", kKeyPgDn},
      {"\033[3~", kKeyDel},   {"x", 'x'},            {"\xc3\xa9", 130},      {"\xe2\x95\x90", 205},
  };
  std::vector<int> got;
  std::vector<MouseState> mice;
  bool opened = false, interactive = false, idle_poll_empty = false;
  bool raw_while_open = false, cooked_after = false;
  std::string drawn, after;
  {
    StdioSwap swap(true, true);
    ASSERT_TRUE(swap.ok());
    std::unique_ptr<Console> console = OpenTerminalConsole();
    opened = console != nullptr;
    if (opened) {
      interactive = console->Interactive();
      struct termios modes;
      tcgetattr(swap.slave(), &modes);
      raw_while_open = !(modes.c_lflag & (ECHO | ICANON));
      Video video;
      video.PutText(3, 5, "\xC9\xCD\xBB Hello", Attr(14, 1));
      console->Flush(video);
      drawn = swap.Drain();
      InputEvent ev;
      idle_poll_empty = !console->Poll(&ev, 0);
      for (const auto& k : kKeys) {
        swap.Type(k.typed);
        got.push_back(console->Poll(&ev, 2.0) && ev.kind == InputEvent::kKey ? ev.key : -1);
      }
      // Press, drag, release, move: SGR reports as xterm sends them.
      for (const char* report :
           {"\033[<0;11;25M", "\033[<32;40;10M", "\033[<0;40;10m", "\033[<35;12;3M"}) {
        swap.Type(report);
        bool mouse = console->Poll(&ev, 2.0) && ev.kind == InputEvent::kMouse;
        mice.push_back(mouse ? ev.mouse : MouseState{-1, -1, -1});
      }
      swap.Drain();
      console->Finish(video);
      after = swap.Drain();
      tcgetattr(swap.slave(), &modes);
      cooked_after = (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
    }
  }
  ASSERT_TRUE(opened);
  EXPECT_TRUE(interactive);
  EXPECT_TRUE(raw_while_open);
  EXPECT_NE(drawn.find("╔═╗ Hello"), std::string::npos);
  EXPECT_TRUE(idle_poll_empty);
  ASSERT_EQ(got.size(), std::size(kKeys));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], kKeys[i].key) << "typed #" << i;
  const MouseState kMice[] = {{25, 11, 1}, {10, 40, 1}, {10, 40, 0}, {3, 12, 0}};
  ASSERT_EQ(mice.size(), std::size(kMice));
  for (size_t i = 0; i < mice.size(); ++i) {
    EXPECT_EQ(mice[i].row, kMice[i].row) << "report #" << i;
    EXPECT_EQ(mice[i].col, kMice[i].col) << "report #" << i;
    EXPECT_EQ(mice[i].buttons, kMice[i].buttons) << "report #" << i;
  }
  EXPECT_TRUE(cooked_after);
  EXPECT_NE(after.find("\033[?1003l"), std::string::npos) << "movement reports left on";
  // The last screen stays in its colours (yellow on blue), the terminal's own colours after
  // it; its own modes again turn each line end into CR LF.
  const std::string tail = "\033[93m\033[44m╔═╗ Hello\033(B\033[m\r\n";
  ASSERT_GE(after.size(), tail.size());
  EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
  EXPECT_NE(after.find("\033[37m\033[40m    \033(B\033[m\033[93m"), std::string::npos)
      << "the blanks before it in grey on black";
}

// Escape is the Exit short-cut, so it must never be taken from Alt+letter or from an arrow key
// whose bytes a slow link delivered apart; a lone Escape comes after a short delay. The mouse:
// a drag with the button held is no new press, and reports outside 80 x 25 are dropped.
TEST(TerminalConsole, EscapeAltSplitSequencesAndMouseEdges) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  struct Typed {
    std::vector<std::string> pieces;  // typed 300 ms apart
    int key;                          // the key expected, 0 for a mouse event
  };
  const Typed kTyped[] = {
      {{"\033d"}, kExtended + 32},          {{"\033D"}, kExtended + 32},
      {{"\033a"}, kExtended + 30},          {{"\033h"}, kExtended + 35},
      {{"\033"}, kKeyEscape},               {{"\033", "[B"}, kKeyDown},
      {{"\033", "[6~"}, kKeyPgDn},          {{"\033", "O", "P"}, kKeyF1},
      {{"\033[", "A"}, kKeyUp},             {{"\033", "[<0;7;9M"}, 0},
  };
  std::vector<int> keys;
  std::vector<double> escape_seconds;
  std::vector<std::pair<MouseState, int>> mice;
  bool out_of_range_dropped = false, opened = false;
  {
    StdioSwap swap(true, true);
    ASSERT_TRUE(swap.ok());
    std::unique_ptr<Console> console = OpenTerminalConsole();
    opened = console != nullptr;
    if (opened) {
      InputEvent ev;
      for (const Typed& t : kTyped) {
        for (size_t i = 0; i < t.pieces.size(); ++i) {
          if (i) usleep(300 * 1000);
          swap.Type(t.pieces[i]);
        }
        const auto start = std::chrono::steady_clock::now();
        const bool got = console->Poll(&ev, 3.0);
        if (t.key == kKeyEscape)
          escape_seconds.push_back(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        keys.push_back(!got ? -1 : ev.kind == InputEvent::kKey ? ev.key : 0);
        if (got && ev.kind == InputEvent::kMouse) mice.push_back({ev.mouse, ev.pressed});
        InputEvent extra;
        if (console->Poll(&extra, 0.2)) keys.push_back(-2);  // nothing may follow
      }
      swap.Type("\033[<0;7;9m");  // release the button pressed above
      console->Poll(&ev, 2.0);
      for (const char* report : {"\033[<0;20;5M", "\033[<32;21;5M", "\033[<0;21;5m"}) {
        swap.Type(report);
        if (console->Poll(&ev, 2.0) && ev.kind == InputEvent::kMouse)
          mice.push_back({ev.mouse, ev.pressed});
      }
      swap.Type("\033[<0;90;30M");
      out_of_range_dropped = !console->Poll(&ev, 0.3);
      swap.Type("\033[<0;90;30m\033[<0;3;4M");
      if (console->Poll(&ev, 2.0) && ev.kind == InputEvent::kMouse) mice.push_back({ev.mouse, ev.pressed});
      swap.Drain();
      console->Finish(Video());
      swap.Drain();
    }
  }
  ASSERT_TRUE(opened);
  std::vector<int> want;
  for (const Typed& t : kTyped) want.push_back(t.key);
  EXPECT_EQ(keys, want);
  ASSERT_EQ(escape_seconds.size(), 1u);
  EXPECT_GT(escape_seconds[0], 0.1) << "a lone Escape waits a moment for what may follow";
  EXPECT_LT(escape_seconds[0], 0.6);
  ASSERT_EQ(mice.size(), 5u);
  EXPECT_EQ(mice[0].first.row, 9);
  EXPECT_EQ(mice[0].first.col, 7);
  EXPECT_EQ(mice[0].second, kMouseLeft) << "a split SGR report is still a press";
  EXPECT_EQ(mice[1].second, kMouseLeft);
  EXPECT_EQ(mice[2].second, 0) << "a drag is no new press";
  EXPECT_EQ(mice[2].first.buttons, kMouseLeft);
  EXPECT_EQ(mice[3].first.buttons, 0);
  EXPECT_TRUE(out_of_range_dropped);
  EXPECT_EQ(mice[4].second, kMouseLeft) << "the release outside still counted";
  EXPECT_EQ(mice[4].first.row, 4);
}

// Only the cells that changed since the last flush go to the terminal: a full screen first, then
// nothing for the same screen, then little for a dialog's area put back as it was.
TEST(TerminalConsole, WritesOnlyTheCellsThatChanged) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  size_t full = 0, same = 0, clock = 0, dialog_back = 0;
  {
    StdioSwap swap(true, true);
    ASSERT_TRUE(swap.ok());
    std::unique_ptr<Console> console = OpenTerminalConsole();
    ASSERT_TRUE(console);
    Video screen;
    screen.Fill(1, 1, 1, 80, ' ', Attr(11, 1));
    screen.Fill(2, 1, 24, 80, 176, Attr(1, 0));
    screen.Fill(5, 12, 16, 69, ' ', Attr(7, 4));
    screen.Fill(25, 1, 25, 80, ' ', Attr(7, 1));
    swap.Drain();
    console->Flush(screen);
    full = swap.Drain().size();
    console->Flush(screen);
    same = swap.Drain().size();
    Video ticked = screen;
    ticked.PutText(1, 70, " 4:21pm", Attr(14, 1));
    console->Flush(ticked);
    clock = swap.Drain().size();
    Video dialog = ticked;
    dialog.Fill(8, 10, 15, 70, ' ', Attr(0, 7));
    console->Flush(dialog);
    swap.Drain();
    console->Flush(ticked);  // the dialog closed, the main screen redrawn as it was
    dialog_back = swap.Drain().size();
    console->Finish(ticked);
    swap.Drain();
  }
  std::printf("bytes sent: full screen %zu, unchanged %zu, clock %zu, dialog area back %zu\n",
              full, same, clock, dialog_back);
  EXPECT_GT(full, 2000u);
  EXPECT_EQ(same, 0u);
  EXPECT_LT(clock, 60u);
  EXPECT_LT(dialog_back, full / 2) << "a redraw after a dialog sent more than its area";
}

// The wheel as xterm reports it (buttons 64 and 65, 4 more with Shift); clicks of sound on ring
// the bell once however fast they come; a handed-over terminal gets rows in their colours after
// a clear; without colours only highlighted cells are reversed.
TEST(TerminalConsole, WheelBellRowsWrittenAndReverseWithoutColours) {
  setenv("LC_ALL", "C.UTF-8", 1);
  const struct {
    const char* report;
    int wheel;
    int lines;
  } kWheel[] = {
      {"\033[<64;40;10M", -1, -1}, {"\033[<65;40;10M", 1, 1},
      {"\033[<68;40;10M", -1, -3}, {"\033[<69;40;10M", 1, 3},
      {"\033[<0;40;10M", 0, 0},
  };
  std::vector<std::pair<int, int>> wheels;
  std::string clicks, written, mono;
  {
    setenv("TERM", "xterm-256color", 1);
    StdioSwap swap(true, true);
    ASSERT_TRUE(swap.ok());
    std::unique_ptr<Console> console = OpenTerminalConsole();
    ASSERT_TRUE(console);
    InputEvent ev;
    for (const auto& w : kWheel) {
      swap.Type(w.report);
      if (console->Poll(&ev, 2.0) && ev.kind == InputEvent::kMouse)
        wheels.push_back({ev.wheel, ev.WheelLines()});
      else
        wheels.push_back({99, 99});
    }
    swap.Drain();
    for (int i = 0; i < 10; ++i) console->Tone(800, 0.5, false);
    clicks = swap.Drain();
    written = WriteBannerRows(*console, swap);
    console->Finish(Video());
    swap.Drain();
  }
  {
    setenv("TERM", "vt100", 1);
    StdioSwap swap(true, true);
    ASSERT_TRUE(swap.ok());
    std::unique_ptr<Console> console = OpenTerminalConsole();
    ASSERT_TRUE(console);
    Video v;
    v.PutText(3, 10, "plain", Attr(11, 1));
    v.PutText(3, 20, "bar", Attr(11, 4));
    v.Highlight(3, 20, 22);
    swap.Drain();
    console->Flush(v);
    mono = swap.Drain();
    console->Finish(Video());
    swap.Drain();
  }
  for (size_t i = 0; i < std::size(kWheel); ++i) {
    EXPECT_EQ(wheels[i].first, kWheel[i].wheel) << i;
    EXPECT_EQ(wheels[i].second, kWheel[i].lines) << kWheel[i].report;
  }
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), '\a'), 1) << "ten quick clicks, one bell";
  // Cleared in bright white on black, then the rows in those colours, reset at each end.
  EXPECT_EQ(written.find("\033(B\033[m\033[97m\033[40m\033[H\033[2J"), 0u) << written;
  EXPECT_NE(written.find("\033[97m\033[40m  Banner\033(B\033[m\r\n"), std::string::npos) << written;
  // vt100: the bar reversed, the rest not.
  const size_t bar = mono.find("bar"), plain = mono.find("plain");
  ASSERT_NE(bar, std::string::npos);
  ASSERT_NE(plain, std::string::npos);
  const std::string before_bar = mono.substr(plain + 5, bar - plain - 5);
  EXPECT_NE(before_bar.find("7m"), std::string::npos) << "bar not reversed: " << testing::PrintToString(mono);
  EXPECT_EQ(mono.substr(0, plain).find("\033[7m"), std::string::npos) << "plain text reversed";
}

// vt100's terminfo pads its clear, bold and reset with "$<n>" delays: the rows written for a
// shell's banner and the last screen left at the end carry the escapes only, never the marks.
TEST(TerminalConsole, RowsWrittenWithoutPaddingMarks) {
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TERM", "vt100", 1);
  std::string banner, last;
  {
    StdioSwap swap(true, true);
    ASSERT_TRUE(swap.ok());
    std::unique_ptr<Console> console = OpenTerminalConsole();
    ASSERT_TRUE(console);
    banner = WriteBannerRows(*console, swap);
    Video goodbye;
    goodbye.Fill(1, 1, 1, 80, ' ', Attr(15, 1));
    goodbye.PutText(1, 10, "Good BYE", Attr(15, 1));
    console->Finish(goodbye);
    last = swap.Drain();
  }
  for (const std::string* out : {&banner, &last}) {
    EXPECT_EQ(out->find("$<"), std::string::npos) << testing::PrintToString(*out);
  }
  EXPECT_NE(banner.find("\033[H\033[J"), std::string::npos) << testing::PrintToString(banner);
  EXPECT_NE(banner.find("  Banner"), std::string::npos);
  EXPECT_NE(last.find("\033[1m         Good BYE"), std::string::npos) << testing::PrintToString(last);
}

TEST(BellGate, OnceInAHundredMilliseconds) {
  BellGate gate;
  const struct {
    double at;
    bool rings;
  } kCases[] = {{5.0, true}, {5.05, false}, {5.099, false}, {5.11, true},
                {5.15, false}, {7.0, true},  {6.0, true}};  // a clock set back rings again
  for (const auto& c : kCases) EXPECT_EQ(gate.Allow(c.at), c.rings) << c.at;
}

TEST(KdMkTone, LengthInMillisecondsAndTheTimerCount) {
  const struct {
    int hz;
    double ticks;
    unsigned long want;
  } kCases[] = {
      {1000, 3, (165UL << 16) | 1193}, {800, 0.5, (27UL << 16) | 1491},
      {50, 1, (55UL << 16) | 23863},   {18, 1, 0},  // the count would not fit in 16 bits
      {1000, 0, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(KdMkToneArgument(c.hz, c.ticks), c.want) << c.hz;
}

}  // namespace
}  // namespace cronella
