/*
 * Keeps buttons and edit fields in the current toolkit window, draws them, and waits for the one
 * event that ends a dialog step. Controls are stored with the window and found by id, and creating
 * or changing one draws it at once. A step redraws everything, then polls for input; keys go first
 * to the focused edit field and then to a table of event codes, while clicks are matched against
 * controls, the window, the menu line and other windows. Details of the event stay in the shared
 * toolkit state, where DialogQuery reads them after the step.
 */
#include "toolkit/controls.h"

#include <algorithm>
#include <cstdio>

#include "support/text.h"
#include "toolkit/roles.h"
#include "toolkit/state.h"

namespace cronella {

namespace {

constexpr size_t kMaxCaption = 30;
constexpr double kPollSeconds = 0.5;

// The text also sets the clickable width, since Click measures it. Both push button forms add four
// characters, so gaining or losing focus never moves the right edge or leaves old characters
// behind.
std::string ButtonText(const ButtonControl& b, bool focused) {
  switch (b.kind) {
    case kCheckBox:
      return std::string(b.state == kButtonSet ? "[X] " : "[ ] ") + b.caption;
    case kOptionButton:
      return std::string(b.state == kButtonSet ? "(\x07) " : "( ) ") + b.caption;
    default:
      return focused ? "[ " + b.caption + " ]" : "< " + b.caption + " >";
  }
}

// A nonzero focus id overrides the stored states: a push button created as focused is drawn normal
// while another id has the focus. With 0, only push buttons can show focus, because state 2 means
// "set" for the other kinds.
bool ButtonFocused(const ButtonControl& b, int focus_button) {
  if (focus_button) return b.id == focus_button;
  return b.kind == kPushButton && b.state == kButtonFocused;
}

// Writes at a window position, cut at the window's edges.
void Put(Video& v, const ToolkitWindow& w, int row, int col, const std::string& text,
         uint8_t attr) {
  // Rows count from 1 inside the window; 0 and rows + 1 are the frame lines. Only there may text
  // also reach the right frame column, so a control inside cannot overwrite the side border.
  const int rows = InteriorRows(w);
  if (row < 0 || row > rows + 1) return;
  const bool frame_row = row == 0 || row == rows + 1;
  const int hi = frame_row ? InteriorCols(w) + 1 : InteriorCols(w);
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    // Characters left of the window are skipped one by one, so the rest of the text keeps its
    // proper columns.
    if (c < 0) continue;
    if (c > hi) break;
    v.PutChar(ScreenRow(w, row), ScreenCol(w, c), static_cast<uint8_t>(text[i]), attr);
  }
}

void DrawButton(Context& ctx, const ToolkitWindow& w, const ButtonControl& b, bool focused) {
  uint8_t attr;
  if (b.kind == kPushButton)
    attr = RoleAttr(focused ? Role::kButtonFocused : Role::kButton);
  else
    attr = focused ? RoleAttr(Role::kToggleFocused) : Attr(w.spec.text_fg, w.spec.text_bg);
  const std::string text = ButtonText(b, focused);
  Put(ctx.video, w, b.row, b.col, text, attr);
  if (focused)
    ctx.video.Highlight(ScreenRow(w, b.row), ScreenCol(w, b.col),
                        ScreenCol(w, b.col) + static_cast<int>(text.size()) - 1);
}

uint8_t FieldAttr(const EditControl& f) { return Attr(f.fg, f.bg); }

// Keeps the cursor inside the visible part of the field.
void ScrollToCursor(EditControl& f) {
  // The cursor may stand one past the last character, and that column has to be visible too. With
  // 6 columns and the cursor at 12, scroll becomes 12 - 6 + 1 = 7.
  const int vis = std::max(f.visible, 1);
  if (f.cursor < f.scroll) f.scroll = f.cursor;
  if (f.cursor >= f.scroll + vis) f.scroll = f.cursor - vis + 1;
  f.scroll = std::max(0, f.scroll);
}

void DrawField(Context& ctx, const ToolkitWindow& w, const EditControl& f) {
  std::string shown = f.scroll < static_cast<int>(f.text.size()) ? f.text.substr(f.scroll) : "";
  // Padding to the full width wipes characters left on screen after a deletion or a scroll.
  shown = Fixed(shown, std::max(f.visible, 0));
  Put(ctx.video, w, f.row, f.col, shown, FieldAttr(f));
}

ButtonControl* FindButton(ToolkitWindow* w, int id) {
  if (!w) return nullptr;
  for (ButtonControl& b : w->buttons)
    if (b.id == id) return &b;
  return nullptr;
}

EditControl* FindField(ToolkitWindow* w, int id) {
  if (!w) return nullptr;
  for (EditControl& f : w->fields)
    if (f.id == id) return &f;
  return nullptr;
}

// Editing keys; true when the field took the key.
bool EditKey(ToolkitState& tk, EditControl& f, int key) {
  // A handled key returns true even when it changes nothing, such as Left at the start, so it does
  // not go on to become a dialog event.
  const int size = static_cast<int>(f.text.size());
  switch (key) {
    case kKeyLeft:
      if (f.cursor > 0) --f.cursor;
      return true;
    case kKeyRight:
      if (f.cursor < size) ++f.cursor;
      return true;
    case kKeyHome:
      f.cursor = 0;
      return true;
    case kKeyEnd:
      f.cursor = size;
      return true;
    case kKeyIns:
      // The mode belongs to the toolkit state and not to the field, so it carries over to other
      // fields and later steps.
      tk.overwrite = !tk.overwrite;
      return true;
    case kKeyDel:
      if (f.cursor < size) f.text.erase(f.cursor, 1);
      return true;
    case kKeyBackspace:
      if (f.cursor > 0) f.text.erase(--f.cursor, 1);
      return true;
    default:
      break;
  }
  if (key < 32 || key > 255 || key == 127) return false;
  const char c = static_cast<char>(key);
  // Overwriting needs a character under the cursor. At the end of the text the key is inserted
  // instead, and the maximum length applies; in a full field the key is swallowed.
  if (tk.overwrite && f.cursor < size) {
    f.text[f.cursor++] = c;
  } else if (size < f.max_length) {
    f.text.insert(f.text.begin() + f.cursor, c);
    ++f.cursor;
  }
  return true;
}

// Keys that end a dialog step, as one table.
struct KeyEvent {
  int key;
  int event;
};
constexpr KeyEvent kKeyEvents[] = {
    {kKeyEnter, kEventEnter}, {kKeyTab, kEventTab},   {kKeyShiftTab, kEventShiftTab},
    {kKeyEscape, kEventEscape}, {kKeyUp, kEventUp},   {kKeyDown, kEventDown},
    {kKeyLeft, kEventLeft},   {kKeyRight, kEventRight}, {kKeySpace, kEventSpace},
    {kKeyHome, kEventHome},   {kKeyEnd, kEventEnd},   {kKeyPgUp, kEventPgUp},
    {kKeyPgDn, kEventPgDn},
};

bool Within(const ToolkitWindow& w, int row, int col, int wrow, int wcol, int width) {
  return row == ScreenRow(w, wrow) && col >= ScreenCol(w, wcol) &&
         col < ScreenCol(w, wcol) + width;
}

// One line and one column are added on each side, so the frame counts as part of the window.
bool OnWindow(const ToolkitWindow& w, int row, int col) {
  return row >= w.spec.row1 - 1 && row <= w.spec.row2 + 1 && col >= w.spec.col1 - 1 &&
         col <= w.spec.col2 + 1;
}

// A mouse click; returns an event code, or -1 when the step goes on waiting.
int Click(Context& ctx, ToolkitState& tk, ToolkitWindow* w, const InputEvent& ev,
          MouseState* click) {
  // The order matters: the close box, buttons and fields lie within the window's own area and must
  // be tried before the general window test, which would otherwise claim their clicks.
  const int row = ev.mouse.row, col = ev.mouse.col;
  if (w) {
    if (w->spec.close_box && row == w->spec.row1 - 1 && col == w->spec.col1 - 1)
      return kEventCloseBox;
    for (const ButtonControl& b : w->buttons)
      if (Within(*w, row, col, b.row, b.col, static_cast<int>(ButtonText(b, false).size()))) {
        tk.clicked_button = b.id;
        return kEventButton;
      }
    for (EditControl& f : w->fields)
      if (Within(*w, row, col, f.row, f.col, f.visible)) {
        tk.clicked_field = f.id;
        // The column inside the field plus the scroll gives the text position. A click in the
        // padding after the text is held to the end of the text.
        f.cursor = std::min(f.scroll + col - ScreenCol(*w, f.col), static_cast<int>(f.text.size()));
        return kEventEditField;
      }
    if (OnWindow(*w, row, col)) {
      // Only a caller that passed `click` learns of a click on an empty part of the window; for a
      // plain DialogStep the wait goes on.
      if (click) {
        *click = ev.mouse;
        return kEventNone;
      }
      return -1;
    }
    // A modal window swallows clicks outside it, so neither the menu nor another window can be
    // reached.
    if (w->spec.modal) return -1;
  }
  if (row == 1 && (!w || !w->spec.modal) && tk.menu_on)
    return MenuFromDialog(ctx, ev) ? kEventMenu : -1;
  // Searching from the end of the list lets the later entry win where windows overlap.
  for (auto it = tk.windows.rbegin(); it != tk.windows.rend(); ++it)
    if (&*it != w && OnWindow(*it, row, col)) {
      tk.clicked_window = it->handle;
      return kEventOtherWindow;
    }
  return -1;
}

}  // namespace

