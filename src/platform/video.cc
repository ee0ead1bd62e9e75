/*
 * Keeps a text screen as a grid of character cells with 1-based rows and columns. Print writes at
 * a cursor in the current colours and scrolls within the rows set by PrintArea, while PutText,
 * PutChar and Fill write at given positions, clip to the screen and leave the cursor alone.
 * RowText and Text read the characters back.
 */
#include "platform/video.h"

#include <algorithm>

namespace cronella {

Video::Video() {
  for (Cell& c : cells_) c = Cell{};
  page2_ = cells_;
}

// A negative argument keeps that colour as it is.
void Video::Color(int fg, int bg) {
  if (fg >= 0) fg_ = fg & 31;
  if (bg >= 0) bg_ = bg & 7;
}

// Bit 7 becomes 16 in the foreground: 0x9E gives foreground 30, background 1.
void Video::SetAttr(uint8_t a) {
  fg_ = (a & 15) | ((a & 0x80) ? 16 : 0);
  bg_ = (a >> 4) & 7;
}

void Video::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
}

void Video::NextLine() {
  col_ = 1;
  if (row_ >= bottom_) {
    ScrollUp(top_, bottom_, attr());
    row_ = bottom_;
  } else {
    ++row_;
  }
}

void Video::Print(const std::string& text, bool newline) {
  for (char c : text) {
    // Wrapping waits for the next character, so a full row followed by a newline advances only
    // once.
    if (col_ > kCols) NextLine();
    cells_[Index(row_, col_)] = Cell{static_cast<uint8_t>(c), attr()};
    ++col_;
  }
  if (newline) {
    NextLine();
  } else if (col_ > kCols && row_ < bottom_) {
    // The next PRINT goes on at the start of the following row.
    col_ = 1;
    ++row_;
  } else if (col_ > kCols) {
    // A full bottom row does not scroll until more is printed.
    col_ = kCols;
  }
}

void Video::PutText(int row, int col, const std::string& text, uint8_t a) {
  if (row < 1 || row > kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 1) continue;
    if (c > kCols) break;
    cells_[Index(row, c)] = Cell{static_cast<uint8_t>(text[i]), a};
  }
}

void Video::PutChar(int row, int col, uint8_t ch, uint8_t a) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  cells_[Index(row, col)] = Cell{ch, a};
}

// Call this after writing the text, since the writers replace whole cells.
void Video::Highlight(int row, int col1, int col2) {
  if (row < 1 || row > kRows) return;
  for (int c = std::max(col1, 1); c <= std::min(col2, kCols); ++c) cells_[Index(row, c)].highlight = true;
}

void Video::Fill(int row1, int col1, int row2, int col2, uint8_t ch, uint8_t a) {
  for (int r = std::max(row1, 1); r <= std::min(row2, kRows); ++r)
    for (int c = std::max(col1, 1); c <= std::min(col2, kCols); ++c) cells_[Index(r, c)] = Cell{ch, a};
}

void Video::PrintArea(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  // Clamping against the new top keeps at least one row: (10, 4) becomes 10 to 10.
  bottom_ = std::clamp(bottom, top_, kRows);
  row_ = top_;
  col_ = 1;
}

void Video::Clear() {
  Fill(top_, 1, bottom_, kCols, ' ', attr());
  row_ = top_;
  col_ = 1;
}

void Video::ScrollUp(int top, int bottom, uint8_t a) {
  // Going downwards reads each row before it is overwritten.
  for (int r = top; r < bottom; ++r)
    for (int c = 1; c <= kCols; ++c) cells_[Index(r, c)] = cells_[Index(r + 1, c)];
  for (int c = 1; c <= kCols; ++c) cells_[Index(bottom, c)] = Cell{' ', a};
}

std::string Video::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= kCols; ++c) s += static_cast<char>(At(row, c).ch);
  return s;
}

std::string Video::Text() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string line = RowText(r);
    size_t end = line.find_last_not_of(' ');
    // Blank rows are dropped, so line numbers here need not match screen rows.
    if (end == std::string::npos) continue;
    out += line.substr(0, end + 1);
    out += '\n';
  }
  return out;
}

}  // namespace cronella
