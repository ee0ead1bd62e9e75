#include "platform/terminal_look.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/console.h"
// Last: its capability macros (columns, buttons...) would rename what the headers above declare.
#include <term.h>

namespace cronella {

namespace {

// DOS colour numbers (1 blue, 4 red, 6 brown) to the terminal's (1 red, 4 blue, 3 yellow).
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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

void AppendColour(std::string& out, const char* name, int colour) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (!cap || cap == reinterpret_cast<char*>(-1)) return;
  if (const char* s = tiparm(cap, colour)) AppendWithoutPadding(out, s);
}

long DecodeUtf8(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  if (p[0] < 0x80) return p[0];
  int len = (p[0] >> 5) == 6 ? 2 : (p[0] >> 4) == 14 ? 3 : 4;
  long cp = p[0] & (0x7f >> len);
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3f);
  return cp;
}

short Pair8(int fg, int bg) {
  int p = fg + 8 * bg;
  return static_cast<short>(p == 7 ? 0 : p == 0 ? 7 : p);
}

}  // namespace

// Lines and corners as - | +, arrows as their ASCII look-alikes. The shades keep their
// order, light . medium : dark #, and blocks are #: the desktop (light) then stays apart from
// the logo's frame (blocks), and a scroll bar's track (light) from its thumb (a block).
wchar_t AsciiStandIn(long cp) {
  if (cp >= 0x20 && cp < 0x7f) return static_cast<wchar_t>(cp);
  if (cp == 0x2500 || cp == 0x2550) return L'-';
  if (cp == 0x2502 || cp == 0x2551) return L'|';
  if (cp >= 0x2500 && cp <= 0x257f) return L'+';
  if (cp == 0x2591) return L'.';
  if (cp == 0x2592) return L':';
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

TerminalFit FitOfTerminal(const char* term) {
  int found = 0;
  if (setupterm(term, STDOUT_FILENO, &found) != OK) return TerminalFit::kUnknown;
  // A terminal that cannot put its cursor anywhere (TERM=dumb, an editor's shell buffer)
  // would show nothing of the screen.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool moves = cup && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return moves ? TerminalFit::kFits : TerminalFit::kNoCursorMoves;
}

void AppendCapability(std::string& out, const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s && s != reinterpret_cast<char*>(-1)) AppendWithoutPadding(out, s);
}

void TerminalLook::SetUp() {
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int c = 0; c < 256; ++c) {
    long cp = DecodeUtf8(Cp437Glyph(static_cast<unsigned char>(c)));
    glyph_[c] = utf8_ ? static_cast<wchar_t>(cp) : AsciiStandIn(cp);
  }
  SetUpColours();
}

int TerminalLook::CharKey(wchar_t ch) const {
  if (ch == 127) return kKeyBackspace;  // what most terminals send for Backspace
  if (ch > 0 && ch < 128) return static_cast<int>(ch);
  for (int c = 128; c < 256; ++c)
    if (glyph_[c] == ch && utf8_) return c;
  return 0;
}

void TerminalLook::SetUpColours() {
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

void TerminalLook::CellLook(const Cell& cell, attr_t* look, short* pair) const {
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

// Attributes off, then bold, blink, reverse and the colours as the cell has them.
std::string TerminalLook::Look(const Cell& cell) const {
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

std::string TerminalLook::ColouredRows(const Video& video, int row1, int row2,
                                       bool skip_empty) const {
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

}  // namespace cronella
