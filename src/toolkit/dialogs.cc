/*
 * Runs two modal dialogs from opening the window to returning a number. Both lay out the window
 * first, then loop: a step call yields an event, and the event moves the focus or the mark, or
 * sets the result. A result of -1 means undecided and keeps the loop going, which leaves 0 free
 * for a cancelled dialog. The window is closed on both ways out, by return and by exception.
 */
#include "toolkit/dialogs.h"

#include <algorithm>

#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/roles.h"
#include "toolkit/state.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

// Keeps empty pieces, so lines stay on the rows the caller meant: "a||b" gives "a", "" and "b",
// and empty text gives one empty line.
std::vector<std::string> SplitAtBars(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    lines.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return lines;
}

bool IsCancel(const std::string& caption) { return Upper(Trim(caption)) == "CANCEL"; }

// Lays push buttons out side by side, centred in `width` columns, on window row `row`.
void PlaceButtons(Context& ctx, const std::vector<std::pair<int, std::string>>& buttons, int row,
                  int width) {
  // A button takes its caption plus four columns. "Yes" and "No" in 31 columns need 7 + 6 + 3 =
  // 16, so the first starts at (31 - 16) / 2 + 1 = 8 and the second at 8 + 7 + 3 = 18.
  constexpr int kGap = 3;
  int total = 0;
  for (const auto& b : buttons) total += static_cast<int>(b.second.size()) + 4;
  total += kGap * (static_cast<int>(buttons.size()) - 1);
  int col = std::max(1, (width - total) / 2 + 1);
  for (const auto& b : buttons) {
    CreateButton(ctx, b.first, kButtonNormal, b.second, row, col, kPushButton);
    col += static_cast<int>(b.second.size()) + 4 + kGap;
  }
}

// Steps a 1-based value round a ring of count, which must not be 0. The second modulo is there
// because % keeps the sign: back from 1 of 3 gives -1, then (-1 + 3) % 3 + 1 = 3.
int Cycle(int value, int step, int count) { return ((value - 1 + step) % count + count) % count + 1; }

}  // namespace

int AlertBox(Context& ctx, const std::string& text, int row1, int col1, int row2, int col2,
             const std::string& caption1, const std::string& caption2,
             const std::string& caption3, int print_style) {
  std::vector<std::pair<int, std::string>> buttons;
  const std::string captions[3] = {caption1, caption2, caption3};
  if (caption1.empty()) {
    buttons.push_back({1, "OK"});
  } else {
    // The number is the caption's position among the three, not on the row: with caption2 empty,
    // the third button still returns 3.
    for (int i = 0; i < 3; ++i)
      if (!captions[i].empty()) buttons.push_back({i + 1, captions[i]});
  }
  int cancel = 0;
  for (const auto& b : buttons)
    if (IsCancel(b.second)) cancel = b.first;

  const WindowSpec spec =
      WindowSpec::At(row1, col1, std::max(row1, row2), std::max(col1, col2))
          .Text(RoleColors(Role::kAlertText).fg, RoleColors(Role::kAlertText).bg)
          .Colors(RoleColors(Role::kAlertFrame).fg, RoleColors(Role::kAlertFrame).bg);
  OpenWindow(ctx, kAlertHandle, spec);
  const int rows = spec.row2 - spec.row1 + 1;
  const int cols = spec.col2 - spec.col1 + 1;
  const std::vector<std::string> lines = SplitAtBars(text);
  std::string first;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (first.empty()) first = Trim(lines[i]);
    const int row = static_cast<int>(i) + 1;
    // The last row belongs to the buttons, so a window of four rows shows at most three lines and
    // drops the rest.
    if (row >= rows && rows > 1) break;
    WindowLocate(ctx, row, 1);
    WindowPrint(ctx, lines[i], print_style == 1 ? PrintMode::kStay : PrintMode::kCentered);
  }
  PlaceButtons(ctx, buttons, rows, cols);

  const std::string what = first.empty() ? "an alert box" : "the alert box \"" + first + "\"";
  const int count = static_cast<int>(buttons.size());
  int focus = 1;  // index into buttons, 1-based
  int result = -1;
  try {
    while (result < 0) {
      switch (DialogStep(ctx, buttons[focus - 1].first, 0, what)) {
        case kEventEnter:
        case kEventSpace:
          result = buttons[focus - 1].first;
          break;
        case kEventTab:
        case kEventDown:
          focus = Cycle(focus, 1, count);
          break;
        case kEventShiftTab:
        case kEventUp:
          focus = Cycle(focus, -1, count);
          break;
        case kEventButton:
          result = DialogQuery(ctx, 1);
          break;
        case kEventEscape:
          result = cancel;
          break;
        default:
          break;
      }
    }
  } catch (...) {
    // An exception from the loop must not leave the alert open on the screen; the caller still
    // receives it.
    CloseWindow(ctx, kAlertHandle);
    throw;
  }
  CloseWindow(ctx, kAlertHandle);
  return result;
}

namespace {

constexpr int kVisible = 12;
constexpr int kListTop = 2;  // window row of the first visible item

// The scroll state of the list. Both sel and top are 0-based, and Move keeps top <= sel < top +
// kVisible. The items are held by reference, so they must outlive the view.
struct ListView {
  const std::vector<std::string>& items;
  int width;  // item columns
  int sel = 0;
  int top = 0;

  int count() const { return static_cast<int>(items.size()); }
  int bar_col() const { return width + 5; }

  // Callers pass targets beyond either end and rely on the clamp. With 30 items, End gives sel 29
  // and top 29 - 12 + 1 = 18, so items 19 to 30 show.
  void Move(int to) {
    if (count() == 0) return;
    sel = std::clamp(to, 0, count() - 1);
    if (sel < top) top = sel;
    if (sel >= top + kVisible) top = sel - kVisible + 1;
  }

