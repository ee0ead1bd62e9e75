/*
 * Runs the main console: it draws the menu bar, title and status line, waits for menu choices,
 * clicks and idle time, and starts the chosen command. RunConsole owns the loop and its idle
 * deadline. A choice goes through Dispatch, which finds its row in kCommands, runs it and restores
 * as much of the screen as the row asks for. Clicks off the bar go to TakeClick, and a passed
 * deadline leads to ScreenBurn. The menu and item numbers link kMenuBar to kCommands, so both
 * tables must change together.
 */
#include "console/mainmenu.h"

#include "console/editors.h"
#include "console/filemaint.h"
#include "console/nodestatus.h"
#include "console/setup.h"
#include "console/shell.h"
#include "console/verify.h"
#include "console/viewer.h"
#include "data/actlog.h"
#include "engine/reset.h"
#include "platform/procedures.h"
#include "toolkit/menu.h"
#include "toolkit/mouse.h"
#include "toolkit/screens.h"
#include "toolkit/state.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

// One entry of the bar. Item 0 is the menu's own title and the text "-" is a separator; neither
// has a key or a row in kCommands.
struct MenuLine {
  int menu;
  int item;
  const char* text;
  int state;
  int access;
  int key;  // 0: none
};

// The bar as the sysop sees it: texts carry their key hints.
constexpr MenuLine kMenuBar[] = {
    {1, 0, "Applications", 1, 1, 0},
    {1, 1, "Configure Cronella (Setup)  1", 1, 1, '1'},
    {1, 2, "Configure Node Events       2", 1, 16, '2'},
    {1, 3, "Configure Monthly Event     3", 1, 16, '3'},
    {1, 4, "Reset All Nodes             4", 1, 7, '4'},
    {1, 5, "Reset A Node                5", 1, 9, '5'},
    {1, 6, "Display Node Status         6", 1, 1, '6'},
    {1, 7, "Verify Cronella.dat Files   7", 1, 1, '7'},
    {1, 8, "-", 1, 1, 0},
    {1, 9, "Exit Cronella             ESC", 1, 2, kKeyEscape},
    {2, 0, "Utilities", 1, 1, 0},
    {2, 1, "File Maintenance  F", 1, 1, 'f'},
    {2, 2, "Toggle Sound      T", 1, 1, 't'},
    {2, 3, "Debug Memory      D", 1, 1, 'd'},
    {2, 4, "Shell to DOS      S", 1, 1, 's'},
    {2, 5, "Text Editor       E", 1, 6, 'e'},
    {2, 6, "Text Viewer       V", 1, 6, 'v'},
    {2, 7, "Log MAX KBytes    M", 1, 5, 'm'},
    {2, 8, "Screen Burn Min   B", 1, 8, 'b'},
    {3, 0, "Help", 1, 1, 0},
    {3, 1, "Menu         F1", 2, 1, kKeyF1},
    {3, 2, "HotKeys       H", 1, 1, 'h'},
    {3, 3, "Command Line  C", 1, 1, 'c'},
    {3, 4, "Cronella Doc  O", 1, 11, 'o'},
};

// What the console does after a command.
enum class After { kNothing, kRedraw, kRedrawResetMouse, kRedrawAfterShell };

constexpr double kResultSeconds = 3;

// Reset All Nodes from the menu: the progress bar stays a moment with how the run went, on
// the status line in its colours (a key ends the wait).
void ResetAllNodesWithResult(Context& ctx) {
  const ResetRun run = ResetAllNodes(ctx, true);
  // With no nodes there is no result to show, so the wait is skipped too.
  if (run.nodes < 1) return;
  std::string text = "All " + std::to_string(run.nodes) + " nodes reset";
  // first_failed is 0 when no node failed, otherwise the number of the first that did.
  if (run.first_failed > 0) {
    const std::string log = ActivityLogPath(ctx, run.first_failed);
    // Only the log's file name goes on the status line: "C:\X\Y.LOG" gives "Y.LOG". Without a
    // backslash npos + 1 wraps to 0 and the whole path is kept.
    text = "Node " + std::to_string(run.first_failed) + " failed: see " +
           log.substr(log.find_last_of('\\') + 1);
  }
  StatusMessage(ctx, text);
  PauseForReader(ctx, kResultSeconds);
}

// What a menu choice runs. The lambdas in the table capture nothing, so they convert to this plain
// function pointer; they adapt functions that take further arguments.
struct Command {
  int menu;
  int item;
  void (*run)(Context& ctx);
  After after;
};

