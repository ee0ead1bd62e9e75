// The terminal backend (ncursesw): shows the cell screen, reads keys and the xterm mouse, rings
// the bell. Its looks are in terminal_look and its ways out in terminal_signals; what the key
// and mouse sequences mean is in key_decoder, which needs no terminal.
//
// The screen is written from a front buffer: only cells that changed since the last flush go
// to curses. A terminal smaller than 80 x 25 shows a plain notice instead of a clipped screen,
// and the whole screen comes back once it is large enough. The terminal is restored on every
// way out: Finish, the destructor, exit() and the signals that end a run.
#include <curses.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/terminal_look.h"
#include "platform/terminal_signals.h"

namespace cronella {

namespace {

// Any-motion mouse reports, which curses' own xterm mouse mode (1000) does not ask for.
constexpr char kMouseMovesOn[] = "\033[?1003h";
constexpr char kMouseMovesOff[] = "\033[?1003l";
// How long curses waits after Escape for the rest of a key's sequence: Alt+key is Escape and
// the key sent together, so only what comes that fast is Alt. After it we wait a little longer
// for the rest of a sequence that a slow link split ("[" or "O" next); anything else then is a
// key of its own after the Escape. A lone Escape is therefore taken after about 0.2 s.
constexpr int kEscapeDelayMs = 30;
constexpr int kAfterEscapeMs = 200;
// Between the bytes of a sequence that has begun, a slow link may pause longer.
constexpr int kSequenceByteMs = 1000;

struct KeyBinding {
  int curses;
  int dos;
};

// Curses key codes to the codes DOS gives. Keypad corner keys (A1, A3, C1, C3) and the vt220
// Find / Select keys are what some terminals send for Home, PgUp, End and PgDn.
constexpr KeyBinding kKeys[] = {
    {KEY_BACKSPACE, kKeyBackspace}, {KEY_ENTER, kKeyEnter},   {KEY_BTAB, kKeyShiftTab},
    {KEY_F(1), kKeyF1},             {KEY_F(2), kKeyF2},       {KEY_F(3), kKeyF3},
    {KEY_F(4), kKeyF4},             {KEY_F(5), kKeyF5},       {KEY_F(6), kKeyF6},
    {KEY_F(7), kKeyF7},             {KEY_F(8), kKeyF8},       {KEY_F(9), kKeyF9},
    {KEY_F(10), kKeyF10},           {KEY_F(11), kExtended + 133}, {KEY_F(12), kExtended + 134},
    {KEY_UP, kKeyUp},               {KEY_DOWN, kKeyDown},     {KEY_LEFT, kKeyLeft},
    {KEY_RIGHT, kKeyRight},         {KEY_HOME, kKeyHome},     {KEY_A1, kKeyHome},
    {KEY_FIND, kKeyHome},           {KEY_END, kKeyEnd},       {KEY_C1, kKeyEnd},
    {KEY_SELECT, kKeyEnd},          {KEY_PPAGE, kKeyPgUp},    {KEY_A3, kKeyPgUp},
    {KEY_NPAGE, kKeyPgDn},          {KEY_C3, kKeyPgDn},       {KEY_IC, kKeyIns},
    {KEY_DC, kKeyDel},
};

// Sequences that terminfo entries often lack for Home and End (xterm's application mode,
// tmux's vt220 style, xterm's normal mode).
constexpr struct {
  const char* sequence;
  int curses;
} kExtraSequences[] = {
    {"\033OH", KEY_HOME}, {"\033OF", KEY_END},  {"\033[1~", KEY_HOME},
    {"\033[4~", KEY_END}, {"\033[H", KEY_HOME}, {"\033[F", KEY_END},
};

// The one open terminal, for the exit hook.
class TerminalConsole;
TerminalConsole* g_open = nullptr;

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(SCREEN* screen) : screen_(screen) {
    char keyboard = 0;
    speaker_ = ioctl(STDOUT_FILENO, KDGKBTYPE, &keyboard) == 0;  // only a virtual console answers
    cbreak();  // Ctrl-C still interrupts, and the SIGINT handler restores the terminal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    for (const auto& extra : kExtraSequences) define_key(extra.sequence, extra.curses);
    look_.SetUp();
    mouseinterval(0);  // presses and releases as they come, no waiting for clicks
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    putp(kMouseMovesOn);  // after curses' own mouse mode, which it would otherwise replace
    curs_set(0);
    PrepareRestore();
    refresh();
  }

