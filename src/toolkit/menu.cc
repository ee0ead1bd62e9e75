/*
 * Keeps a menu bar with pull-downs in the toolkit state, where entry 0 of a menu is its title and
 * entries 1 to 20 are its items. The definition calls fill that table, and MenuInkey turns input
 * into a plain key, a stored click or a selection. A selection comes either from the open bar,
 * which RunMenu drives in a loop of its own, or straight from an item's shortcut key. Both ways
 * store it through Select; the caller then reads it with MenuNumber and MenuItemNumber.
 */
#include "toolkit/menu.h"

#include <algorithm>
#include <cctype>

#include "toolkit/state.h"

namespace cronella {

namespace {

constexpr int kMenus = 10;
constexpr int kItems = 20;
constexpr uint8_t kMarkGlyph = 251;  // a check mark beside items of state 2

bool ValidMenu(int menu) { return menu >= 1 && menu <= kMenus; }

// Alt+letter as DOS gives it: scan codes by keyboard row.
char AltLetter(int key) {
  static const struct {
    int first;
    const char* letters;
  } kRows[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};
  // Subtracting kExtended leaves the scan code: 33 falls in the row that starts at 30, at index 3,
  // which is F.
  if (key < kExtended) return 0;
  const int scan = key - kExtended;
  for (const auto& r : kRows) {
    const int n = static_cast<int>(std::char_traits<char>::length(r.letters));
    if (scan >= r.first && scan < r.first + n) return r.letters[scan - r.first];
  }
  return 0;
}

// The access field is a 1-based position in the text, so "Exit" with 2 gives X. A position outside
// the text means no letter, returned as 0.
char AccessLetter(const MenuEntry& e) {
  if (e.access < 1 || e.access > static_cast<int>(e.text.size())) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(e.text[e.access - 1])));
}

bool Separator(const MenuEntry& e) { return e.text == "-"; }
bool Selectable(const MenuEntry& e) { return e.defined && !Separator(e) && e.state != kMenuDisabled; }

// The highest defined item number, not how many there are: with 1, 2 and 5 defined it is 5, and
// the pull-down keeps rows for 3 and 4.
int ItemCount(const ToolkitState& tk, int menu) {
  int n = 0;
  for (int i = 1; i <= kItems; ++i)
    if (tk.menus[menu][i].defined) n = i;
  return n;
}

// Title columns on row 1: each title takes its text with a blank on either side.
int TitleCol(const ToolkitState& tk, int menu) {
  // With "File" and "Edit" as menus 1 and 2, the first title starts at 2 and takes 4 + 2 columns,
  // so the second starts at 8.
  int col = 2;
  for (int m = 1; m < menu; ++m)
    if (tk.menus[m][0].defined) col += static_cast<int>(tk.menus[m][0].text.size()) + 2;
  return col;
}

int TitleAt(const ToolkitState& tk, int col) {
  for (int m = 1; m <= kMenus; ++m) {
    if (!tk.menus[m][0].defined) continue;
    const int start = TitleCol(tk, m);
    if (col >= start && col < start + static_cast<int>(tk.menus[m][0].text.size()) + 2) return m;
  }
  return 0;
}

// An entry's text with its access letter in its own colour.
void DrawEntry(Video& v, int row, int col, int width, const MenuEntry& e, bool selected,
               const ToolkitState& tk) {
  const int bg = selected ? tk.bar_bg : tk.item_bg;
  const int fg = !Selectable(e) && !selected ? tk.disabled_fg : selected ? tk.bar_fg : tk.item_fg;
  const uint8_t attr = Attr(fg, bg);
  std::string text = " " + e.text;
  // Pads to the width but never cuts, so a longer text runs past it.
  text.resize(std::max<size_t>(width, text.size()), ' ');
  v.PutText(row, col, text, attr);
  // The mark replaces the leading blank, so the text does not shift.
  if (e.state == kMenuMarked) v.PutChar(row, col, kMarkGlyph, attr);
  if (Selectable(e) && e.access >= 1 && e.access <= static_cast<int>(e.text.size()))
    v.PutChar(row, col + e.access, static_cast<uint8_t>(e.text[e.access - 1]),
              Attr(selected ? tk.bar_access_fg : tk.access_fg, bg));
  if (selected) v.Highlight(row, col, col + static_cast<int>(text.size()) - 1);
}

void DrawTitle(Context& ctx, int menu, bool selected) {
  ToolkitState& tk = Toolkit(ctx);
  const MenuEntry& t = tk.menus[menu][0];
  DrawEntry(ctx.video, 1, TitleCol(tk, menu), static_cast<int>(t.text.size()) + 2, t, selected, tk);
}