constexpr Command kCommands[] = {
    {1, 1, NodeSetup, After::kRedraw},
    {1, 2, ConfigureNodeEvents, After::kRedraw},
    {1, 3, MonthlyEventEditor, After::kRedraw},
    {1, 4, ResetAllNodesWithResult, After::kRedrawResetMouse},
    {1, 5, [](Context& ctx) { ResetNode(ctx, "Menu", false, true); }, After::kRedraw},
    {1, 6, ShowNodeStatus, After::kRedraw},
    {1, 7, VerifyEventFiles, After::kRedraw},
    {1, 9, [](Context& ctx) { GoodbyeScreen(ctx); }, After::kNothing},
    {2, 1, FileMaintenance, After::kRedraw},
    {2, 2, SoundDialog, After::kNothing},
    {2, 3, MemoryDisplayDialog, After::kRedraw},
    {2, 4,
     [](Context& ctx) {
       MouseHide(ctx);
       Shell(ctx, {});
     },
     After::kRedrawAfterShell},
    {2, 5, [](Context& ctx) { Question(ctx, kAskEditor); }, After::kNothing},
    {2, 6, [](Context& ctx) { Question(ctx, kAskViewer); }, After::kNothing},
    {2, 7, [](Context& ctx) { Question(ctx, kAskLogLimit); }, After::kNothing},
    {2, 8, [](Context& ctx) { Question(ctx, kAskBurnMinutes); }, After::kNothing},
    {3, 1, [](Context& ctx) { View(ctx, "Menu.Hlp"); }, After::kRedraw},
    {3, 2, [](Context& ctx) { View(ctx, "HotKeys.Hlp"); }, After::kRedraw},
    {3, 3, [](Context& ctx) { View(ctx, "Command.Hlp"); }, After::kRedraw},
    {3, 4, [](Context& ctx) { View(ctx, "Cronella.doc"); }, After::kRedraw},
};

// The console loop's own state: the idle deadline (seconds since midnight, single precision,
// so a deadline past midnight is never met until activity renews it) and the saved mouse.
struct Loop {
  float deadline = 0;
  MouseState mouse;
};

void RenewDeadline(Context& ctx, Loop& loop) {
  // With burn_minutes 5 at 10:00 (36000 seconds) the deadline is 36300.
  loop.deadline = static_cast<float>(ctx.clock.SecondsSinceMidnight()) +
                  60.0f * static_cast<float>(ctx.options.burn_minutes);
}

// Runs the first row that matches. The steps after the loop happen even when no row does, so the
// deadline and status line are renewed in either case.
void Dispatch(Context& ctx, Loop& loop, int menu, int item) {
  for (const Command& c : kCommands) {
    if (c.menu != menu || c.item != item) continue;
    c.run(ctx);
    switch (c.after) {
      case After::kNothing: break;
      case After::kRedraw: RedrawMainScreen(ctx); break;
      case After::kRedrawResetMouse:
        RedrawMainScreen(ctx);
        MouseReset(ctx);
        break;
      case After::kRedrawAfterShell:
        RedrawMainScreen(ctx);
        MenuClock(ctx, true);
        MouseShow(ctx);
        break;
    }
    break;
  }
  // Renewed after the command, so that time spent in a long dialog or shell doesn't count as idle.
  RenewDeadline(ctx, loop);
  if (menu < 1 || menu > 3) {
    MouseReset(ctx);
    MouseShow(ctx);
  }
  // Brings back the hints that RunConsole blanked with an empty StatusMessage before the call.
  ConsoleStatusLine(ctx);
}

// A left press off the menu bar: the status line's hints, and the memory box's title.
void TakeClick(Context& ctx, const MouseState& click) {
  if (click.row == 25) {
    if (click.col == 11 || click.col == 12) {
      View(ctx, "Menu.Hlp");
      RedrawMainScreen(ctx);
    } else if (click.col == 31) {
      View(ctx, "HotKeys.Hlp");
      RedrawMainScreen(ctx);
    } else if (click.col >= 61 && click.col <= 63) {
      GoodbyeScreen(ctx);
    }
  } else if (click.row == 20 && ctx.options.memory_display_flag == '1' && click.col >= 57 &&
             click.col <= 72) {
    MemoryDisplayDialog(ctx);
    RedrawMainScreen(ctx);
  }
}

}  // namespace

// Blanks the screen until a key, a mouse button or a mouse move, then puts the old screen back. It
// returns at once when desqview is set with a major version of 1 or more, leaving the screen as it
// was.
void ScreenBurn(Context& ctx) {
  if (ctx.dos.desqview && ctx.dos.major >= 1) return;
  Routine routine(ctx, kProcScreenBurn, kAreaStamps);
  Video& v = ctx.video;
  MouseHide(ctx);
  // The clock is turned off for as long as the screen is blank and comes back on only after the
  // page is restored.
  MenuClock(ctx, false);
  v.SaveToPage2();
  // Colours and cursor are kept apart from the saved page, because the blanking below changes
  // them; they are set back after it is restored.
  const int fg = v.foreground(), bg = v.background();
  const bool cursor = v.cursor_visible();
  v.Color(7, 0);
  v.PrintArea(1, 25);
  v.Clear();
  v.ShowCursor(false);
  ctx.console.Flush(v);
  // The reference for movement: with the pointer at row 12, column 40, an event at column 41 ends
  // the blanking, while one at the same cell with no button down doesn't.
  const MouseState start = MouseRead(ctx);
  for (bool stop = false; !stop;) {
    RequireInput(ctx, "the blanked screen");
    InputEvent ev;
    // A second without input only starts another wait.
    if (!PollInput(ctx, &ev, 1.0)) continue;
    if (ev.kind == InputEvent::kKey) stop = true;
    if (ev.kind == InputEvent::kMouse)
      stop = ev.mouse.row != start.row || ev.mouse.col != start.col || ev.mouse.buttons != 0;
  }
  v.RestoreFromPage2();
  v.Color(fg, bg);
  v.ShowCursor(cursor);
  MenuClock(ctx, true);
  MouseShow(ctx);
  ctx.console.Flush(v);
}