  ~TerminalConsole() override {
    Restore();
    delscreen(screen_);
    if (g_open == this) g_open = nullptr;
  }

  bool Interactive() const override { return true; }
  bool InputPossible() const override { return true; }

  void Flush(const Video& video) override {
    last_ = video.cells();
    last_row_ = std::clamp(video.row(), 1, Video::kRows);
    last_col_ = std::clamp(video.col(), 1, Video::kCols);
    last_cursor_ = video.cursor_visible();
    have_last_ = true;
    if (open_ && !suspended_) Draw();
  }

  bool Poll(InputEvent* event, double timeout) override {
    *event = InputEvent{};
    if (TakePending(event)) return true;
    const auto start = std::chrono::steady_clock::now();
    auto left_ms = [&] {
      double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      double left = (timeout - spent) * 1000.0;
      return left <= 0 ? 0 : static_cast<int>(std::min(std::ceil(left), 3600e3));
    };
    if (!open_ || suspended_) {
      SleepMs(left_ms());
      return false;
    }
    int early_errors = 0;
    for (;;) {
      int ms = left_ms();
      wtimeout(stdscr, ms);
      wint_t ch = 0;
      int r = wget_wch(stdscr, &ch);
      if (r == ERR) {
        // A timeout, or a signal cut the wait short; should the terminal give nothing but
        // errors (hung up), sleep out the rest rather than spin.
        if (ms == 0 || left_ms() == 0) return false;
        if (++early_errors >= 2) {
          SleepMs(left_ms());
          return false;
        }
        continue;
      }
      if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
        Resized();
        continue;
      }
      if (!Translate(r, ch, event)) continue;
      // While the size notice hides the screen, nothing typed or clicked may reach a dialog
      // that nobody can see.
      if (notice_shown_) continue;
      return true;
    }
  }

  MouseState Mouse() const override { return mouse_; }

  void Tone(int hz, double ticks, bool always) override {
    if (!open_ || suspended_) return;
    // A Linux console plays the tone itself, at its pitch, while we go on; elsewhere the bell
    // stands in, and no more often than a held key would make it a flood.
    const unsigned long tone = KdMkToneArgument(hz, ticks);
    if (speaker_ && tone != 0 && ioctl(STDOUT_FILENO, KDMKTONE, tone) != 0) speaker_ = false;
    if (!speaker_ || tone == 0) {
      const double now =
          std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      if (bell_.Allow(now)) beep();
    }
    // A tone the sysop must hear keeps its length, so that a sequence of them is heard as one;
    // a click never holds the keys up.
    if (always) SleepMs(static_cast<int>(std::max(0.0, ticks) * 1000.0 / 18.2));
  }

  void WriteRows(const Video& video, int row1, int row2, bool clear) override {
    if (!open_ || !suspended_) return;
    std::string out;
    if (clear) {
      const int first = std::clamp(row1, 1, Video::kRows);
      out += look_.Look(video.At(first, 1));
      AppendCapability(out, "clear");
    }
    out += look_.ColouredRows(video, row1, row2, false);
    WriteAll(out.data(), out.size());
  }

  void Finish(const Video& video) override {
    if (finished_) return;
    finished_ = true;
    Restore();
    // As on DOS, what the last screen said stays readable in the terminal, in its colours;
    // the terminal's own colours come back after it.
    std::fflush(stdout);
    const std::string text = look_.ColouredRows(video, 1, Video::kRows, true);
    WriteAll(text.data(), text.size());
  }