// An open pull-down and the screen cells it covers, which must be put back before this is dropped
// or overwritten.
struct Pulldown {
  int menu = 0;
  int row1 = 2, col1 = 1, row2 = 2, col2 = 1;  // the frame
  SavedCells beneath;
};

Pulldown OpenPulldown(Context& ctx, int menu) {
  ToolkitState& tk = Toolkit(ctx);
  Pulldown p;
  p.menu = menu;
  int width = 0;
  for (int i = 1; i <= ItemCount(tk, menu); ++i)
    width = std::max(width, static_cast<int>(tk.menus[menu][i].text.size()) + 2);
  // Shifts a wide pull-down left so that its frame ends on the last column: on 80 columns a width
  // of 20 allows col1 up to 59, and 59 + 20 + 1 = 80.
  p.col1 = std::min(TitleCol(tk, menu), Video::kCols - width - 1);
  p.col2 = p.col1 + width + 1;
  p.row2 = p.row1 + ItemCount(tk, menu) + 1;
  p.beneath = SaveCells(ctx.video, p.row1, p.col1, p.row2, p.col2);
  return p;
}

void DrawPulldown(Context& ctx, const Pulldown& p, int sel) {
  ToolkitState& tk = Toolkit(ctx);
  Video& v = ctx.video;
  const uint8_t frame = Attr(tk.item_fg, tk.item_bg);
  const int inner = p.col2 - p.col1 - 1;
  v.PutText(p.row1, p.col1, "\xDA" + std::string(inner, '\xC4') + "\xBF", frame);
  v.PutText(p.row2, p.col1, "\xC0" + std::string(inner, '\xC4') + "\xD9", frame);
  for (int i = 1; i <= ItemCount(tk, p.menu); ++i) {
    const MenuEntry& e = tk.menus[p.menu][i];
    const int row = p.row1 + i;
    if (Separator(e) || !e.defined) {
      v.PutText(row, p.col1, "\xC3" + std::string(inner, e.defined ? '\xC4' : ' ') + "\xB4", frame);
      continue;
    }
    v.PutChar(row, p.col1, 179, frame);
    v.PutChar(row, p.col2, 179, frame);
    DrawEntry(v, row, p.col1 + 1, inner, e, i == sel, tk);
  }
}

// Steps round the items and skips what can't be chosen; 0 means nothing can. The start may lie
// just outside the list: 0 with step 1 tries item 1 first, and count + 1 with step -1 tries the
// last, which is how Home and End work.
int NextSelectable(const ToolkitState& tk, int menu, int from, int step) {
  const int n = ItemCount(tk, menu);
  if (n == 0) return 0;
  int i = from;
  for (int tries = 0; tries < n; ++tries) {
    i = ((i - 1 + step) % n + n) % n + 1;
    if (Selectable(tk.menus[menu][i])) return i;
  }
  return 0;
}

int NextMenu(const ToolkitState& tk, int menu, int step) {
  int m = menu;
  for (int tries = 0; tries < kMenus; ++tries) {
    m = ((m - 1 + step) % kMenus + kMenus) % kMenus + 1;
    if (tk.menus[m][0].defined) return m;
  }
  return menu;
}

int FirstMenu(const ToolkitState& tk) {
  for (int m = 1; m <= kMenus; ++m)
    if (tk.menus[m][0].defined) return m;
  return 0;
}

int MenuOfAltKey(const ToolkitState& tk, int key) {
  const char letter = AltLetter(key);
  // Without this test a key that is no Alt+letter would match the first title lacking an access
  // letter, since both sides would be 0.
  if (!letter) return 0;
  for (int m = 1; m <= kMenus; ++m)
    if (tk.menus[m][0].defined && AccessLetter(tk.menus[m][0]) == letter) return m;
  return 0;
}

void Select(ToolkitState& tk, int menu, int item) {
  tk.menu_pending = true;
  tk.menu_number = menu;
  tk.menu_item = item;
}

