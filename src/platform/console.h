// The backend behind the cell screen: shows it, reads keys and the mouse, sounds tones.
// Two implementations: the terminal (ncursesw, terminal*.cc, the only files that include
// curses) and the headless one (batch files, cron, tests).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/video.h"

namespace cronella {

class Clock;

/// Keys as DOS gives them: an ASCII code 1-255, or 256 + the extended (scan) code.
enum Key : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeySpace = 32,
  kExtended = 256,
  kKeyShiftTab = kExtended + 15,
  kKeyF1 = kExtended + 59,
  kKeyF2 = kExtended + 60,
  kKeyF3 = kExtended + 61,
  kKeyF4 = kExtended + 62,
  kKeyF5 = kExtended + 63,
  kKeyF6 = kExtended + 64,
  kKeyF7 = kExtended + 65,
  kKeyF8 = kExtended + 66,
  kKeyF9 = kExtended + 67,
  kKeyF10 = kExtended + 68,
  kKeyHome = kExtended + 71,
  kKeyUp = kExtended + 72,
  kKeyPgUp = kExtended + 73,
  kKeyLeft = kExtended + 75,
  kKeyRight = kExtended + 77,
  kKeyEnd = kExtended + 79,
  kKeyDown = kExtended + 80,
  kKeyPgDn = kExtended + 81,
  kKeyIns = kExtended + 82,
  kKeyDel = kExtended + 83,
};

/// Mouse buttons, as the mouse driver reports them.
enum MouseButton : int { kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 4 };

struct MouseState {
  int row = 1;  // 1-based
  int col = 1;
  int buttons = 0;
};

struct InputEvent {
  enum Kind { kNone, kKey, kMouse } kind = kNone;
  int key = 0;          // kKey
  MouseState mouse;     // kMouse: position and buttons after the event
  int pressed = 0;      // kMouse: the buttons that went down with this event (a click starts
                        // here; a drag with a button held reports none)
  int wheel = 0;        // kMouse: notches of the wheel, negative away from the user (up)
  bool shift = false;   // kMouse: Shift was held
  /// A press of the left button (not a drag or a release).
  bool LeftPress() const { return kind == kMouse && (pressed & kMouseLeft); }
  /// Lines the wheel scrolls: one a notch, three with Shift; negative is up.
  int WheelLines() const { return kind == kMouse ? wheel * (shift ? 3 : 1) : 0; }
};

class Console {
 public:
  virtual ~Console() = default;
  /// A person can read the screen and answer (a terminal is attached).
  virtual bool Interactive() const = 0;
  /// False when no input can ever come (headless with nothing scripted): a dialog that waits
  /// for an answer would hang.
  virtual bool InputPossible() const = 0;
  /// Shows the screen (only changed cells are written).
  virtual void Flush(const Video& video) = 0;
  /// Waits up to `timeout` seconds (sleeping, never spinning) for one event.
  virtual bool Poll(InputEvent* event, double timeout) = 0;
  /// The mouse as last reported.
  virtual MouseState Mouse() const = 0;
  /// A tone of `hz` for `ticks` clock ticks (1/18.2 s). `always`: sounded whatever the sound
  /// option says (errors); the others are the clicks of sound on. A Linux console plays it at
  /// its pitch where it lets us; elsewhere the terminal's bell stands in, once per 100 ms at most.
  virtual void Tone(int hz, double ticks, bool always) = 0;
  /// End of the run: restores the terminal and leaves the last screen's text readable.
  virtual void Finish(const Video& video) = 0;
  /// Hands the terminal to a child command (its own modes, the normal screen) and takes it
  /// back, redrawing the whole screen. Nothing to do without a terminal.
  virtual void Suspend() {}
  virtual void Resume() {}
  /// While the terminal is handed over: rows `row1`-`row2` of the screen as text in their
  /// colours, the colours reset after. `clear` first clears the terminal in the colours of the
  /// first of those cells.
  virtual void WriteRows(const Video&, int /*row1*/, int /*row2*/, bool /*clear*/) {}
  /// While on, Ctrl-C reaches the program as the key 3 instead of ending the run (the node
  /// waits end on any key). Nothing to do without a terminal.
  virtual void InterruptAsKey(bool) {}
  /// Why a terminal that is there could not be used (a TERM that cannot serve), for the
  /// message that ends a run needing an answer; empty when there is simply none.
  virtual std::string NoTerminal() const { return ""; }
};

