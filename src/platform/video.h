// The cell screen: 80 x 25 cells of one CP437 byte and one attribute byte (bits 0-3
// foreground, 4-6 background, 7 blink), a cursor, and a second page for screen-burn
// protection. Everything the programs show is drawn here with BASIC-like operations; a backend
// (terminal or headless) shows it. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cronella {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  /// Part of a selection bar or a focused control: a terminal without colours shows it in
  /// reverse video, since its colours alone would not set it apart there. Any write clears it.
  bool highlight = false;
  bool operator==(const Cell& o) const {
    return ch == o.ch && attr == o.attr && highlight == o.highlight;
  }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};

/// Attribute byte of a colour pair: foreground 0-15 (+16 blinks), background 0-7.
constexpr uint8_t Attr(int fg, int bg) {
  return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4) | ((fg & 16) ? 0x80 : 0));
}

class Video {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  using Page = std::array<Cell, kRows * kCols>;

  Video();

  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  Cell& At(int row, int col) { return cells_[Index(row, col)]; }
  const Page& cells() const { return cells_; }

  /// COLOR fg, bg; a negative value keeps that part.
  void Color(int fg, int bg = -1);
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  uint8_t attr() const { return Attr(fg_, bg_); }
  void SetAttr(uint8_t a);

  void Locate(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }
  void ShowCursor(bool visible) { cursor_visible_ = visible; }
  bool cursor_visible() const { return cursor_visible_; }

  /// PRINT: writes at the cursor in the current colours, wrapping at column 80 and scrolling
  /// the print area when the cursor passes its last row. With `newline` the cursor then goes
  /// to column 1 of the next row.
  void Print(const std::string& text, bool newline = false);
  /// Writes at a position without moving the cursor or scrolling (text is cut at column 80).
  void PutText(int row, int col, const std::string& text, uint8_t attr);
  void PutChar(int row, int col, uint8_t ch, uint8_t attr);
  /// Marks columns col1-col2 of a row as highlighted (see Cell::highlight).
  void Highlight(int row, int col1, int col2);
  /// Fills a rectangle.
  void Fill(int row1, int col1, int row2, int col2, uint8_t ch, uint8_t attr);

  /// VIEW PRINT top TO bottom.
  void PrintArea(int top, int bottom);
  /// CLS: clears the print area in the current colours; cursor to its first row.
  void Clear();
  /// Scrolls rows top..bottom up by one, the new row in `attr`.
  void ScrollUp(int top, int bottom, uint8_t attr);

  /// Copies the visible page to page 2, and back.
  void SaveToPage2() { page2_ = cells_; }
  void RestoreFromPage2() { cells_ = page2_; }

  /// One row's characters (80 bytes, CP437).
  std::string RowText(int row) const;
  /// The screen as a reader saw it: rows with trailing blanks cut, empty rows left out, each
  /// ended by a newline (CP437 bytes).
  std::string Text() const;

 private:
  static int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  void NextLine();

  Page cells_{};
  Page page2_{};
  int fg_ = 7;
  int bg_ = 0;
  int row_ = 1;
  int col_ = 1;
  int top_ = 1;
  int bottom_ = kRows;
  bool cursor_visible_ = false;
};

}  // namespace cronella
