#include "console/report.h"

#include "toolkit/controls.h"
#include "toolkit/screens.h"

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
  ctx.video.Color(15, 1);
  StatusLine(ctx, text);
  ctx.console.Flush(ctx.video);  // progress texts show while the work goes on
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
