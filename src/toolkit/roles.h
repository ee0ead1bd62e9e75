// The toolkit's own looks, by role. Colours that a caller gives (window, text and title
// colours, the menu colours of the console) stay with the caller; everything the toolkit
// draws on its own comes from this one table.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace cronella {

enum class Role : int {
  kShadow,          // cells beside and below a window keep their character, dimmed
  kButton,          // push button, normal
  kButtonFocused,   // push button with the focus
  kToggleFocused,   // check box or option button with the focus
  kListItem,        // list box rows
  kListSelection,   // the highlighted list box row
  kListSelectionIdle,  // the highlighted row while the buttons have the focus
  kScrollBar,       // list box scroll bar track and arrows
  kCloseBox,        // the close box at the frame's top-left
  kAlertText,       // alert box text
  kAlertFrame,      // alert box frame
  kCount
};

struct RoleColor {
  int fg;
  int bg;
};

/// One table, indexed by Role.
inline constexpr RoleColor kRoleColors[static_cast<int>(Role::kCount)] = {
    {8, 0},   // kShadow
    {0, 7},   // kButton
    {15, 2},  // kButtonFocused
    {15, 2},  // kToggleFocused
    {0, 7},   // kListItem
    {15, 1},  // kListSelection
    {0, 3},   // kListSelectionIdle
    {1, 7},   // kScrollBar
    {15, 4},  // kCloseBox
    {0, 7},   // kAlertText
    {4, 7},   // kAlertFrame
};

constexpr RoleColor RoleColors(Role r) { return kRoleColors[static_cast<int>(r)]; }
constexpr uint8_t RoleAttr(Role r) { return Attr(RoleColors(r).fg, RoleColors(r).bg); }

}  // namespace cronella
