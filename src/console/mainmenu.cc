#include "console/mainmenu.h"

#include "platform/procedures.h"
#include "toolkit/menu.h"
#include "toolkit/mouse.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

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

}  // namespace

void DefineMenuBar(Context& ctx) {
  MenuClear(ctx);
  for (const MenuLine& m : kMenuBar) {
    MenuItemDefine(ctx, m.menu, m.item, m.text, m.state, m.access);
    MenuItemKey(ctx, m.menu, m.item, m.key);
  }
  MenuColors(ctx, 11, 1, 14, 8, 11, 4, 14);
}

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
    v.PutText(25, h.col + 1 + static_cast<int>(std::char_traits<char>::length(h.key)), h.rest,
              Attr(7, 1));
  }
  const uint8_t ind = Attr(14, 1);
  if (ctx.dos.sharing) v.PutText(25, 2, "DS", ind);
  if (ctx.dos.netware) v.PutText(25, 5, "NV", ind);
  if (ctx.dos.four_dos) v.PutText(25, 75, "4D", ind);
  if (ctx.dos.desqview) v.PutText(25, 78, "DV", ind);
}

void RedrawMainScreen(Context& ctx) {
  Routine routine(ctx, kProcRedraw, kAreaMain);
  MouseShow(ctx);
  DefineMenuBar(ctx);
  TitleScreen(ctx);
  MenuShow(ctx);
  ConsoleStatusLine(ctx);
  ctx.console.Flush(ctx.video);
}

}  // namespace cronella
