/*
 * Plays input from a queue filled beforehand and records output in memory, so that a program can
 * run without a terminal. ScriptText breaks a line of text into words and queues their events
 * through the other Script methods; Poll then hands them out first in, first out. mouse_ holds the
 * mouse as of the last event polled, and a press is told by comparing with it. OpenConsole tries a
 * real terminal first and falls back to this console, with its keys taken from CRONELLA_KEYS.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/console.h"

namespace cronella {

HeadlessConsole::HeadlessConsole(Clock& clock, bool print_at_finish)
    : clock_(clock), print_at_finish_(print_at_finish) {}

void HeadlessConsole::ScriptKey(int key) {
  InputEvent e;
  e.kind = InputEvent::kKey;
  e.key = key;
  script_.push_back(e);
}

void HeadlessConsole::ScriptKeys(const std::string& ascii) {
  for (char c : ascii) ScriptKey(static_cast<unsigned char>(c));
}

void HeadlessConsole::ScriptMouse(int row, int col, int buttons) {
  InputEvent e;
  e.kind = InputEvent::kMouse;
  e.mouse = MouseState{row, col, buttons};
  script_.push_back(e);
}

// The buttons are those held in mouse_ at the time of this call, that is, after the last mouse
// event polled; events still waiting in the queue do not count.
void HeadlessConsole::ScriptWheel(int row, int col, int notches, bool shift) {
  InputEvent e;
  e.kind = InputEvent::kMouse;
  e.mouse = MouseState{row, col, mouse_.buttons};
  e.wheel = notches;
  e.shift = shift;
  script_.push_back(e);
}

void HeadlessConsole::ScriptText(const std::string& text) {
  static const struct {
    const char* name;
    int key;
  } kNames[] = {
      {"ENTER", kKeyEnter}, {"TAB", kKeyTab},     {"BTAB", kKeyShiftTab}, {"ESC", kKeyEscape},
      {"SPACE", kKeySpace}, {"BS", kKeyBackspace}, {"UP", kKeyUp},        {"DOWN", kKeyDown},
      {"LEFT", kKeyLeft},   {"RIGHT", kKeyRight},  {"HOME", kKeyHome},    {"END", kKeyEnd},
      {"PGUP", kKeyPgUp},   {"PGDN", kKeyPgDn},    {"INS", kKeyIns},      {"DEL", kKeyDel},
      {"F1", kKeyF1},       {"F10", kKeyF10},
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ',') {
      ++i;
      continue;
    }
    // Quoted text is typed as it stands, commas included: 'a,b' gives three keys. Without a
    // closing quote the rest of the text is taken, and i then passes the end, which stops the
    // loop.
    if (text[i] == '\'') {
      size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) end = text.size();
      ScriptKeys(text.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = text.find(',', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end;
    int a = 0, b = 0;
    if (std::sscanf(word.c_str(), "CLICK:%d:%d", &a, &b) == 2) {
      ScriptMouse(a, b, kMouseLeft);
      // The release makes a second CLICK at the same place a new press, since Poll reports only
      // buttons that were up before.
      ScriptMouse(a, b, 0);
      continue;
    }
    char letter = 0;
    if (std::sscanf(word.c_str(), "ALT:%c", &letter) == 1) {
      // Alt+letter as DOS gives it: 256 + the key's scan code.
      static const char* const kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
      static const int kFirst[] = {16, 30, 44};
      const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
      // ALT:s becomes S, found in the second row at index 1, so the key is kExtended + 30 + 1. A
      // character in none of the rows queues nothing.
      for (int r = 0; r < 3; ++r)
        for (int i = 0; kRows[r][i]; ++i)
          if (kRows[r][i] == up) ScriptKey(kExtended + kFirst[r] + i);
      continue;
    }
    int n = 0;
    if (std::sscanf(word.c_str(), "WHEEL:%d:%d:%d", &a, &b, &n) == 3 ||
        std::sscanf(word.c_str(), "SWHEEL:%d:%d:%d", &a, &b, &n) == 3) {
      ScriptWheel(a, b, n, word[0] == 'S');
      continue;
    }
    if (std::sscanf(word.c_str(), "MOVE:%d:%d", &a, &b) == 2) {
      ScriptMouse(a, b, 0);
      continue;
    }
    // Names are matched whole and in upper case; a word that matches none queues nothing.
    for (const auto& n : kNames)
      if (word == n.name) ScriptKey(n.key);
  }
}

bool HeadlessConsole::Poll(InputEvent* event, double timeout) {
  if (!script_.empty()) {
    *event = script_.front();
    script_.pop_front();
    if (event->kind == InputEvent::kMouse) {
      // Worked out before mouse_ is overwritten: a button already held, as in a drag, gives no new
      // press.
      event->pressed = event->mouse.buttons & ~mouse_.buttons;
      mouse_ = event->mouse;
    }
    return true;
  }
  // With the queue empty the wait is still spent on the clock, so time goes on for a caller that
  // polls in a loop.
  clock_.Sleep(timeout);
  event->kind = InputEvent::kNone;
  return false;
}

void HeadlessConsole::Finish(const Video& video) {
  if (!print_at_finish_) return;
  std::string text = Cp437ToUtf8(video.Text());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void HeadlessConsole::WriteRows(const Video& video, int row1, int row2, bool clear) {
  RowsRecord r{row1, row2, clear, "", {}};
  for (int row = row1; row <= row2; ++row) {
    r.text += video.RowText(row) + "\n";
    for (int col = 1; col <= Video::kCols; ++col) r.cells.push_back(video.At(row, col));
  }
  rows_written_.push_back(r);
}

std::unique_ptr<Console> OpenConsole(Clock& clock) {
  std::string why_not;
  if (std::unique_ptr<Console> terminal = OpenTerminalConsole(&why_not)) return terminal;
  auto headless = std::make_unique<HeadlessConsole>(clock);
  headless->set_no_terminal(why_not);
  if (const char* keys = std::getenv("CRONELLA_KEYS")) headless->ScriptText(keys);
  return headless;
}

}  // namespace cronella