  void InterruptAsKey(bool on) override {
    interrupt_as_key_ = on;
    if (open_ && !suspended_) on ? raw() : cbreak();
  }

  void Suspend() override {
    if (!open_ || suspended_) return;
    suspended_ = true;
    putp(kMouseMovesOff);
    endwin();  // keeps our modes for the way back, gives the terminal its own
    PutBackEndSignals();
  }

  void Resume() override {
    if (!open_ || !suspended_) return;
    suspended_ = false;
    CatchEndSignals();
    refresh();  // our modes and screen again
    if (interrupt_as_key_) raw();
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    putp(kMouseMovesOn);
    // The child may have left anything on the terminal: draw every cell again.
    clearok(curscr, TRUE);
    front_valid_ = false;
    notice_cols_ = -1;
    Draw();
  }

  /// Gives the terminal back: mouse reports off, curses ended, the signals' old actions back.
  void Restore() {
    if (!open_) return;
    open_ = false;
    if (!suspended_) {
      putp(kMouseMovesOff);
      endwin();
    }
    PutBackEndSignals();
  }

 private:
  void PutCell(int index, const Cell& cell) {
    wchar_t text[2] = {look_.Glyph(cell.ch), L'\0'};
    attr_t look;
    short pair;
    look_.CellLook(cell, &look, &pair);
    cchar_t cc;
    setcchar(&cc, text, look, pair, nullptr);
    // The bottom right cell reports an error (the cursor cannot move on) but is written.
    mvadd_wch(index / Video::kCols, index % Video::kCols, &cc);
  }

  void Draw() {
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    if (rows < Video::kRows || cols < Video::kCols) {
      ShowNotice(cols, rows);
      return;
    }
    if (notice_shown_) {
      notice_shown_ = false;
      front_valid_ = false;
      clearok(curscr, TRUE);  // the terminal may hold anything after a resize
    }
    if (!have_last_) {
      refresh();
      return;
    }
    bool changed = !front_valid_;
    if (!front_valid_) erase();
    for (int i = 0; i < Video::kRows * Video::kCols; ++i) {
      if (!front_valid_ || front_[i] != last_[i]) {
        PutCell(i, last_[i]);
        changed = true;
      }
    }
    front_ = last_;
    front_valid_ = true;
    if (last_cursor_ != cursor_shown_ || last_row_ != cursor_row_ || last_col_ != cursor_col_)
      changed = true;
    if (!changed) return;
    cursor_shown_ = last_cursor_;
    cursor_row_ = last_row_;
    cursor_col_ = last_col_;
    wmove(stdscr, cursor_row_ - 1, cursor_col_ - 1);
    curs_set(cursor_shown_ ? 1 : 0);
    refresh();
  }

  void ShowNotice(int cols, int rows) {
    if (notice_shown_ && notice_cols_ == cols && notice_rows_ == rows) return;
    notice_shown_ = true;
    notice_cols_ = cols;
    notice_rows_ = rows;
    front_valid_ = false;
    std::string first = "Cronella needs a terminal of at least 80 x 25";
    std::string second =
        "(this one is " + std::to_string(cols) + " x " + std::to_string(rows) + ")";
    std::string lines[2] = {first + " " + second, ""};
    int count = 1;
    if (static_cast<int>(lines[0].size()) > cols) {
      lines[0] = first;
      lines[1] = second;
      count = 2;
    }
    erase();
    attrset(A_NORMAL);
    int top = std::max(0, (rows - count) / 2);
    for (int i = 0; i < count && top + i < rows; ++i) {
      int width = static_cast<int>(lines[i].size());
      mvaddnstr(top + i, std::max(0, (cols - width) / 2), lines[i].c_str(), cols);
    }
    curs_set(0);
    cursor_shown_ = false;
    refresh();
  }

