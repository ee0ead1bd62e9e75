// What the console's report windows (verification, node status) share: the status line, and
// the wait at the end of a page, where button 1 goes on and button 2 quits.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

/// `text` centred on row 25 in 15 on 1 (empty clears it), shown at once.
void ReportStatus(Context& ctx, const std::string& text);

/// The window handles of a listing.
inline constexpr int kListingHeader = 2;
inline constexpr int kListingList = 3;

/// The two windows of a listing (the node status, a node's events): window 2 at rows 4-5 with
/// the two heading lines in 3 on 4, each padded to `width`, and window 3 at rows 8-22 in 7 on 1
/// with a close box and `title` on its top frame line from `title_col` in 14 on 1. Window 3 is
/// the current window after.
void OpenListingWindows(Context& ctx, const std::string& head1, const std::string& head2,
                        int width, const std::string& title, int title_col);

/// The lines a paged listing has shown in the current window, so that the mouse wheel can bring
/// earlier ones back while it waits at the end of a page. Each line is noted as it is printed,
/// with its window row (row 1 starts a page); the wheel moves the view a line at a time, never
/// past the page now shown, which Latest() puts back as it was printed.
class ShownLines {
 public:
  /// Pages of `rows` rows, lines printed from window column `col`.
  ShownLines(int rows, int col) : rows_(rows), col_(col) {}
  void Add(int row, const std::string& text, int fg, int bg);
  /// Scrolls the view by `lines` (negative: back to earlier lines) and redraws the rows.
  void Wheel(Context& ctx, int lines);
  /// The page as printed again, if the wheel moved the view.
  void Latest(Context& ctx);
  /// The first line shown (0-based), for tests.
  int top() const { return top_; }

 private:
  struct Line {
    std::string text;
    int fg, bg;
  };
  void Draw(Context& ctx) const;

  int rows_, col_;
  std::vector<Line> lines_;
  int page_start_ = 0;  // the first line of the page printed last
  int top_ = 0;
};

/// Shows "Press [Space], [Enter], or [ESC] to Quit" on the status line, clicks `clicks` times
/// and waits in the current window, whose buttons 1 and 2 are already created. The focus index
/// starts at 1 and is drawn on the buttons; Tab, Shift+Tab, Up and Down switch it. True (go on)
/// for a click on button 1, or Enter or Space with the index at 1; false for a click on button
/// 2, Enter or Space with the index at 2, Escape, the close box, or a menu selection made from
/// the window (which stays pending for the main loop). Button 1 is drawn focused again after.
/// With `shown`, the wheel scrolls over the lines shown so far; the page is put back after.
bool PageWait(Context& ctx, int clicks, const std::string& what, ShownLines* shown = nullptr);

}  // namespace cronella
