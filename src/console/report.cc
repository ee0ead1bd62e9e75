/*
 * Opens the two windows of a paged listing, remembers the lines printed there and waits at the end
 * of a page. The caller notes its lines with Add; PageWait then runs the event loop, in which the
 * wheel moves the view over them. lines_ keeps the whole listing, page_start_ marks the page
 * printed last and top_ the first line in view, with 0 <= top_ <= page_start_. The view is back at
 * page_start_ before PageWait returns, so the caller can print on.
 */
#include "console/report.h"

#include <algorithm>

#include "support/text.h"
#include "toolkit/state.h"
#include "toolkit/controls.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kGoOn = 1;
constexpr int kQuit = 2;

bool Choose(Context& ctx, const std::string& what, ShownLines* shown) {
  int focus = kGoOn;
  for (;;) {
    switch (DialogStep(ctx, focus, 0, what)) {
      case kEventWheel:
        // A wait without noted lines ignores the wheel.
        if (shown) shown->Wheel(ctx, DialogQuery(ctx, 4));
        break;
      case kEventButton: {
        const int id = DialogQuery(ctx, 1);
        if (id == kGoOn || id == kQuit) return id == kGoOn;
        break;
      }
      case kEventEnter:
      case kEventSpace:
        return focus == kGoOn;
      case kEventEscape:
      case kEventCloseBox:
      case kEventMenu:
        return false;
      case kEventTab:
      case kEventShiftTab:
      case kEventUp:
      case kEventDown:
        focus = focus == kGoOn ? kQuit : kGoOn;
        break;
      default:
        break;
    }
  }
}

}  // namespace

void ReportStatus(Context& ctx, const std::string& text) {
  StatusMessage(ctx, text);
  ctx.console.Flush(ctx.video);  // progress texts show while the work goes on
}

void OpenListingWindows(Context& ctx, const std::string& head1, const std::string& head2,
                        int width, const std::string& title, int title_col) {
  OpenWindow(ctx, kListingHeader, WindowSpec::At(4, 2, 5, 79).Text(0, 4).Colors(7, 4).Highlight(15).Frame(2));
  WindowColor(ctx, 3, 4);
  WindowLocate(ctx, 1, 1);
  WindowPrint(ctx, Fixed(head1, width));
  WindowLocate(ctx, 2, 1);
  WindowPrint(ctx, Fixed(head2, width));
  OpenWindow(ctx, kListingList,
             WindowSpec::At(8, 2, 22, 79).Text(0, 4).Colors(7, 1).Highlight(15).WithCloseBox()
                 .Frame(2));
  WindowColor(ctx, 14, 1);
  WindowLocate(ctx, 0, title_col);
  WindowPrint(ctx, title);
}

void ShownLines::Add(int row, const std::string& text, int fg, int bg) {
  // The size is taken before the push, so page_start_ becomes the index of this very line: with 15
  // lines noted, a line for row 1 sets it to 15.
  if (row <= 1) page_start_ = static_cast<int>(lines_.size());
  lines_.push_back({text, fg, bg});
  top_ = page_start_;
}

void ShownLines::Wheel(Context& ctx, int lines) {
  // With page_start_ and top_ at 15, -3 gives 12 and a following 5 gives 15, not 17. On the first
  // page both bounds are 0, so nothing moves or is redrawn.
  const int top = std::clamp(top_ + lines, 0, page_start_);
  if (top == top_) return;
  top_ = top;
  Draw(ctx);
}

void ShownLines::Latest(Context& ctx) {
  if (top_ == page_start_) return;
  top_ = page_start_;
  Draw(ctx);
}

void ShownLines::Draw(Context& ctx) const {
  ToolkitWindow* w = Toolkit(ctx).Current();
  if (!w) return;
  const uint8_t blank = Attr(w->spec.window_fg, w->spec.window_bg);
  for (int row = 1; row <= rows_; ++row) {
    // Each row is blanked over the window's width first, so a shorter line, or a row past the last
    // line, keeps nothing of the earlier view.
    ctx.video.Fill(ScreenRow(*w, row), w->spec.col1, ScreenRow(*w, row), w->spec.col2, ' ', blank);
    const int index = top_ + row - 1;
    if (index >= static_cast<int>(lines_.size())) continue;
    WindowLocate(ctx, row, col_);
    WindowColor(ctx, lines_[index].fg, lines_[index].bg);
    WindowPrint(ctx, lines_[index].text);
  }
}

bool PageWait(Context& ctx, int clicks, const std::string& what, ShownLines* shown) {
  ReportStatus(ctx, "Press [Space], [Enter], or [ESC] to Quit");
  for (int i = 0; i < clicks; ++i) Click(ctx);
  const bool go_on = Choose(ctx, what, shown);
  if (shown) shown->Latest(ctx);
  SetButtonState(ctx, kQuit, kButtonNormal);
  SetButtonState(ctx, kGoOn, kButtonFocused);
  return go_on;
}

}  // namespace cronella