/// One tone as the headless backend records it.
struct ToneRecord {
  int hz;
  double ticks;
};

/// Rows written to the handed-over terminal, as the headless backend records them.
struct RowsRecord {
  int row1, row2;
  bool clear;
  std::string text;         // the rows' characters, each ended by a newline
  std::vector<Cell> cells;  // the rows' cells, 80 a row
};

/// The terminal bell in place of the speaker: at most one in `interval` seconds, so that a
/// held key does not flood the terminal.
class BellGate {
 public:
  explicit BellGate(double interval = 0.1) : interval_(interval) {}
  /// True when a bell may ring at `now` (seconds on a steady clock); it then counts as rung.
  bool Allow(double now);

 private:
  double interval_;
  double last_ = 0;
  bool rung_ = false;
};

/// The argument of the Linux console's KDMKTONE for a tone: the length in milliseconds in the
/// high 16 bits, the timer's count for `hz` in the low 16; 0 when it cannot be played.
unsigned long KdMkToneArgument(int hz, double ticks);

/// The headless backend: draws into memory only; input comes from a script; tones are
/// recorded; at the end the last screen's text goes to standard output.
class HeadlessConsole : public Console {
 public:
  /// `clock` is slept on by Poll when nothing is scripted.
  explicit HeadlessConsole(Clock& clock, bool print_at_finish = true);

  void Script(const InputEvent& event) { script_.push_back(event); }
  void ScriptKey(int key);
  void ScriptKeys(const std::string& ascii);
  /// A mouse event at row, col with the given buttons.
  void ScriptMouse(int row, int col, int buttons);
  /// Wheel notches at row, col (negative: up), with or without Shift.
  void ScriptWheel(int row, int col, int notches, bool shift = false);
  /// Parses a script text such as "ENTER,TAB,F1,ESC,'abc',CLICK:10:25,MOVE:3:4,ALT:U,WHEEL:10:40:-1,SWHEEL:10:40:1" (used by the
  /// CRONELLA_KEYS variable in end-to-end tests). Unknown words are ignored.
  void ScriptText(const std::string& text);

  const std::vector<ToneRecord>& tones() const { return tones_; }
  const std::vector<RowsRecord>& rows_written() const { return rows_written_; }
  size_t pending() const { return script_.size(); }

  bool Interactive() const override { return false; }
  bool InputPossible() const override { return !script_.empty(); }
  void Flush(const Video&) override {}
  bool Poll(InputEvent* event, double timeout) override;
  MouseState Mouse() const override { return mouse_; }
  void Tone(int hz, double ticks, bool) override { tones_.push_back({hz, ticks}); }
  void Finish(const Video& video) override;
  void WriteRows(const Video& video, int row1, int row2, bool clear) override;
  std::string NoTerminal() const override { return no_terminal_; }
  /// Why the terminal that is there was not taken.
  void set_no_terminal(const std::string& why) { no_terminal_ = why; }

 private:
  Clock& clock_;
  std::string no_terminal_;
  bool print_at_finish_;
  std::deque<InputEvent> script_;
  MouseState mouse_;
  std::vector<ToneRecord> tones_;
  std::vector<RowsRecord> rows_written_;
};

/// The terminal backend, or nullptr when standard input and output are not a terminal or
/// TERM names none that can show the screen; `why_not` then names TERM as the cause.
std::unique_ptr<Console> OpenTerminalConsole(std::string* why_not = nullptr);
/// The terminal when there is one, else the headless backend (scripted from the CRONELLA_KEYS
/// variable, for end-to-end tests).
std::unique_ptr<Console> OpenConsole(Clock& clock);

/// CP437 byte to UTF-8 text (glyphs for control codes included).
const char* Cp437Glyph(unsigned char c);
std::string Cp437ToUtf8(const std::string& bytes);

}  // namespace cronella
