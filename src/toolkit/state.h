// The toolkit's state, held in ctx.toolkit: the open windows with the cells saved beneath
// them, each window's controls, the last dialog event, the menu bar and the menu clock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/video.h"
#include "toolkit/window.h"

namespace cronella {

struct ButtonControl {
  int id = 0;
  int state = 1;
  int kind = 1;
  std::string caption;
  int row = 0, col = 0;  // window coordinates
};

struct EditControl {
  int id = 0;
  std::string text;
  int row = 0, col = 0;
  int fg = 0, bg = 0;
  int visible = 1;
  int max_length = 1;
  int cursor = 0;  // index into text, 0..size
  int scroll = 0;  // first character shown
};

/// A saved rectangle of the screen.
struct SavedCells {
  int row1 = 1, col1 = 1, row2 = 0, col2 = 0;
  std::vector<Cell> cells;
};

struct ToolkitWindow {
  int handle = 0;
  WindowSpec spec;
  SavedCells beneath;
  int fg = 0, bg = 7;      // current text colours
  int row = 1, col = 1;    // print position, window coordinates
  std::vector<ButtonControl> buttons;
  std::vector<EditControl> fields;
};

struct MenuEntry {
  bool defined = false;
  std::string text;
  int state = 1;
  int access = 0;
  int key = 0;
};

class ToolkitState {
 public:
  // Windows, in the order opened (the last is on top).
  std::vector<ToolkitWindow> windows;
  int current = 0;

  // The last dialog step.
  int last_event = 0;
  int clicked_button = 0;
  int clicked_field = 0;
  int clicked_window = 0;
  int wheel_lines = 0;
  bool overwrite = false;  // edit fields: Ins toggles

  // The menu bar: [menu 1-10][item 0-20].
  MenuEntry menus[11][21];
  bool menu_on = true;
  bool menu_pending = false;
  int menu_number = 0;
  int menu_item = 0;
  int item_fg = 11, item_bg = 1, access_fg = 14, disabled_fg = 8;
  int bar_fg = 11, bar_bg = 4, bar_access_fg = 14;
  bool click_waiting = false;  // a press the bar did not take
  MouseState click;

  // The mouse pointer: shown or hidden (a terminal draws its own pointer, so this is the
  // program's view of it), and how often the driver was reset.
  bool pointer_shown = false;
  int mouse_resets = 0;

  // The menu clock.
  bool clock_on = false;
  std::string clock_shown;

  ToolkitWindow* Find(int handle);
  ToolkitWindow* Current() { return Find(current); }
};

/// Window coordinates (row 0 = top frame line, column 0 = left frame) to screen coordinates.
inline int ScreenRow(const ToolkitWindow& w, int row) { return w.spec.row1 - 1 + row; }
inline int ScreenCol(const ToolkitWindow& w, int col) { return w.spec.col1 - 1 + col; }
/// Interior size.
inline int InteriorRows(const ToolkitWindow& w) { return w.spec.row2 - w.spec.row1 + 1; }
inline int InteriorCols(const ToolkitWindow& w) { return w.spec.col2 - w.spec.col1 + 1; }

/// The toolkit's state in ctx, created on first use.
ToolkitState& Toolkit(Context& ctx);

SavedCells SaveCells(const Video& video, int row1, int col1, int row2, int col2);
void RestoreCells(Video& video, const SavedCells& saved);

/// Draws a window's buttons and edit fields, `focus` (a button id or 0) drawn focused.
void DrawControls(Context& ctx, ToolkitWindow& w, int focus_button);
/// The dialog step; a click inside the window that hits no control comes back as kEventNone
/// with its position in `*click` when `click` is given (the list box uses it), and is
/// otherwise ignored.
int StepEvent(Context& ctx, int focus_button, int focus_edit, const std::string& what,
              MouseState* click);
/// Runs the menu bar from a non-modal dialog (F10 or a click on row 1): true when a selection
/// is now pending.
bool MenuFromDialog(Context& ctx, const InputEvent& ev);
/// Without a terminal and with no scripted input left, a wait would never end: the run ends
/// (exit status 1) with a message naming `what`.
void RequireInput(Context& ctx, const std::string& what);

/// Internal handles of the alert box and the list box, beyond the callers' 1-10.
inline constexpr int kAlertHandle = 11;
inline constexpr int kListHandle = 12;

}  // namespace cronella