void DrawControls(Context& ctx, ToolkitWindow& w, int focus_button) {
  for (const ButtonControl& b : w.buttons) DrawButton(ctx, w, b, ButtonFocused(b, focus_button));
  for (const EditControl& f : w.fields) DrawField(ctx, w, f);
}

void CreateButton(Context& ctx, int id, int state, const std::string& caption, int row, int col,
                  int kind) {
  ToolkitWindow* w = Toolkit(ctx).Current();
  if (!w) return;
  ButtonControl b;
  b.id = id;
  b.state = state;
  b.kind = kind < kPushButton || kind > kOptionButton ? kPushButton : kind;
  b.caption = caption.substr(0, kMaxCaption);
  b.row = row;
  b.col = col;
  // An id is unique within its window: creating it again replaces the button in place and keeps
  // its position in the list, which is also the order of drawing and hit testing.
  if (ButtonControl* old = FindButton(w, id))
    *old = b;
  else
    w->buttons.push_back(b);
  DrawButton(ctx, *w, b, ButtonFocused(b, 0));
}

void SetButtonState(Context& ctx, int id, int state) {
  ToolkitWindow* w = Toolkit(ctx).Current();
  ButtonControl* b = FindButton(w, id);
  if (!b) return;
  b->state = state;
  DrawButton(ctx, *w, *b, ButtonFocused(*b, 0));
}

