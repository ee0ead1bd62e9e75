// The terminal backend (ncursesw): shows the cell screen, reads keys and the xterm mouse, rings
// the bell. This is the one file of the tree that includes curses.
//
// The screen is written from a front buffer: only cells that changed since the last flush go
// to curses. A terminal smaller than 80 x 25 shows a plain notice instead of a clipped screen,
// and the whole screen comes back once it is large enough. The terminal is restored on every
// way out: Finish, the destructor, exit() and the signals that end a run.
#include <curses.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <langinfo.h>
#include <string>

#include "platform/console.h"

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

// DOS colour numbers (1 blue, 4 red, 6 brown) to the terminal's (1 red, 4 blue, 3 yellow).
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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

// The one open terminal, for the signal handlers and the exit hook.
class TerminalConsole;
TerminalConsole* g_open = nullptr;
// What a signal handler writes and sets: prepared while the terminal is opened, since a
// handler may not call curses.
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

void WriteAll(const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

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

// A capability as the terminal is to get it: terminfo's padding marks ("$<2>", "$<50*/>") are
// for curses' own output routine, and written as they stand they show on the screen.
void AppendWithoutPadding(std::string& out, const char* cap) {
  for (const char* p = cap; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (std::isdigit(static_cast<unsigned char>(*end)) || *end == '.' || *end == '*' ||
             *end == '/')
        ++end;
      if (*end == '>' && end > p + 2) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
}

void AppendCapability(std::string& out, const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s && s != reinterpret_cast<char*>(-1)) AppendWithoutPadding(out, s);
}

long DecodeUtf8(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  if (p[0] < 0x80) return p[0];
  int len = (p[0] >> 5) == 6 ? 2 : (p[0] >> 4) == 14 ? 3 : 4;
  long cp = p[0] & (0x7f >> len);
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3f);
  return cp;
}

// What a terminal without UTF-8 gets for a glyph: lines and corners as - | +, shades and
// blocks as #, arrows as their ASCII look-alikes.
wchar_t AsciiStandIn(long cp) {
  if (cp >= 0x20 && cp < 0x7f) return static_cast<wchar_t>(cp);
  if (cp == 0x2500 || cp == 0x2550) return L'-';
  if (cp == 0x2502 || cp == 0x2551) return L'|';
  if (cp >= 0x2500 && cp <= 0x257f) return L'+';
  if (cp >= 0x2580 && cp <= 0x25a0) return L'#';
  switch (cp) {
    case 0x2190: case 0x25c4: case 0x00ab: return L'<';
    case 0x2192: case 0x25ba: case 0x00bb: return L'>';
    case 0x2191: case 0x25b2: return L'^';
    case 0x2193: case 0x25bc: return L'v';
    case 0x00a0: return L' ';
    default: return L'?';
  }
}

// Alt+key as DOS gives it (256 + scan code), for what a terminal sends as Escape + the key.
int AltKey(wint_t ch) {
  static const struct {
    int first;
    const char* keys;
  } kRows[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}, {120, "1234567890"}};
  const int upper = (ch >= 'a' && ch <= 'z') ? static_cast<int>(ch) - 32 : static_cast<int>(ch);
  for (const auto& r : kRows)
    for (int i = 0; r.keys[i]; ++i)
      if (r.keys[i] == upper) return kExtended + r.first + i;
  return 0;
}

