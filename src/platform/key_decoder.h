// What a terminal sends for keys and the mouse, as the codes DOS gives: Alt+key, the CSI and SS3
// sequences of the function and cursor keys, and xterm's SGR mouse reports. Pure: the terminal
// backend reads the bytes and feeds them here, so each can be tried on a byte string.
#pragma once

#include <string>

#include "platform/console.h"

namespace cronella {

/// Alt+key, for a key that came together with an Escape: 256 + its scan code, as DOS gives
/// it; 0 for a key that has no Alt code.
int AltKey(int ch);

/// The key of a CSI (ESC [) or SS3 (ESC O) sequence; `body` is what follows the Escape
/// ("[A", "OP", "[21~", "[1;5A"). 0 when DOS has no code for it.
int SequenceKey(const std::string& body);

/// An xterm SGR mouse report ("[<b;x;yM", "m" at the end for a release) as an event. `mouse`
/// is the mouse as last reported and is brought up to date. False for a report that cannot be
/// read or lies outside the 80 x 25 screen (a release there still counts).
bool SgrMouse(const std::string& body, MouseState* mouse, InputEvent* event);

/// An escape sequence as it arrives, byte by byte after its Escape.
class EscapeSequence {
 public:
  enum Step { kMore, kEnded, kBroken };
  /// Takes the next byte. kBroken: no sequence of ours goes on so (the bytes are dropped).
  Step Add(int byte);
  /// The ended sequence as a key or a mouse event; false when DOS has no code for it.
  bool Decode(MouseState* mouse, InputEvent* event) const;

 private:
  std::string body_;
};

}  // namespace cronella
