// A dialog with every control of the window toolkit and the menu bar with its clock, for the
// terminal end-to-end test and for looking at the toolkit by hand. Escape ends it.
//   dialogdemo        the dialog (F10 opens the menu bar from it)
//   dialogdemo menu   only the menu bar loop, as the console's main loop runs it
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/context.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/video.h"
#include "toolkit/controls.h"
#include "toolkit/menu.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {
namespace {

// Item 0 of each menu carries its title on the bar. MenuLoop and Dialog recognise the exit entry
// by its numbers, menu 1 item 4, so renumbering it here means changing both tests.
void DefineMenus(Context& ctx) {
  MenuClear(ctx);
  MenuItemDefine(ctx, 1, 0, "Demo", 1, 1);
  MenuItemDefine(ctx, 1, 1, "Say Hello          1", 1, 5);
  MenuItemKey(ctx, 1, 1, '1');
  MenuItemDefine(ctx, 1, 2, "Disabled Item", 0, 1);
  MenuItemDefine(ctx, 1, 3, "-", 1, 1);
  MenuItemDefine(ctx, 1, 4, "Exit Demo        ESC", 1, 2);
  MenuItemKey(ctx, 1, 4, kKeyEscape);
  MenuItemDefine(ctx, 2, 0, "Help", 1, 1);
  MenuItemDefine(ctx, 2, 1, "About         F1", 2, 1);
  MenuItemKey(ctx, 2, 1, kKeyF1);
  MenuColors(ctx, 11, 1, 14, 8, 11, 4, 14);
  MenuShow(ctx);
}

// StatusLine is passed no colour, so it is set on the shared video first.
void Status(Context& ctx, const std::string& text) {
  ctx.video.Color(15, 1);
  StatusLine(ctx, text);
}

// The menu loop alone: waits for selections until Exit.
void MenuLoop(Context& ctx) {
  Status(ctx, "Menu loop: F10 opens the bar, ESC ends");
  for (;;) {
    // Any other result is dropped and the menu is asked again.
    if (MenuInkey(ctx) != kMenuSelection) continue;
    const int menu = MenuNumber(ctx), item = MenuItemNumber(ctx);
    // Escape ends the loop through this test as well, because DefineMenus ties that key to item 4.
    if (menu == 1 && item == 4) return;
    Status(ctx, "Selected menu " + std::to_string(menu) + " item " + std::to_string(item));
  }
}

// Builds the window, then loops: DialogStep yields one event, the switch turns it into a new focus
// or a button number in act, and the tests after the switch carry act out. It returns on Escape,
// the close box, the exit entry or Cancel, without closing the window itself.
void Dialog(Context& ctx) {
  WindowSpec spec;
  spec.row1 = 5;
  spec.col1 = 12;
  spec.row2 = 20;
  spec.col2 = 68;
  spec.text_fg = 0;
  spec.text_bg = 7;
  spec.window_fg = 4;
  spec.window_bg = 7;
  spec.title_color = 15;
  spec.close_box = true;
  spec.modal = false;  // so that F10 reaches the menu bar
  spec.frame = 2;
  spec.title = " Toolkit Demo ";
  OpenWindow(ctx, 1, spec);
  WindowLocate(ctx, 1, 1);
  WindowPrint(ctx, "Every control of the toolkit:", PrintMode::kCentered);
  WindowLocate(ctx, 3, 3);
  WindowPrint(ctx, "Name:");
  // Border columns 10 and 31 leave 11 to 30 inside, 20 columns for the field that starts at row 3,
  // column 11.
  WindowBox(ctx, 2, 10, 4, 31);
  CreateEditField(ctx, 1, "Cronella", 3, 11, 0, 0, 20, 40);
  CreateButton(ctx, 2, kButtonClear, "Sound on", 6, 3, kCheckBox);
  // Buttons 3 and 4 form a pair that starts with exactly one set; the loop below keeps it so.
  CreateButton(ctx, 3, kButtonSet, "Slide this event", 8, 3, kOptionButton);
  CreateButton(ctx, 4, kButtonClear, "Keep it still", 9, 3, kOptionButton);
  WindowSeparator(ctx, 12);
  CreateButton(ctx, 5, kButtonNormal, "OK", 14, 12, kPushButton);
  CreateButton(ctx, 6, kButtonNormal, "Cancel", 14, 36, kPushButton);

  // Focus cycle: the edit field, then the buttons 2-6.
  const int cycle[] = {1, 2, 3, 4, 5, 6};
  // An index into cycle, not a control number: 0 is the edit field, 5 is Cancel.
  int focus = 0;
  Status(ctx, "TAB moves, SPACE toggles, F10 menu, ESC ends");
  for (;;) {
    const int id = cycle[focus];
    // Exactly one of the two numbers is nonzero: focus 0 passes button 0 and field 1, focus 3
    // passes button 4 and field 0.
    const int event = DialogStep(ctx, id == 1 ? 0 : id, id == 1 ? 1 : 0, "the demo dialog");
    int act = 0;
    switch (event) {
      case kEventTab:
      case kEventDown: focus = (focus + 1) % 6; break;
      case kEventShiftTab:
      // Adding 5 steps back by one without going negative: 0 becomes 5, and 3 becomes 8 % 6 = 2.
      case kEventUp: focus = (focus + 5) % 6; break;
      case kEventEscape:
      case kEventCloseBox: return;
      case kEventEnter:
      // In the edit field act becomes 1, which no test below matches, so nothing happens.
      case kEventSpace: act = id; break;
      // The button concerned need not be the focused one, so its number is queried; the focus
      // stays put.
      case kEventButton: act = DialogQuery(ctx, 1); break;
      case kEventEditField: focus = 0; break;
      case kEventMenu: {
        const int menu = MenuNumber(ctx), item = MenuItemNumber(ctx);
        if (menu == 1 && item == 4) return;
        Status(ctx, "Selected menu " + std::to_string(menu) + " item " + std::to_string(item));
        break;
      }
      default: break;
    }
    if (act == 2) ToggleButton(ctx, 2);
    // Both states are set from the same act, so choosing 4 clears 3, and choosing the one already
    // set leaves it set.
    if (act == 3 || act == 4) {
      SetButtonState(ctx, 3, act == 3 ? kButtonSet : kButtonClear);
      SetButtonState(ctx, 4, act == 4 ? kButtonSet : kButtonClear);
    }
    // OK only shows the field's text and the dialog goes on; Cancel leaves.
    if (act == 5) Status(ctx, "OK: " + GetEditFieldText(ctx, 1));
    if (act == 6) return;
  }
}

}  // namespace
}  // namespace cronella

