/*
 * Draws windows straight into the cell screen and undoes them from saved cells. Opening saves the
 * covered rectangle, shadow included, before drawing, then puts the window on top and makes it
 * current. Closing hands the saved cells back to the screen, or to windows lying above. Printing,
 * boxes, separators and scrolling act on the current window, whose position and colours carry over
 * between calls. With no window open, colour, position and print go to the screen itself, while
 * the other drawing calls do nothing.
 */
#include "toolkit/window.h"

#include <algorithm>

#include "toolkit/roles.h"
#include "toolkit/state.h"

namespace cronella {

namespace {

struct FrameChars {
  uint8_t tl, h, tr, v, bl, br, join_l, join_r;
};
constexpr FrameChars kSingle = {218, 196, 191, 179, 192, 217, 195, 180};
// The joins here differ from the plain sides because WindowSeparator draws its line with 196
// whatever the frame kind.
constexpr FrameChars kDouble = {201, 205, 187, 186, 200, 188, 199, 182};

const FrameChars* Frame(const WindowSpec& spec) {
  if (spec.frame == 1) return &kSingle;
  if (spec.frame == 2) return &kDouble;
  return nullptr;
}

// The rectangle a window covers, its shadow included (a frameless window has none).
void Covered(const WindowSpec& s, int* r1, int* c1, int* r2, int* c2) {
  *r1 = s.row1 - 1;
  *c1 = s.col1 - 1;
  *r2 = s.row2 + 1 + (s.frame ? 1 : 0);
  *c2 = s.col2 + 1 + (s.frame ? 2 : 0);
}

bool Inside(const SavedCells& s, int r, int c) {
  return r >= s.row1 && r <= s.row2 && c >= s.col1 && c <= s.col2;
}

// Cells lie row by row, so the caller must check Inside first. With a saved rectangle from row 2,
// column 4 to column 43 the width is 40, and cell (3, 5) is at index 1 * 40 + 1 = 41.
Cell& SavedAt(SavedCells& s, int r, int c) {
  return s.cells[(r - s.row1) * (s.col2 - s.col1 + 1) + (c - s.col1)];
}

void DrawWindow(Video& v, const ToolkitWindow& w) {
  const WindowSpec& s = w.spec;
  const uint8_t frame_attr = Attr(s.window_fg, s.window_bg);
  const int top = s.row1 - 1, bottom = s.row2 + 1, left = s.col1 - 1, right = s.col2 + 1;
  // The interior is filled in the window colours, as a scroll clears it; the text colours
  // are for what is printed.
  v.Fill(top, left, bottom, right, ' ', frame_attr);
  if (const FrameChars* f = Frame(s)) {
    for (int c = s.col1; c <= s.col2; ++c) {
      v.PutChar(top, c, f->h, frame_attr);
      v.PutChar(bottom, c, f->h, frame_attr);
    }
    for (int r = s.row1; r <= s.row2; ++r) {
      v.PutChar(r, left, f->v, frame_attr);
      v.PutChar(r, right, f->v, frame_attr);
    }
    v.PutChar(top, left, f->tl, frame_attr);
    v.PutChar(top, right, f->tr, frame_attr);
    v.PutChar(bottom, left, f->bl, frame_attr);
    v.PutChar(bottom, right, f->br, frame_attr);
    // Shadow: two columns on the right, one row below; the characters stay readable.
    const uint8_t shadow = RoleAttr(Role::kShadow);
    // For an interior of rows 10-15 and columns 20-40, right is 41 and bottom is 16: this darkens
    // columns 42-43 on rows 10-17, and the loop below darkens row 17 from column 21 to 43. Parts
    // off the screen are skipped.
    for (int r = s.row1; r <= bottom + 1; ++r)
      for (int c = right + 1; c <= right + 2; ++c)
        if (r >= 1 && r <= Video::kRows && c >= 1 && c <= Video::kCols) v.At(r, c).attr = shadow;
    if (bottom + 1 <= Video::kRows)
      for (int c = std::max(left + 2, 1); c <= std::min(right + 2, Video::kCols); ++c)
        v.At(bottom + 1, c).attr = shadow;
  }
  if (!s.title.empty()) {
    // The title is cut to the interior width, so even a full-length one leaves both corners
    // standing.
    std::string t = s.title.substr(0, std::max(0, right - left - 1));
    int width = right - left + 1;
    int col = left + (width - static_cast<int>(t.size())) / 2;
    v.PutText(top, col, t, Attr(s.title_color, s.window_bg));
  }
  // Drawn last because it replaces the top left corner.
  if (s.close_box) v.PutChar(top, left, 254, RoleAttr(Role::kCloseBox));
}

// Writes text at a window position, cut at the window's edges (frame lines may use the
// frame columns too).
void PutClipped(Video& v, const ToolkitWindow& w, int row, int col, const std::string& text,
                uint8_t attr) {
  const int rows = InteriorRows(w);
  if (row < 0 || row > rows + 1) return;
  const bool frame_row = row == 0 || row == rows + 1;
  // On a frame row the text may also use columns 0 and InteriorCols + 1; elsewhere it must not
  // touch the side lines.
  const int lo = frame_row ? 0 : 1;
  const int hi = frame_row ? InteriorCols(w) + 1 : InteriorCols(w);
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Characters left of the edge are skipped one by one, since later ones may still fall inside;
    // past the right edge nothing more can.
    if (c < lo) continue;
    if (c > hi) break;
    v.PutChar(ScreenRow(w, row), ScreenCol(w, c), static_cast<uint8_t>(text[i]), attr);
  }
}

}  // namespace