  void Draw(Context& ctx, bool focused) const {
    ToolkitWindow* w = Toolkit(ctx).Current();
    Video& v = ctx.video;
    const uint8_t item = RoleAttr(Role::kListItem);
    const uint8_t hilite = RoleAttr(focused ? Role::kListSelection : Role::kListSelectionIdle);
    for (int i = 0; i < kVisible; ++i) {
      const int index = top + i;
      std::string text = index < count() ? " " + items[index] : "";
      text = Fixed(text, width + 2);
      v.PutText(ScreenRow(*w, kListTop + i), ScreenCol(*w, 2), text, index == sel ? hilite : item);
      if (index == sel)
        v.Highlight(ScreenRow(*w, kListTop + i), ScreenCol(*w, 2), ScreenCol(*w, 2) + width + 1);
    }
    // Scroll bar: arrows at both ends, the thumb where the top of the view is.
    const uint8_t bar = RoleAttr(Role::kScrollBar);
    const int col = ScreenCol(*w, bar_col());
    v.PutChar(ScreenRow(*w, kListTop), col, 24, bar);
    v.PutChar(ScreenRow(*w, kListTop + kVisible - 1), col, 25, bar);
    const int track = kVisible - 2;
    int thumb = 0;
    // The thumb follows the marked item over ten cells, 0 to 9: with 30 items, sel 12 gives 12 * 9
    // / 29 = 3 and sel 29 gives 9. A list that fits in the view keeps it at 0, which also avoids
    // dividing by zero for a single item.
    if (count() > kVisible) thumb = sel * (track - 1) / (count() - 1);
    for (int i = 0; i < track; ++i)
      v.PutChar(ScreenRow(*w, kListTop + 1 + i), col, i == thumb ? 219 : 176, bar);
  }
};

}  // namespace

int ListBox(Context& ctx, const std::vector<std::string>& items, int width,
            const std::string& title, int initial) {
  ListView view{items, std::clamp(width, 14, 55)};
  if (initial > 1 && initial <= view.count()) view.Move(initial - 1);
  const int cols = view.width + 6;
  const int col1 = 40 - cols / 2;
  const WindowSpec spec =
      WindowSpec::At(4, col1, 20, col1 + cols - 1)
          .Text(RoleColors(Role::kListItem).fg, RoleColors(Role::kListItem).bg)
          .Colors(RoleColors(Role::kAlertFrame).fg, RoleColors(Role::kAlertFrame).bg)
          .Titled(title);
  OpenWindow(ctx, kListHandle, spec);
  WindowSeparator(ctx, 15);
  PlaceButtons(ctx, {{1, "OK"}, {2, "Cancel"}}, 16, cols);

  const std::string what = Trim(title).empty() ? "a list box" : "the list \"" + Trim(title) + "\"";
  enum { kFocusList = 0, kFocusOk = 1, kFocusCancel = 2 };
  int focus = kFocusList;
  int result = -1;
  // An empty list has nothing to take, so Enter and OK then return 0, as Cancel does.
  const auto chosen = [&] { return view.count() ? view.sel + 1 : 0; };
  try {
    while (result < 0) {
      view.Draw(ctx, focus == kFocusList);
      MouseState click;
      // Screen rows start at 1, so a row still 0 after the step means there is no click to handle.
      click.row = 0;
      const int event = StepEvent(ctx, focus, 0, what, &click);
      switch (event) {
        case kEventUp: view.Move(view.sel - 1); break;
        case kEventDown: view.Move(view.sel + 1); break;
        case kEventPgUp: view.Move(view.sel - kVisible); break;
        case kEventPgDn: view.Move(view.sel + kVisible); break;
        case kEventWheel: view.Move(view.sel + DialogQuery(ctx, 4)); break;
        case kEventHome: view.Move(0); break;
        case kEventEnd: view.Move(view.count() - 1); break;
        case kEventTab: focus = (focus + 1) % 3; break;
        case kEventShiftTab: focus = (focus + 2) % 3; break;
        case kEventEnter:
        case kEventSpace: result = focus == kFocusCancel ? 0 : chosen(); break;
        case kEventEscape: result = 0; break;
        case kEventButton: result = DialogQuery(ctx, 1) == 1 ? chosen() : 0; break;
        case kEventNone: {
          if (click.row == 0) break;
          ToolkitWindow* w = Toolkit(ctx).Current();
          const int row = click.row - ScreenRow(*w, kListTop);
          const int col = click.col - w->spec.col1 + 1;
          if (row < 0 || row >= kVisible) break;
          if (col == view.bar_col()) {
            // Between the arrows the half that was hit decides, not the thumb: rows 1 to 5 page
            // back, 6 to 10 page forward.
            if (row == 0) view.Move(view.sel - 1);
            else if (row == kVisible - 1) view.Move(view.sel + 1);
            else view.Move(row < kVisible / 2 ? view.sel - kVisible : view.sel + kVisible);
          } else if (col >= 2 && col < view.bar_col() && view.top + row < view.count()) {
            // A click marks an item; a click on the marked one takes it.
            if (view.top + row == view.sel && focus == kFocusList) result = chosen();
            // The mark moves after the test above; the other way round, a first click would find
            // its item already marked and take it. While a button has the focus, a click on the
            // marked item just brings the focus back.
            view.Move(view.top + row);
            focus = kFocusList;
          }
          break;
        }
        default: break;
      }
    }
  } catch (...) {
    CloseWindow(ctx, kListHandle);
    throw;
  }
  CloseWindow(ctx, kListHandle);
  return result;
}

}  // namespace cronella
