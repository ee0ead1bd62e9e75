// The mouse driver's operations as the program uses them: show, hide, reset, read. A terminal
// draws its own pointer, so show and hide only keep the program's view of it; reading gives
// the position and buttons as last reported.
#pragma once

#include "platform/console.h"
#include "platform/context.h"

namespace cronella {

void MouseShow(Context& ctx);
void MouseHide(Context& ctx);
/// Resets the driver: the pointer hidden, as after a DOS mouse reset.
void MouseReset(Context& ctx);
bool MousePointerShown(Context& ctx);
/// Row, column (1-based) and buttons.
MouseState MouseRead(Context& ctx);

}  // namespace cronella
