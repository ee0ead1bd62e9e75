/*
 * Keeps the pointer's visibility as a flag in the shared ToolkitState and counts resets there;
 * only MouseRead goes to the console.
 */
#include "toolkit/mouse.h"

#include "toolkit/state.h"

namespace cronella {

void MouseShow(Context& ctx) { Toolkit(ctx).pointer_shown = true; }

void MouseHide(Context& ctx) { Toolkit(ctx).pointer_shown = false; }

void MouseReset(Context& ctx) {
  ToolkitState& tk = Toolkit(ctx);
  tk.pointer_shown = false;
  ++tk.mouse_resets;
}

bool MousePointerShown(Context& ctx) { return Toolkit(ctx).pointer_shown; }

MouseState MouseRead(Context& ctx) { return ctx.console.Mouse(); }

}  // namespace cronella