void ToggleButton(Context& ctx, int id) {
  ButtonControl* b = FindButton(Toolkit(ctx).Current(), id);
  if (!b) return;
  // State 2 becomes 1 and any other value becomes 2, so an unexpected state ends up set or
  // focused.
  SetButtonState(ctx, id, b->state == 2 ? 1 : 2);
}

int GetButtonState(Context& ctx, int id) {
  ButtonControl* b = FindButton(Toolkit(ctx).Current(), id);
  return b ? b->state : 0;
}

void CreateEditField(Context& ctx, int id, const std::string& text, int row, int col, int fg,
                     int bg, int visible, int max_length) {
  ToolkitWindow* w = Toolkit(ctx).Current();
  if (!w) return;
  EditControl f;
  f.id = id;
  f.max_length = std::max(max_length, 0);
  // max_length was raised to at least 0 just before, since a negative value would turn into a huge
  // length here and cut nothing.
  f.text = text.substr(0, f.max_length);
  f.row = row;
  f.col = col;
  if (fg == 0 && bg == 0) {
    f.fg = w->spec.window_fg;
    f.bg = w->spec.window_bg;
  } else {
    f.fg = fg;
    f.bg = bg;
  }
  f.visible = std::max(visible, 1);
  // Editing starts after the last character, so a long text first shows its tail.
  f.cursor = static_cast<int>(f.text.size());
  ScrollToCursor(f);
  if (EditControl* old = FindField(w, id))
    *old = f;
  else
    w->fields.push_back(f);
  DrawField(ctx, *w, f);
}

