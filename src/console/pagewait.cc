/*
 * Holds a page on screen until the user goes on (button 1) or quits (button 2). PageWait draws the
 * status line and clicks, then Choose loops over dialog events until one decides the answer. The
 * focus index lives in Choose alone, so PageWait puts both buttons back to their starting look
 * afterwards.
 */
#include "console/pagewait.h"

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
        // An id other than 1 or 2 decides nothing, and the wait goes on.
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

bool PageWait(Context& ctx, int clicks, const std::string& what) {
  ctx.video.Color(15, 1);
  StatusLine(ctx, "Press [Space], [Enter], or [ESC] to Quit");
  for (int i = 0; i < clicks; ++i) Click(ctx);
  const bool go_on = Choose(ctx, what);
  SetButtonState(ctx, kQuit, kButtonNormal);
  SetButtonState(ctx, kGoOn, kButtonFocused);
  return go_on;
}

}  // namespace cronella
