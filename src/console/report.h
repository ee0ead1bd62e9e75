// What the console's report windows (verification, node status) share: the status line, and
// the wait at the end of a page, where button 1 goes on and button 2 quits.
#pragma once

#include <string>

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

/// Shows "Press [Space], [Enter], or [ESC] to Quit" on the status line, clicks `clicks` times
/// and waits in the current window, whose buttons 1 and 2 are already created. The focus index
/// starts at 1 and is drawn on the buttons; Tab, Shift+Tab, Up and Down switch it. True (go on)
/// for a click on button 1, or Enter or Space with the index at 1; false for a click on button
/// 2, Enter or Space with the index at 2, Escape, the close box, or a menu selection made from
/// the window (which stays pending for the main loop). Button 1 is drawn focused again after.
bool PageWait(Context& ctx, int clicks, const std::string& what);

}  // namespace cronella