// The open bar: runs until a selection (true) or until it is closed (false).
bool RunMenu(Context& ctx, int menu) {
  ToolkitState& tk = Toolkit(ctx);
  if (!ValidMenu(menu) || !tk.menus[menu][0].defined) return false;
  Pulldown p = OpenPulldown(ctx, menu);
  int sel = NextSelectable(tk, menu, 0, 1);
  // The order matters: the old cells go back before the new pull-down saves its own, or it would
  // save parts of the old one. The title is redrawn while p still names the old menu.
  const auto switch_to = [&](int m) {
    RestoreCells(ctx.video, p.beneath);
    DrawTitle(ctx, p.menu, false);
    p = OpenPulldown(ctx, m);
    sel = NextSelectable(tk, m, 0, 1);
  };
  int chosen = 0;
  bool open = true;
  while (open) {
    DrawTitle(ctx, p.menu, true);
    DrawPulldown(ctx, p, sel);
    RequireInput(ctx, "the menu bar");
    ctx.console.Flush(ctx.video);
    InputEvent ev;
    // On a timeout the loop starts over, so the input check and the redraw are repeated about
    // twice a second.
    if (!PollInput(ctx, &ev, 0.5)) continue;
    if (ev.kind == InputEvent::kMouse) {
      if (!ev.LeftPress()) continue;
      const int row = ev.mouse.row, col = ev.mouse.col;
      if (row == 1 && TitleAt(tk, col)) {
        if (TitleAt(tk, col) != p.menu) switch_to(TitleAt(tk, col));
      } else if (row > p.row1 && row < p.row2 && col > p.col1 && col < p.col2) {
        const int item = row - p.row1;
        if (Selectable(tk.menus[p.menu][item])) chosen = item, open = false;
      } else {
        // A click elsewhere closes the bar and is used up by that; it is not stored for
        // MenuTakeClick.
        open = false;
      }
      continue;
    }
    if (ev.kind != InputEvent::kKey) continue;
    switch (ev.key) {
      case kKeyEscape:
      case kKeyF10: open = false; break;
      case kKeyLeft: switch_to(NextMenu(tk, p.menu, -1)); break;
      case kKeyRight: switch_to(NextMenu(tk, p.menu, 1)); break;
      case kKeyUp: sel = NextSelectable(tk, p.menu, sel, -1); break;
      case kKeyDown: sel = NextSelectable(tk, p.menu, sel, 1); break;
      case kKeyHome: sel = NextSelectable(tk, p.menu, 0, 1); break;
      case kKeyEnd: sel = NextSelectable(tk, p.menu, ItemCount(tk, p.menu) + 1, -1); break;
      case kKeyEnter:
        if (sel) chosen = sel, open = false;
        break;
      default: {
        if (const int m = MenuOfAltKey(tk, ev.key)) {
          if (m != p.menu) switch_to(m);
          break;
        }
        if (ev.key >= kExtended) break;
        const char letter = static_cast<char>(std::toupper(ev.key));
        // The first item with the letter wins, because clearing open also stops this loop.
        for (int i = 1; i <= ItemCount(tk, p.menu) && open; ++i)
          if (Selectable(tk.menus[p.menu][i]) && AccessLetter(tk.menus[p.menu][i]) == letter)
            chosen = i, open = false;
      }
    }
  }
  RestoreCells(ctx.video, p.beneath);
  DrawTitle(ctx, p.menu, false);
  ctx.console.Flush(ctx.video);
  if (!chosen) return false;
  Select(tk, p.menu, chosen);
  return true;
}

// Plain keys match in either case, so a shortcut of q also takes Q; extended keys must be equal. A
// shortcut of 0 means none.
bool KeyMatches(int shortcut, int key) {
  if (shortcut == 0) return false;
  if (shortcut < kExtended && key < kExtended)
    return std::toupper(shortcut) == std::toupper(key);
  return shortcut == key;
}

}  // namespace

// Which key it was is not looked at: a key event opens the first defined menu, so the caller has
// to pick the keys it passes on. A click on row 1 beside the titles yields menu 0, which RunMenu
// turns down.
bool MenuFromDialog(Context& ctx, const InputEvent& ev) {
  ToolkitState& tk = Toolkit(ctx);
  if (ev.kind == InputEvent::kKey) return RunMenu(ctx, FirstMenu(tk));
  if (ev.kind == InputEvent::kMouse && ev.mouse.row == 1) return RunMenu(ctx, TitleAt(tk, ev.mouse.col));
  return false;
}

void MenuItemDefine(Context& ctx, int menu, int item, const std::string& text, int state,
                    int access) {
  if (!ValidMenu(menu) || item < 0 || item > kItems) return;
  MenuEntry& e = Toolkit(ctx).menus[menu][item];
  // The shortcut is carried over, so MenuItemKey may be called before or after this, and
  // redefining an entry keeps its key.
  const int key = e.key;
  e = MenuEntry{true, text, state, access, key};
}