// Sets up the platform objects, draws the backdrop and menu bar, then runs one of the two loops.
// The exit code is 3 without a terminal, the code carried by a ProgramEnd if one is thrown, and 0
// otherwise.
int main(int argc, char** argv) {
  using namespace cronella;
  RealClock clock;
  Video video;
  std::unique_ptr<Console> console = OpenConsole(clock);
  if (!console->Interactive()) {
    std::fprintf(stderr, "dialogdemo: needs a terminal\n");
    return 3;
  }
  Drives drives = Drives::FromEnvironment();
  FileSystem files(drives);
  Context ctx(files, clock, video, *console);
  // Any other argument, or none, gives the dialog.
  const bool menu_only = argc > 1 && std::strcmp(argv[1], "menu") == 0;
  int code = 0;
  try {
    video.PrintArea(1, 25);
    video.ShowCursor(false);
    TitleScreen(ctx);
    video.Color(15, 1);
    video.Fill(1, 1, 1, 80, ' ', Attr(15, 1));
    DateLine(ctx);
    DefineMenus(ctx);
    MenuClock(ctx, true);
    if (menu_only)
      MenuLoop(ctx);
    else
      Dialog(ctx);
    CloseWindow(ctx, 0);
    GoodbyeScreen(ctx);
  } catch (const ProgramEnd& end) {
    // A ProgramEnd skips the rest of the block, goodbye screen included, but still reaches Finish
    // below.
    code = end.code;
  }
  console->Finish(video);
  return code;
}
