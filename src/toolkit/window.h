// Dialog windows on the cell screen: up to ten, each restoring what was beneath it when closed.
// Positions inside a window count from its top frame line (row 0); the row after the last
// interior row is the bottom frame line. Both take text and push buttons.
#pragma once

#include <string>

#include "platform/context.h"

namespace cronella {

struct WindowSpec {
  int row1 = 1, col1 = 1, row2 = 1, col2 = 1;  // interior rows and columns
  int text_fg = 0, text_bg = 7;                // text colours: what is printed
  int window_fg = 4, window_bg = 7;            // frame, interior fill and scroll clearing
  int title_color = 15;                        // highlight / title colour
  bool movable = false;
  bool close_box = false;
  bool resizable = false;
  bool modal = true;
  int frame = 1;  // 0 none, 1 single, 2 double
  std::string title;  // up to 15 characters, centred on the top frame line

  /// Interior rows and columns; everything else as above, to be changed by the setters:
  /// WindowSpec::At(10, 20, 15, 60).Text(12, 7).Highlight(4).Modeless().Frame(2).Titled("x")
  static WindowSpec At(int row1, int col1, int row2, int col2) {
    WindowSpec s;
    s.row1 = row1;
    s.col1 = col1;
    s.row2 = row2;
    s.col2 = col2;
    return s;
  }
  WindowSpec& Text(int fg, int bg) { text_fg = fg, text_bg = bg; return *this; }
  WindowSpec& Colors(int fg, int bg) { window_fg = fg, window_bg = bg; return *this; }
  WindowSpec& Highlight(int color) { title_color = color; return *this; }
  WindowSpec& Frame(int kind) { frame = kind; return *this; }
  WindowSpec& Titled(std::string text) { title = std::move(text); return *this; }
  WindowSpec& Modeless() { modal = false; return *this; }
  WindowSpec& WithCloseBox() { close_box = true; return *this; }
};

enum class PrintMode { kStay, kNewLine, kCentered };

/// Opens window `handle` (1-10), saving the screen beneath; it becomes the current window.
void OpenWindow(Context& ctx, int handle, const WindowSpec& spec);
/// Closes one window (0: all), restoring the screen beneath.
void CloseWindow(Context& ctx, int handle);
/// The current window's handle, 0 when none is open.
int CurrentWindow(Context& ctx);
/// Sets the text colours of the current window.
void WindowColor(Context& ctx, int fg, int bg);
/// Sets the print position in the current window (row 0 = top frame line).
void WindowLocate(Context& ctx, int row, int col);
/// Prints at the position in the text colours: staying on the line, moving to the next, or
/// centred on the current line.
void WindowPrint(Context& ctx, const std::string& text, PrintMode mode = PrintMode::kStay);
/// A separator line across the window at interior row `row` (joined to the frame).
void WindowSeparator(Context& ctx, int row);
/// A single-line box inside the window, in window coordinates.
void WindowBox(Context& ctx, int row1, int col1, int row2, int col2);
/// Scrolls the interior up by `lines` (the window's height clears it).
void WindowScroll(Context& ctx, int lines);

}  // namespace cronella