void OpenWindow(Context& ctx, int handle, const WindowSpec& spec) {
  ToolkitState& tk = Toolkit(ctx);
  // Reusing an open handle closes the old window first, which keeps handles unique for Find and
  // saves the screen without the old picture.
  if (tk.Find(handle)) CloseWindow(ctx, handle);
  ToolkitWindow w;
  w.handle = handle;
  w.spec = spec;
  w.fg = spec.text_fg;
  w.bg = spec.text_bg;
  int r1, c1, r2, c2;
  Covered(spec, &r1, &c1, &r2, &c2);
  w.beneath = SaveCells(ctx.video, r1, c1, r2, c2);
  DrawWindow(ctx.video, w);
  tk.windows.push_back(std::move(w));
  tk.current = handle;
}

void CloseWindow(Context& ctx, int handle) {
  ToolkitState& tk = Toolkit(ctx);
  // Closing from the top down means that no window lies above the one being closed, so its cells
  // go straight to the screen.
  if (handle == 0) {
    while (!tk.windows.empty()) CloseWindow(ctx, tk.windows.back().handle);
    return;
  }
  auto it = std::find_if(tk.windows.begin(), tk.windows.end(),
                         [handle](const ToolkitWindow& w) { return w.handle == handle; });
  if (it == tk.windows.end()) return;
  // A window beneath others: what it saved goes into the saved cells of the first window
  // above that covers each cell, so that closing those later restores the screen exactly.
  SavedCells& mine = it->beneath;
  for (int r = mine.row1; r <= mine.row2; ++r)
    for (int c = mine.col1; c <= mine.col2; ++c) {
      Cell cell = SavedAt(mine, r, c);
      bool covered = false;
      // The nearest window above saved the closing window's picture at this cell, so that copy is
      // the one to replace. Windows higher up hold the picture of the nearer one and stay as they
      // are.
      for (auto above = it + 1; above != tk.windows.end(); ++above)
        if (Inside(above->beneath, r, c)) {
          SavedAt(above->beneath, r, c) = cell;
          covered = true;
          break;
        }
      if (!covered) ctx.video.At(r, c) = cell;
    }
  // Erased after the copying, because `mine` refers into this element. The top remaining window
  // then becomes current, even if another one was current before the call.
  tk.windows.erase(it);
  tk.current = tk.windows.empty() ? 0 : tk.windows.back().handle;
}

int CurrentWindow(Context& ctx) { return Toolkit(ctx).current; }

void WindowColor(Context& ctx, int fg, int bg) {
  if (ToolkitWindow* w = Toolkit(ctx).Current()) {
    w->fg = fg;
    w->bg = bg;
  } else {
    ctx.video.Color(fg, bg);
  }
}

void WindowLocate(Context& ctx, int row, int col) {
  if (ToolkitWindow* w = Toolkit(ctx).Current()) {
    w->row = row;
    w->col = col;
  } else {
    ctx.video.Locate(row, col);
  }
}

