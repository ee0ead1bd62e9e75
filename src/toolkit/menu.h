// The pull-down menu bar on row 1: up to ten menus of up to twenty items, short-cut keys,
// access letters, and a selection that the caller takes after MenuInkey reports it.
//
// F10 or a click on a title opens the bar (Alt+letter too, where the terminal gives it); in an
// open menu the arrows move, Enter or the item's access letter selects, Escape closes.
#pragma once

#include <string>

#include "platform/context.h"

namespace cronella {

/// Item states: 0 disabled (grey, not selectable), 1 enabled, 2 enabled and marked.
enum MenuItemState : int { kMenuDisabled = 0, kMenuEnabled = 1, kMenuMarked = 2 };

/// What MenuInkey returns once a selection is made (never a key code).
inline constexpr int kMenuSelection = 0x10000;

/// Defines menu `menu` (1-10): item 0 is its title, items 1-20 its entries. "-" is a
/// separator line. `access` is the 1-based position of the access letter in `text` (0: none).
void MenuItemDefine(Context& ctx, int menu, int item, const std::string& text, int state,
                    int access);
/// A short-cut key for an item: an ASCII key (compared without case) or an extended key
/// (kKeyF1, ...), as Key codes of platform/console.h.
void MenuItemKey(Context& ctx, int menu, int item, int key);
/// Changes an item's state.
void MenuItemState(Context& ctx, int menu, int item, int state);
/// Forgets every menu (before the bar is defined anew).
void MenuClear(Context& ctx);
/// Item colours fg on bg, access letters, disabled items, and the selection bar with its
/// access letters.
void MenuColors(Context& ctx, int item_fg, int item_bg, int access_fg, int disabled_fg,
                int bar_fg, int bar_bg, int bar_access_fg);
/// Draws the bar on row 1: the row in the item colours, then the titles.
void MenuShow(Context& ctx);
/// Waits up to `timeout` seconds for one key or mouse action and handles it. Returns 0 when
/// nothing came, kMenuSelection when a selection is now pending, else the key (mouse actions
/// that are not the bar's give 0). An open pull-down is handled to its end inside the call.
int MenuInkey(Context& ctx, double timeout = 0.5);
/// A left-button press that the last MenuInkey read but the bar did not take (off row 1, or
/// on no title): true once, with its position, so that the caller's own click areas work.
bool MenuTakeClick(Context& ctx, MouseState* click);
/// True while a selection waits to be taken.
bool MenuPending(Context& ctx);
/// The pending (or last taken) selection's menu number.
int MenuNumber(Context& ctx);
/// The pending selection's item number; reading it takes the selection (no longer pending).
int MenuItemNumber(Context& ctx);
/// The bar on or off: off, MenuInkey hands every key back and short-cuts do nothing.
void MenuOn(Context& ctx, bool on);

}  // namespace cronella