  void Resized() {
    front_valid_ = false;
    notice_cols_ = -1;
    Draw();
  }

  // One result of curses as an event; false for what DOS has no code for.
  bool Translate(int r, wint_t ch, InputEvent* event) {
    if (r == KEY_CODE_YES) {
      if (ch == KEY_MOUSE) return TakeMouse(event);
      for (const auto& k : kKeys) {
        if (k.curses == static_cast<int>(ch)) {
          event->kind = InputEvent::kKey;
          event->key = k.dos;
          return true;
        }
      }
      return false;
    }
    if (ch == 27) return AfterEscape(event);
    const int key = look_.CharKey(static_cast<wchar_t>(ch));
    if (key == 0) return false;
    event->kind = InputEvent::kKey;
    event->key = key;
    return true;
  }

  // One more character within `ms`; false when none came.
  static bool ReadWithin(int ms, int* r, wint_t* ch) {
    wtimeout(stdscr, ms);
    *r = wget_wch(stdscr, ch);
    return *r != ERR;
  }

  // Curses gave an Escape on its own: either the Escape key, Alt+key (the key follows at
  // once), or the start of a sequence that a slow link delivered in pieces.
  bool AfterEscape(InputEvent* event) {
    event->kind = InputEvent::kKey;
    event->key = kKeyEscape;
    int r;
    wint_t next;
    const bool together = ReadWithin(0, &r, &next);
    if (!together && !ReadWithin(kAfterEscapeMs, &r, &next)) return true;
    if (r == KEY_CODE_YES) {
      // Escape, then a key curses knew: both count.
      InputEvent later;
      if (next == KEY_RESIZE)
        Resized();
      else if (Translate(r, next, &later))
        pending_.push_back(later);
      return true;
    }
    if (next == '[' || next == 'O') return SplitSequence(static_cast<char>(next), event);
    if (together && next != 27) {
      if (const int alt = AltKey(static_cast<int>(next))) {
        event->key = alt;
        return true;
      }
    }
    // Escape and then a key of its own: both, in order.
    InputEvent later;
    if (Translate(r, next, &later)) pending_.push_back(later);
    return true;
  }

  // The rest of a sequence after ESC and its introducer: read until its final byte.
  bool SplitSequence(char introducer, InputEvent* event) {
    EscapeSequence sequence;
    sequence.Add(introducer);
    for (;;) {
      int r;
      wint_t ch;
      if (!ReadWithin(kSequenceByteMs, &r, &ch) || r == KEY_CODE_YES) return false;
      switch (sequence.Add(static_cast<int>(ch))) {
        case EscapeSequence::kMore: continue;
        case EscapeSequence::kBroken: return false;
        case EscapeSequence::kEnded: return sequence.Decode(&mouse_, event);
      }
    }
  }

