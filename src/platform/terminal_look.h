// How the cell screen looks on the terminal: the CP437 glyphs its character set can show (ASCII
// stand-ins without UTF-8), the DOS colours as curses colour pairs or as escapes for text
// written outside curses, and the terminfo capabilities as the terminal is to get them.
#pragma once

#include <curses.h>

#include <string>

#include "platform/video.h"

namespace cronella {

/// What a terminal without UTF-8 shows for a glyph (a Unicode code point).
wchar_t AsciiStandIn(long cp);

/// What the terminfo description that `term` names allows, read without starting curses (which
/// would keep memory of its own for a terminal it cannot open).
enum class TerminalFit { kUnknown, kNoCursorMoves, kFits };
TerminalFit FitOfTerminal(const char* term);

/// A terminfo string capability, its padding marks left out; nothing when the terminal lacks it.
void AppendCapability(std::string& out, const char* name);

class TerminalLook {
 public:
  /// After curses started: the glyphs of the locale's character set and the colour pairs the
  /// terminal can take.
  void SetUp();

  wchar_t Glyph(unsigned char c) const { return glyph_[c]; }
  /// A typed character as DOS gives it: ASCII as it is, others as their CP437 byte when the
  /// terminal shows one for it; 0 for none.
  int CharKey(wchar_t ch) const;
  /// A cell's curses attributes and colour pair.
  void CellLook(const Cell& cell, attr_t* look, short* pair) const;
  /// The escapes that give a cell's look to text written outside curses.
  std::string Look(const Cell& cell) const;
  /// Rows of the screen as text with their looks, each row up to its last cell that shows
  /// anything; the looks reset at each row's end. `skip_empty`: rows that show nothing are
  /// left out, as a batch log wants.
  std::string ColouredRows(const Video& video, int row1, int row2, bool skip_empty) const;

 private:
  void SetUpColours();

  bool utf8_ = false;
  bool colours_ = false;
  bool colour16_ = false;
  wchar_t glyph_[256] = {};
};

}  // namespace cronella
