/*
 * Turns the bytes a terminal sends after an Escape into DOS key codes and mouse events. The caller
 * passes bytes to EscapeSequence::Add until it says kEnded, then calls Decode, which sends mouse
 * reports to SgrMouse and the rest to SequenceKey. The only state kept from one sequence to the
 * next is the caller's MouseState, against which presses are told.
 */
#include "platform/key_decoder.h"

#include <cstdio>
#include <cstdlib>

#include "platform/video.h"

namespace cronella {

// The scan code is the row's first code plus the place in the row: 'p' is folded to 'P', index 9
// of the first row, giving kExtended + 25. The digits run from 1 to 0, so '0' gives kExtended +
// 129.
int AltKey(int ch) {
  static const struct {
    int first;
    const char* keys;
  } kRows[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}, {120, "1234567890"}};
  const int upper = (ch >= 'a' && ch <= 'z') ? ch - 32 : ch;
  for (const auto& r : kRows)
    for (int i = 0; r.keys[i]; ++i)
      if (r.keys[i] == upper) return kExtended + r.first + i;
  return 0;
}

int SequenceKey(const std::string& body) {
  if (body.size() < 2) return 0;
  const char final = body.back();
  // For CSI everything before the final byte must be the bracket, digits or semicolons, which
  // turns away "[?1h". Modifiers are ignored: "[1;5A" is plain Up.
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
    // atoi stops at the first character that is no digit, so "[3;5~" gives 3, the Del key.
    const int number = std::atoi(body.c_str() + 1);
    for (const auto& t : kTilde)
      if (t.number == number) return t.key;
  }
  return 0;
}

bool SgrMouse(const std::string& body, MouseState* mouse, InputEvent* event) {
  int b = 0, x = 0, y = 0;
  if (std::sscanf(body.c_str(), "[<%d;%d;%d", &b, &x, &y) != 3) return false;
  const bool release = body.back() == 'm';
  const int before = mouse->buttons;
  int buttons = before;
  static const int kBit[3] = {kMouseLeft, kMouseMiddle, kMouseRight};
  // The low two bits number the button and 3 means none, as in a plain move (35). Wheel reports
  // have bit 64 set and must leave the buttons alone.
  if ((b & 64) == 0 && (b & 3) != 3) {
    const int bit = kBit[b & 3];
    if (release)
      buttons &= ~bit;
    else
      buttons |= bit;
  }
  // The AND can clear buttons but not set them: a press at column 81 leaves the state as it was.
  if (y < 1 || y > Video::kRows || x < 1 || x > Video::kCols) {
    // Nothing of ours is out there, but a release counts, so that the next press is one.
    mouse->buttons = before & buttons;
    return false;
  }
  mouse->buttons = buttons;
  mouse->row = y;
  mouse->col = x;
  event->kind = InputEvent::kMouse;
  event->mouse = *mouse;
  event->pressed = buttons & ~before;
  // The wheel: buttons 64 (up) and 65 (down), pressed only; 4 is added for Shift.
  if ((b & 64) && !release && (b & 3) < 2) event->wheel = (b & 1) ? 1 : -1;
  event->shift = (b & 4) != 0;
  return true;
}

EscapeSequence::Step EscapeSequence::Add(int byte) {
  if (body_.empty()) {
    if (byte != '[' && byte != 'O') return kBroken;
    body_ += static_cast<char>(byte);
    return kMore;
  }
  if (byte < 0 || byte > 0x7e) return kBroken;
  body_ += static_cast<char>(byte);
  if (body_.size() > 32) return kBroken;  // no sequence of ours is that long
  // SS3 takes one byte; CSI ends with its final byte (parameters are 0x30-0x3f).
  return body_[0] == 'O' || byte >= 0x40 ? kEnded : kMore;
}

// Mouse reports are split off first, because SequenceKey turns away the '<'. Even when this
// returns false, a release outside the screen may have changed `mouse`.
bool EscapeSequence::Decode(MouseState* mouse, InputEvent* event) const {
  if (body_.compare(0, 2, "[<") == 0) return SgrMouse(body_, mouse, event);
  const int key = SequenceKey(body_);
  if (key == 0) return false;
  event->kind = InputEvent::kKey;
  event->key = key;
  return true;
}

}  // namespace cronella