void MenuItemKey(Context& ctx, int menu, int item, int key) {
  if (!ValidMenu(menu) || item < 0 || item > kItems) return;
  Toolkit(ctx).menus[menu][item].key = key;
}

void MenuItemState(Context& ctx, int menu, int item, int state) {
  if (!ValidMenu(menu) || item < 0 || item > kItems) return;
  Toolkit(ctx).menus[menu][item].state = state;
}

// Drops the entries and an unread selection. The colours and the on flag stay, and the screen is
// not redrawn.
void MenuClear(Context& ctx) {
  ToolkitState& tk = Toolkit(ctx);
  for (auto& menu : tk.menus)
    for (MenuEntry& e : menu) e = MenuEntry{};
  tk.menu_pending = false;
}

void MenuColors(Context& ctx, int item_fg, int item_bg, int access_fg, int disabled_fg,
                int bar_fg, int bar_bg, int bar_access_fg) {
  ToolkitState& tk = Toolkit(ctx);
  tk.item_fg = item_fg;
  tk.item_bg = item_bg;
  tk.access_fg = access_fg;
  tk.disabled_fg = disabled_fg;
  tk.bar_fg = bar_fg;
  tk.bar_bg = bar_bg;
  tk.bar_access_fg = bar_access_fg;
}

void MenuShow(Context& ctx) {
  ToolkitState& tk = Toolkit(ctx);
  ctx.video.Fill(1, 1, 1, Video::kCols, ' ', Attr(tk.item_fg, tk.item_bg));
  for (int m = 1; m <= kMenus; ++m)
    if (tk.menus[m][0].defined) DrawTitle(ctx, m, false);
}

int MenuInkey(Context& ctx, double timeout) {
  ToolkitState& tk = Toolkit(ctx);
  // A click not fetched with MenuTakeClick before the next call here is lost.
  tk.click_waiting = false;
  RequireInput(ctx, "the menu bar");
  ctx.console.Flush(ctx.video);
  InputEvent ev;
  if (!PollInput(ctx, &ev, timeout)) return 0;
  if (ev.kind == InputEvent::kMouse) {
    if (!ev.LeftPress()) return 0;
    // With the bar off, a click on row 1 counts as an ordinary click and is stored for the caller.
    const int m = tk.menu_on && ev.mouse.row == 1 ? TitleAt(tk, ev.mouse.col) : 0;
    if (!m) {
      tk.click_waiting = true;
      tk.click = ev.mouse;
      return 0;
    }
    return RunMenu(ctx, m) ? kMenuSelection : 0;
  }
  if (ev.kind != InputEvent::kKey) return 0;
  if (!tk.menu_on) return ev.key;
  if (ev.key == kKeyF10) return RunMenu(ctx, FirstMenu(tk)) ? kMenuSelection : 0;
  // Tested before the shortcuts, so a title's Alt+letter wins over an item that has the same key.
  // Closing the bar without a choice returns 0, and the key is used up.
  if (const int m = MenuOfAltKey(tk, ev.key)) return RunMenu(ctx, m) ? kMenuSelection : 0;
  // Shortcuts work without opening a pull-down. If the item is disabled or its menu has no title,
  // the key is returned to the caller like any other.
  for (int m = 1; m <= kMenus; ++m) {
    if (!tk.menus[m][0].defined) continue;
    for (int i = 1; i <= kItems; ++i)
      if (Selectable(tk.menus[m][i]) && KeyMatches(tk.menus[m][i].key, ev.key)) {
        Select(tk, m, i);
        return kMenuSelection;
      }
  }
  return ev.key;
}

bool MenuTakeClick(Context& ctx, MouseState* click) {
  ToolkitState& tk = Toolkit(ctx);
  if (!tk.click_waiting) return false;
  tk.click_waiting = false;
  *click = tk.click;
  return true;
}

bool MenuPending(Context& ctx) { return Toolkit(ctx).menu_pending; }

int MenuNumber(Context& ctx) { return Toolkit(ctx).menu_number; }

// Reading the item ends the pending state, so ask MenuPending first. The menu number stays
// readable afterwards.
int MenuItemNumber(Context& ctx) {
  ToolkitState& tk = Toolkit(ctx);
  tk.menu_pending = false;
  return tk.menu_item;
}

// Sets the flag that MenuInkey checks and draws nothing; MenuFromDialog opens menus whatever its
// value.
void MenuOn(Context& ctx, bool on) { Toolkit(ctx).menu_on = on; }

}  // namespace cronella