void WindowPrint(Context& ctx, const std::string& text, PrintMode mode) {
  ToolkitWindow* w = Toolkit(ctx).Current();
  if (!w) {
    // Without a window there is no width to centre in, so kCentered acts as kNewLine.
    ctx.video.Print(text, mode != PrintMode::kStay);
    return;
  }
  int col = w->col;
  // With 21 interior columns and 7 characters this gives (21 - 7) / 2 + 1 = 8. Text wider than the
  // window starts at column 1 and loses its end.
  if (mode == PrintMode::kCentered)
    col = std::max(1, (InteriorCols(*w) - static_cast<int>(text.size())) / 2 + 1);
  PutClipped(ctx.video, *w, w->row, col, text, Attr(w->fg, w->bg));
  if (mode == PrintMode::kStay) {
    // The position advances by the full length even when the text was cut, so a further kStay
    // print stays beyond the edge.
    w->col = col + static_cast<int>(text.size());
  } else {
    // Nothing scrolls here: once the row passes the bottom frame line, PutClipped drops the text
    // until the position is set again.
    ++w->row;
    w->col = 1;
  }
}

void WindowSeparator(Context& ctx, int row) {
  ToolkitWindow* w = Toolkit(ctx).Current();
  if (!w) return;
  const FrameChars* f = Frame(w->spec);
  const uint8_t attr = Attr(w->spec.window_fg, w->spec.window_bg);
  std::string line(InteriorCols(*w), static_cast<char>(196));
  PutClipped(ctx.video, *w, row, 1, line, attr);
  // The joins replace side lines, so they are left out on the top and bottom frame rows and in
  // frameless windows.
  if (f && row >= 1 && row <= InteriorRows(*w)) {
    ctx.video.PutChar(ScreenRow(*w, row), ScreenCol(*w, 0), f->join_l, attr);
    ctx.video.PutChar(ScreenRow(*w, row), ScreenCol(*w, InteriorCols(*w) + 1), f->join_r, attr);
  }
}

void WindowBox(Context& ctx, int row1, int col1, int row2, int col2) {
  ToolkitWindow* w = Toolkit(ctx).Current();
  if (!w || row2 < row1 || col2 < col1) return;
  const uint8_t attr = Attr(w->fg, w->bg);
  // Columns 14 to 21 give 21 - 14 - 1 = 6 characters between the corners. A box one column wide
  // gives -1, raised to 0 below, and is drawn with its left-hand characters alone.
  const int inner = col2 - col1 - 1;
  const std::string h(std::max(inner, 0), static_cast<char>(196));
  // A box of one row has no room for corners and becomes a plain horizontal line.
  if (row1 == row2) {
    PutClipped(ctx.video, *w, row1, col1, std::string(col2 - col1 + 1, static_cast<char>(196)),
               attr);
    return;
  }
  PutClipped(ctx.video, *w, row1, col1, std::string(1, static_cast<char>(218)) + h +
                                            (col2 > col1 ? std::string(1, static_cast<char>(191)) : ""),
             attr);
  // The sides are written as separate characters, so whatever stands inside the box is kept.
  for (int r = row1 + 1; r < row2; ++r) {
    PutClipped(ctx.video, *w, r, col1, std::string(1, static_cast<char>(179)), attr);
    if (col2 > col1) PutClipped(ctx.video, *w, r, col2, std::string(1, static_cast<char>(179)), attr);
  }
  PutClipped(ctx.video, *w, row2, col1, std::string(1, static_cast<char>(192)) + h +
                                            (col2 > col1 ? std::string(1, static_cast<char>(217)) : ""),
             attr);
}

void WindowScroll(Context& ctx, int lines) {
  ToolkitWindow* w = Toolkit(ctx).Current();
  if (!w || lines <= 0) return;
  Video& v = ctx.video;
  const WindowSpec& s = w->spec;
  const uint8_t attr = Attr(s.window_fg, s.window_bg);
  const int rows = InteriorRows(*w);
  // Rows are filled from the top down because each source row lies below its target and must be
  // read before it is overwritten. Just the cells move: the print position and the stored buttons
  // and fields keep their coordinates.
  for (int r = s.row1; r <= s.row2; ++r) {
    const int from = r + lines;
    for (int c = s.col1; c <= s.col2; ++c) {
      if (r < 1 || r > Video::kRows || c < 1 || c > Video::kCols) continue;
      // With 18 rows and lines = 2, the top 16 rows take their content from two rows below and the
      // last two are blanked. A scroll by the full height or more blanks the whole interior.
      if (lines < rows && from <= s.row2 && from <= Video::kRows)
        v.At(r, c) = v.At(from, c);
      else
        v.At(r, c) = Cell{' ', attr};
    }
  }
}

}  // namespace cronella
