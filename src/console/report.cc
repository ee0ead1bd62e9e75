#include "console/report.h"

#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kGoOn = 1;
constexpr int kQuit = 2;

bool Choose(Context& ctx, const std::string& what) {
  int focus = kGoOn;
  for (;;) {
    switch (DialogStep(ctx, focus, 0, what)) {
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

bool PageWait(Context& ctx, int clicks, const std::string& what) {
  ReportStatus(ctx, "Press [Space], [Enter], or [ESC] to Quit");
  for (int i = 0; i < clicks; ++i) Click(ctx);
  const bool go_on = Choose(ctx, what);
  SetButtonState(ctx, kQuit, kButtonNormal);
  SetButtonState(ctx, kGoOn, kButtonFocused);
  return go_on;
}

}  // namespace cronella