// A CSI (ESC [) or SS3 (ESC O) sequence that reached us byte by byte: `body` is what follows
// the Escape. 0 when DOS has no code for it.
int SequenceKey(const std::string& body) {
  if (body.size() < 2) return 0;
  const char final = body.back();
  if (body[0] == 'O' || body.find_first_not_of("[0123456789;") == body.size() - 1) {
    static const struct {
      char final;
      int key;
    } kFinals[] = {{'A', kKeyUp}, {'B', kKeyDown}, {'C', kKeyRight}, {'D', kKeyLeft},
                   {'H', kKeyHome}, {'F', kKeyEnd}, {'Z', kKeyShiftTab}, {'P', kKeyF1},
                   {'Q', kKeyF2}, {'R', kKeyF3}, {'S', kKeyF4}};
    if (final != '~') {
      for (const auto& f : kFinals)
        if (f.final == final) return f.key;
      return 0;
    }
    static const struct {
      int number;
      int key;
    } kTilde[] = {{1, kKeyHome}, {2, kKeyIns},  {3, kKeyDel},  {4, kKeyEnd},  {5, kKeyPgUp},
                  {6, kKeyPgDn}, {7, kKeyHome}, {8, kKeyEnd},  {11, kKeyF1},  {12, kKeyF2},
                  {13, kKeyF3},  {14, kKeyF4},  {15, kKeyF5},  {17, kKeyF6},  {18, kKeyF7},
                  {19, kKeyF8},  {20, kKeyF9},  {21, kKeyF10}, {23, kExtended + 133},
                  {24, kExtended + 134}};
    const int number = std::atoi(body.c_str() + 1);
    for (const auto& t : kTilde)
      if (t.number == number) return t.key;
  }
  return 0;
}

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(SCREEN* screen) : screen_(screen) {
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    char keyboard = 0;
    speaker_ = ioctl(STDOUT_FILENO, KDGKBTYPE, &keyboard) == 0;  // only a virtual console answers
    for (int c = 0; c < 256; ++c) {
      long cp = DecodeUtf8(Cp437Glyph(static_cast<unsigned char>(c)));
      glyph_[c] = utf8_ ? static_cast<wchar_t>(cp) : AsciiStandIn(cp);
    }
    cbreak();  // Ctrl-C still interrupts, and the SIGINT handler restores the terminal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    for (const auto& extra : kExtraSequences) define_key(extra.sequence, extra.curses);
    SetUpColours();
    mouseinterval(0);  // presses and releases as they come, no waiting for clicks
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    putp(kMouseMovesOn);  // after curses' own mouse mode, which it would otherwise replace
    curs_set(0);
    PrepareSignalRestore();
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
      out += Look(video.At(first, 1));
      AppendCapability(out, "clear");
    }
    out += ColouredRows(video, row1, row2, false);
    WriteAll(out.data(), out.size());
  }

  void Finish(const Video& video) override {
    if (finished_) return;
    finished_ = true;
    Restore();
    // As on DOS, what the last screen said stays readable in the terminal, in its colours;
    // the terminal's own colours come back after it.
    std::fflush(stdout);
    const std::string text = ColouredRows(video, 1, Video::kRows, true);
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
    PutBackSignals();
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
    PutBackSignals();
  }

 private:
  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
      // Bright colours directly: pair 1 + fg + 16 * bg.
      colour16_ = true;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + fg + 16 * bg),
                    static_cast<short>(kTerminalColour[fg & 7] + (fg & 8)), kTerminalColour[bg]);
      colours_ = true;
    } else if (COLOR_PAIRS >= 64) {
      // Eight colours: bright foregrounds by bold; grey on black is pair 0 so that 64 pairs do.
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
          short pair = Pair8(fg, bg);
          if (pair != 0) init_pair(pair, kTerminalColour[fg], kTerminalColour[bg]);
        }
      colours_ = true;
    }
  }

  static short Pair8(int fg, int bg) {
    int p = fg + 8 * bg;
    return static_cast<short>(p == 7 ? 0 : p == 0 ? 7 : p);
  }

  void CellLook(const Cell& cell, attr_t* look, short* pair) const {
    const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
    *look = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (colour16_) {
      *pair = static_cast<short>(1 + fg + 16 * bg);
    } else if (colours_) {
      *pair = Pair8(fg & 7, bg);
      if (fg & 8) *look |= A_BOLD;
    } else {
      // Without colours only the selection bars and focused controls stand out, reversed:
      // reversing every coloured background would hide them among the rest.
      if (fg & 8) *look |= A_BOLD;
      if (cell.highlight) *look |= A_REVERSE;
    }
  }

  // The escapes that give a cell's look to text written outside curses: attributes off, then
  // bold, blink, reverse and the colours as the cell has them.
  std::string Look(const Cell& cell) const {
    attr_t look;
    short pair;
    CellLook(cell, &look, &pair);
    std::string out;
    AppendCapability(out, "sgr0");
    if (look & A_BOLD) AppendCapability(out, "bold");
    if (look & A_BLINK) AppendCapability(out, "blink");
    if (look & A_REVERSE) AppendCapability(out, "rev");
    if (colours_) {
      const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
      const int fore = kTerminalColour[fg & 7] + (colour16_ ? (fg & 8) : 0);
      AppendColour(out, "setaf", fore);
      AppendColour(out, "setab", kTerminalColour[bg]);
    }
    return out;
  }

  static void AppendColour(std::string& out, const char* name, int colour) {
    char* cap = tigetstr(const_cast<char*>(name));
    if (!cap || cap == reinterpret_cast<char*>(-1)) return;
    if (const char* s = tiparm(cap, colour)) AppendWithoutPadding(out, s);
  }

  // Rows of the screen as text with their looks, each row up to its last cell that shows
  // anything (a character, a background, a highlight); the looks reset at each row's end.
  // `skip_empty`: rows that show nothing are left out, as a batch log wants.
  std::string ColouredRows(const Video& video, int row1, int row2, bool skip_empty) const {
    std::string out, reset;
    AppendCapability(reset, "sgr0");
    for (int row = std::max(row1, 1); row <= std::min(row2, Video::kRows); ++row) {
      int end = 0;
      for (int col = Video::kCols; col >= 1 && end == 0; --col) {
        const Cell& c = video.At(row, col);
        if (c.ch != ' ' || (c.attr & 0x70) != 0 || c.highlight) end = col;
      }
      if (end == 0 && skip_empty) continue;
      std::string look, bytes;
      for (int col = 1; col <= end; ++col) {
        const Cell& c = video.At(row, col);
        const std::string cell_look = Look(c);
        if (cell_look != look) {
          out += Cp437ToUtf8(bytes);
          bytes.clear();
          out += cell_look;
          look = cell_look;
        }
        bytes += static_cast<char>(c.ch);
      }
      out += Cp437ToUtf8(bytes);
      out += reset + "\n";
    }
    return out;
  }

  void PutCell(int index, const Cell& cell) {
    wchar_t text[2] = {glyph_[cell.ch], L'\0'};
    attr_t look;
    short pair;
    CellLook(cell, &look, &pair);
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
    const int key = CharKey(static_cast<wchar_t>(ch));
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
      if (const int alt = AltKey(next)) {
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
    std::string body(1, introducer);
    for (;;) {
      int r;
      wint_t ch;
      if (!ReadWithin(kSequenceByteMs, &r, &ch) || r == KEY_CODE_YES || ch > 0x7e) return false;
      body += static_cast<char>(ch);
      if (body.size() > 32) return false;  // no sequence of ours is that long
      // SS3 takes one byte; CSI ends with its final byte (parameters are 0x30-0x3f).
      const bool ended = introducer == 'O' || (ch >= 0x40 && ch <= 0x7e);
      if (!ended) continue;
      if (body.compare(0, 2, "[<") == 0) return SgrMouse(body, event);
      const int key = SequenceKey(body);
      if (key == 0) return false;
      event->kind = InputEvent::kKey;
      event->key = key;
      return true;
    }
  }

  // An xterm SGR mouse report read by hand ("[<b;x;yM" or "...m").
  bool SgrMouse(const std::string& body, InputEvent* event) {
    int b = 0, x = 0, y = 0;
    if (std::sscanf(body.c_str(), "[<%d;%d;%d", &b, &x, &y) != 3) return false;
    const bool release = body.back() == 'm';
    const int before = mouse_.buttons;
    int buttons = before;
    static const int kBit[3] = {kMouseLeft, kMouseMiddle, kMouseRight};
    if ((b & 64) == 0 && (b & 3) != 3) {
      const int bit = kBit[b & 3];
      if (release)
        buttons &= ~bit;
      else
        buttons |= bit;
    }
    if (y < 1 || y > Video::kRows || x < 1 || x > Video::kCols) {
      mouse_.buttons = before & buttons;  // as above: only a release counts out there
      return false;
    }
    mouse_.buttons = buttons;
    mouse_.row = y;
    mouse_.col = x;
    event->kind = InputEvent::kMouse;
    event->mouse = mouse_;
    event->pressed = buttons & ~before;
    // The wheel: buttons 64 (up) and 65 (down), pressed only; 4 is added for Shift.
    if ((b & 64) && !release && (b & 3) < 2) event->wheel = (b & 1) ? 1 : -1;
    event->shift = (b & 4) != 0;
    return true;
  }

  // Typed characters: ASCII as it is, other characters as their CP437 byte when they have one.
  int CharKey(wchar_t ch) const {
    if (ch == 127) return kKeyBackspace;  // what most terminals send for Backspace
    if (ch > 0 && ch < 128) return static_cast<int>(ch);
    for (int c = 128; c < 256; ++c)
      if (glyph_[c] == ch && utf8_) return c;
    return 0;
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

  void PrepareSignalRestore() {
    std::string text = std::string(kMouseMovesOff) + "\033[?1006l\033[?1000l";
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(text, cap);
    g_restore_size = std::min(text.size(), sizeof g_restore_text);
    std::memcpy(g_restore_text, text.data(), g_restore_size);
    CatchEndSignals();
  }

  static void CatchEndSignals() {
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

  static void PutBackSignals() {
    g_restore_pending = 0;
    for (size_t i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i], &g_previous[i], nullptr);
  }

  SCREEN* screen_;
  bool open_ = true;
  bool suspended_ = false;  // a child command has the terminal
  bool finished_ = false;
  bool interrupt_as_key_ = false;
  bool utf8_ = false;
  bool colours_ = false;
  bool colour16_ = false;
  wchar_t glyph_[256];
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

void RestoreAtExit() {
  if (g_open) g_open->Restore();
}

// An exception that nothing caught: the terminal first, then the usual end.
std::terminate_handler g_previous_terminate = nullptr;
void RestoreAtTerminate() {
  RestoreAtExit();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

std::unique_ptr<Console> OpenTerminalConsole() {
  if (g_open || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  // Only the character type: numbers and dates keep the C locale's form.
  std::setlocale(LC_CTYPE, "");
  g_have_saved_modes = tcgetattr(STDIN_FILENO, &g_saved_modes) == 0;
  // The program's own actions, before curses puts its handlers in; Restore puts them back.
  for (size_t i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i], nullptr, &g_previous[i]);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return nullptr;  // no usable terminal description
  set_term(screen);
  // A terminal that cannot put its cursor anywhere (TERM=dumb, an editor's shell buffer)
  // would show nothing of the screen: it counts as none.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    return nullptr;
  }
  auto console = std::make_unique<TerminalConsole>(screen);
  g_open = console.get();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(RestoreAtExit);
    g_previous_terminate = std::set_terminate(RestoreAtTerminate);
  }
  return console;
}

}  // namespace cronella