std::string GetEditFieldText(Context& ctx, int id) {
  EditControl* f = FindField(Toolkit(ctx).Current(), id);
  return f ? f->text : std::string();
}

void RequireInput(Context& ctx, const std::string& what) {
  // Returning means an answer can still come, from a terminal or from scripted input. Otherwise
  // the run ends here by exception instead of polling forever.
  if (ctx.console.Interactive() || ctx.console.InputPossible()) return;
  const std::string why = ctx.console.NoTerminal();
  if (why.empty())
    std::fprintf(stderr, "cronella: %s needs an answer, but there is no terminal and no scripted input\n",
                 what.c_str());
  else
    std::fprintf(stderr, "cronella: %s needs an answer, but %s, and there is no scripted input\n",
                 what.c_str(), why.c_str());
  throw ProgramEnd{1};
}

int StepEvent(Context& ctx, int focus_button, int focus_edit, const std::string& what,
              MouseState* click) {
  ToolkitState& tk = Toolkit(ctx);
  // The window and field pointers are fetched once and used until the step ends, so whatever runs
  // during the wait must leave this window and its field list in place.
  ToolkitWindow* w = tk.Current();
  std::string name = what;
  if (name.empty() && w) name = Trim(w->spec.title);
  if (name.empty()) name = "a dialog";
  EditControl* field = FindField(w, focus_edit);
  if (w) DrawControls(ctx, *w, focus_button);
  // -1 means still waiting. Zero cannot serve for that, because kEventNone is a real result that
  // ends the step.
  int event = -1;
  while (event < 0) {
    if (field) {
      ScrollToCursor(*field);
      DrawField(ctx, *w, *field);
      ctx.video.Locate(ScreenRow(*w, field->row),
                       ScreenCol(*w, field->col) + field->cursor - field->scroll);
      ctx.video.ShowCursor(true);
    }
    // Checked on each pass, since scripted input can run out in the middle of a step.
    RequireInput(ctx, name);
    ctx.console.Flush(ctx.video);
    InputEvent ev;
    // A timeout only starts the next pass, which flushes the screen again and so shows what was
    // drawn during the poll.
    if (!PollInput(ctx, &ev, kPollSeconds)) continue;
    if (ev.kind == InputEvent::kMouse) {
      if (ev.WheelLines() != 0) {
        tk.wheel_lines = ev.WheelLines();
        event = kEventWheel;
      } else if (ev.LeftPress()) {
        event = Click(ctx, tk, w, ev, click);
      }
      continue;
    }
    if (ev.kind != InputEvent::kKey) continue;
    // The field gets keys first, so Left, Right, Home, End and space never end a step while a
    // field has the focus; Enter, Tab, Escape, Up and Down still do.
    if (field && EditKey(tk, *field, ev.key)) continue;
    if (ev.key == kKeyF10 && tk.menu_on && w && !w->spec.modal) {
      // If the menu yields nothing, the step simply goes on waiting.
      if (MenuFromDialog(ctx, ev)) event = kEventMenu;
      continue;
    }
    for (const KeyEvent& k : kKeyEvents)
      if (k.key == ev.key) event = k.event;
  }
  if (field) {
    DrawField(ctx, *w, *field);
    ctx.video.ShowCursor(false);
  }
  // Only the event code is replaced on every step. The clicked ids and the wheel count keep their
  // older values, so they are meaningful only right after the matching event.
  tk.last_event = event;
  return event;
}

int DialogStep(Context& ctx, int focus_button, int focus_edit, const std::string& what) {
  return StepEvent(ctx, focus_button, focus_edit, what, nullptr);
}

int DialogQuery(Context& ctx, int what) {
  ToolkitState& tk = Toolkit(ctx);
  switch (what) {
    case 0:
      return tk.last_event;
    case 1:
      return tk.clicked_button;
    case 2:
      return tk.clicked_field;
    case 3:
      return tk.clicked_window;
    case 4:
      return tk.wheel_lines;
    default:
      return 0;
  }
}

}  // namespace cronella
