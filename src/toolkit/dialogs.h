// The alert box and the list box: modal, one call each, returning the choice.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

/// A modal window with `text` split into lines at "|" and centred (print_style 1: each line
/// from the window's first column). The non-empty captions become push buttons on the last
/// row; an empty first caption gives one "OK". Returns the chosen button 1-3: Enter or Space
/// take the focused one (button 1 at first), Tab/Down and Shift+Tab/Up move the focus, a click
/// chooses; Escape returns the number of the button captioned "Cancel", else 0.
int AlertBox(Context& ctx, const std::string& text, int row1, int col1, int row2, int col2,
             const std::string& caption1, const std::string& caption2 = "",
             const std::string& caption3 = "", int print_style = 0);

/// A modal list (rows 4-20, centred on column 40, 12 items visible, a scroll bar, "OK" and
/// "Cancel"); width clamped to 14-55. Returns the 1-based index, 0 for Cancel or Escape.
/// The bar starts on item `initial` (1-based; the first when 0 or out of range). The wheel
/// moves it a line a notch, three with Shift.
int ListBox(Context& ctx, const std::vector<std::string>& items, int width,
            const std::string& title, int initial = 0);

}  // namespace cronella