  bool TakeMouse(InputEvent* event) {
    MEVENT me;
    if (getmouse(&me) != OK) return false;
    const struct {
      mmask_t pressed, released, clicked;
      int bit;
    } kButtons[] = {
        {BUTTON1_PRESSED, BUTTON1_RELEASED,
         BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED, kMouseLeft},
        {BUTTON3_PRESSED, BUTTON3_RELEASED,
         BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED | BUTTON3_TRIPLE_CLICKED, kMouseRight},
        {BUTTON2_PRESSED, BUTTON2_RELEASED,
         BUTTON2_CLICKED | BUTTON2_DOUBLE_CLICKED | BUTTON2_TRIPLE_CLICKED, kMouseMiddle},
    };
    const int before = mouse_.buttons;
    int buttons = before;
    int released_after_click = 0;
    for (const auto& b : kButtons) {
      if (me.bstate & b.pressed) buttons |= b.bit;
      if (me.bstate & b.released) buttons &= ~b.bit;
      if (me.bstate & b.clicked) {
        // A click that curses merged: the press now, the release as the next event.
        buttons |= b.bit;
        released_after_click |= b.bit;
      }
    }
    // Outside the 80 x 25 screen (a larger terminal) nothing of ours is there: the event is
    // dropped, but a release still counts, so that the next press is seen as one.
    if (me.y < 0 || me.y >= Video::kRows || me.x < 0 || me.x >= Video::kCols) {
      mouse_.buttons = before & buttons;
      return false;
    }
    mouse_.buttons = buttons & ~released_after_click;
    mouse_.row = me.y + 1;
    mouse_.col = me.x + 1;
    event->kind = InputEvent::kMouse;
    event->mouse = mouse_;
    event->mouse.buttons = buttons;
    // The wheel comes as presses of buttons 4 (up) and 5 (down).
    if (me.bstate & BUTTON4_PRESSED) event->wheel = -1;
#ifdef BUTTON5_PRESSED
    if (me.bstate & BUTTON5_PRESSED) event->wheel = 1;
#endif
    event->shift = (me.bstate & BUTTON_SHIFT) != 0;
    // Only a button that was up counts as pressed: curses reports a drag as a new press.
    event->pressed = buttons & ~before;
    if (released_after_click) {
      InputEvent release = *event;
      release.mouse.buttons &= ~released_after_click;
      release.pressed = 0;
      pending_.push_back(release);
    }
    return true;
  }

  bool TakePending(InputEvent* event) {
    if (pending_.empty()) return false;
    *event = pending_.front();
    pending_.pop_front();
    if (event->kind == InputEvent::kMouse) mouse_ = event->mouse;
    return true;
  }

  static void SleepMs(int ms) {
    if (ms <= 0) return;
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }

  static void PrepareRestore() {
    std::string text = std::string(kMouseMovesOff) + "\033[?1006l\033[?1000l";
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(text, cap);
    PrepareSignalRestore(text);
  }

  SCREEN* screen_;
  bool open_ = true;
  bool suspended_ = false;  // a child command has the terminal
  bool finished_ = false;
  bool interrupt_as_key_ = false;
  TerminalLook look_;
  bool speaker_ = false;  // a Linux console that plays tones (until it refuses one)
  BellGate bell_;

  Video::Page front_{};
  bool front_valid_ = false;
  Video::Page last_{};
  bool have_last_ = false;
  int last_row_ = 1, last_col_ = 1;
  bool last_cursor_ = false;
  bool cursor_shown_ = false;
  int cursor_row_ = 0, cursor_col_ = 0;

  bool notice_shown_ = false;
  int notice_cols_ = -1, notice_rows_ = -1;

  MouseState mouse_;
  std::deque<InputEvent> pending_;
};

void RestoreOpen() {
  if (g_open) g_open->Restore();
}

}  // namespace

std::unique_ptr<Console> OpenTerminalConsole(std::string* why_not) {
  auto refuse = [why_not](const std::string& why) -> std::unique_ptr<Console> {
    if (why_not) *why_not = why;
    return nullptr;
  };
  if (g_open || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return refuse("");
  // A terminal is there, but TERM decides whether we can use it: the message names it.
  const char* term = std::getenv("TERM");
  const std::string named = term && *term ? "TERM=" + std::string(term) : "";
  if (named.empty()) return refuse("TERM is not set, so the terminal cannot be used");
  // Only the character type: numbers and dates keep the C locale's form.
  std::setlocale(LC_CTYPE, "");
  switch (FitOfTerminal(term)) {
    case TerminalFit::kUnknown:
      return refuse(named + " names no terminal description known here");
    case TerminalFit::kNoCursorMoves:
      return refuse(named + " names a terminal that cannot move its cursor");
    case TerminalFit::kFits:
      break;
  }
  SaveTerminalModesAndSignals();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return refuse(named + " could not be opened");
  set_term(screen);
  auto console = std::make_unique<TerminalConsole>(screen);
  g_open = console.get();
  RestoreAtExit(RestoreOpen);
  return console;
}

}  // namespace cronella