// Clears the old definitions first, so it can be called again on each redraw without leaving stale
// items.
void DefineMenuBar(Context& ctx) {
  MenuClear(ctx);
  for (const MenuLine& m : kMenuBar) {
    MenuItemDefine(ctx, m.menu, m.item, m.text, m.state, m.access);
    MenuItemKey(ctx, m.menu, m.item, m.key);
  }
  MenuColors(ctx, 11, 1, 14, 8, 11, 4, 14);
}

// Rebuilds the whole of row 25, the hints as well as the indicators at both ends. The indicators
// use columns 2-6 and 75-79, clear of the hints, which span 10-69.
void ConsoleStatusLine(Context& ctx) {
  Video& v = ctx.video;
  v.Color(7, 1);
  v.Fill(25, 1, 25, 80, ' ', v.attr());
  const struct {
    int col;
    const char* key;
    const char* rest;
  } kHints[] = {{10, "F1", "] Help"}, {30, "H", "] HotKeys Help"}, {60, "ESC", "] Exit"}};
  for (const auto& h : kHints) {
    v.PutText(25, h.col, "[", Attr(7, 1));
    v.PutText(25, h.col + 1, h.key, Attr(12, 1));
    // The rest follows directly after the key name: for F1 at column 11 it starts at 10+1+2 = 13.
    v.PutText(25, h.col + 1 + static_cast<int>(std::char_traits<char>::length(h.key)), h.rest,
              Attr(7, 1));
  }
  const uint8_t ind = Attr(14, 1);
  if (ctx.dos.sharing) v.PutText(25, 2, "DS", ind);
  if (ctx.dos.netware) v.PutText(25, 5, "NV", ind);
  if (ctx.dos.four_dos) v.PutText(25, 75, "4D", ind);
  if (ctx.dos.desqview) v.PutText(25, 78, "DV", ind);
}

// The bar has to be defined before MenuShow draws it, and the flush comes last so that the
// finished screen appears at once.
void RedrawMainScreen(Context& ctx) {
  Routine routine(ctx, kProcRedraw, kAreaMain);
  MouseShow(ctx);
  DefineMenuBar(ctx);
  TitleScreen(ctx);
  MenuShow(ctx);
  ConsoleStatusLine(ctx);
  ctx.console.Flush(ctx.video);
}

// The loop has no exit of its own; the program can leave it only from within something it calls.
void RunConsole(Context& ctx) {
  Routine routine(ctx, kProcConsoleLoop, kAreaMain);
  CloseWindow(ctx, 0);
  MenuOn(ctx, true);
  MouseShow(ctx);
  DefineMenuBar(ctx);
  TitleScreen(ctx);
  MenuShow(ctx);
  MenuClock(ctx, true);
  Loop loop;
  RenewDeadline(ctx, loop);
  ConsoleStatusLine(ctx);
  loop.mouse = MouseRead(ctx);
  Click(ctx);
  for (;;) {
    DateLine(ctx);
    const MouseState m = MouseRead(ctx);
    // Moving the mouse counts as activity; loop.mouse is updated so that a pointer at rest doesn't
    // keep renewing the deadline.
    if (m.row != loop.mouse.row || m.col != loop.mouse.col) {
      RenewDeadline(ctx, loop);
      loop.mouse = m;
    }
    MouseState click;
    if (MenuTakeClick(ctx, &click)) TakeClick(ctx, click);
    if (ctx.clock.SecondsSinceMidnight() >= loop.deadline) {
      MouseHide(ctx);
      ScreenBurn(ctx);
      MouseShow(ctx);
      // Time has passed and the mouse may have moved while the screen was blank, so both are taken
      // afresh; otherwise the old deadline would blank the screen again on the next pass.
      RenewDeadline(ctx, loop);
      loop.mouse = MouseRead(ctx);
    }
    MenuInkey(ctx, 0.5);
    while (MenuPending(ctx)) {
      StatusMessage(ctx, "");
      // The menu is off while a command runs, so that keys typed in its dialogs aren't taken as
      // menu choices, and on again afterwards.
      MenuOn(ctx, false);
      // The choice is read before Dispatch, since a command's redraw defines the menu bar anew.
      const int menu = MenuNumber(ctx);
      const int item = MenuItemNumber(ctx);
      Dispatch(ctx, loop, menu, item);
      Click(ctx);
      MenuOn(ctx, true);
      MouseShow(ctx);
    }
  }
}

}  // namespace cronella
