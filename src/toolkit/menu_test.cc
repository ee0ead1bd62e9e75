/*
 * Runs the menu bar against a scripted console. SetUp defines and draws the same three menus for
 * each test, tests that need input queue keys or mouse events, and MenuInkey works them off. Read
 * stops at the first answer that is not 0, ReadAll empties the script, and Take turns a pending
 * selection into a menu and item pair. Looks are checked on cell pages, either the current one or
 * those the console kept in its frames.
 */
#include "toolkit/menu.h"

#include <gtest/gtest.h>

#include "toolkit/controls.h"
#include "toolkit/test_console.h"
#include "toolkit/window.h"

namespace cronella {
namespace {

using toolkit_test::Env;
using toolkit_test::Find;
using toolkit_test::Pattern;
using toolkit_test::TextAt;

// A part of the console's bar: three menus with a separator, a disabled item, a marked item
// and an extended short-cut.
class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    Context& ctx = env.ctx;
    MenuItemDefine(ctx, 1, 0, "Applications", 1, 1);
    MenuItemDefine(ctx, 1, 1, "Configure Cronella (Setup)  1", 1, 1);
    MenuItemKey(ctx, 1, 1, '1');
    // Access position 16 is the E of Events; PulldownLooksAndCloses expects its colour 15 cells
    // right of the item's first letter.
    MenuItemDefine(ctx, 1, 2, "Configure Node Events       2", 1, 16);
    MenuItemKey(ctx, 1, 2, '2');
    MenuItemDefine(ctx, 1, 3, "Reset All Nodes             4", 0, 7);
    MenuItemKey(ctx, 1, 3, '4');
    MenuItemDefine(ctx, 1, 4, "-", 1, 1);
    MenuItemDefine(ctx, 1, 5, "Exit Cronella             ESC", 1, 2);
    // Escape is a short-cut while the bar is closed, yet it closes an open pull-down without
    // selecting this item.
    MenuItemKey(ctx, 1, 5, kKeyEscape);
    MenuItemDefine(ctx, 2, 0, "Utilities", 1, 1);
    MenuItemDefine(ctx, 2, 1, "File Maintenance  F", 1, 1);
    MenuItemKey(ctx, 2, 1, 'f');
    MenuItemDefine(ctx, 2, 2, "Toggle Sound      T", 1, 1);
    MenuItemKey(ctx, 2, 2, 't');
    MenuItemDefine(ctx, 3, 0, "Help", 1, 1);
    MenuItemDefine(ctx, 3, 1, "Menu         F1", 2, 1);
    MenuItemKey(ctx, 3, 1, kKeyF1);
    MenuItemDefine(ctx, 3, 2, "HotKeys       H", 1, 1);
    MenuItemKey(ctx, 3, 2, 'h');
    MenuColors(ctx, 11, 1, 14, 8, 11, 4, 14);
    MenuShow(ctx);
  }

  // Feeds events until MenuInkey reports something other than "nothing".
  int Read() {
    // A call may use up events and still give 0, as closing with Escape does, so it asks again.
    // The limit of 50 calls lets a test fail instead of looping for ever.
    for (int i = 0; i < 50; ++i)
      if (int r = MenuInkey(env.ctx)) return r;
    return 0;
  }

  // Feeds every scripted event; the last answer.
  int ReadAll() {
    int last = 0;
    while (env.script().pending()) last = MenuInkey(env.ctx);
    return last;
  }

  // Reading the item number takes the selection, so the pending state is checked before and after
  // it.
  std::pair<int, int> Take() {
    EXPECT_TRUE(MenuPending(env.ctx));
    int menu = MenuNumber(env.ctx);
    int item = MenuItemNumber(env.ctx);
    EXPECT_FALSE(MenuPending(env.ctx));
    return {menu, item};
  }

  Env env;
};

// Titles start at column 2 with a blank on both sides, and the next begins where the one before
// ends: 2 + 14 = 16, then 16 + 11 = 27.
TEST_F(MenuBar, TitlesOnRowOne) {
  const Video& v = env.video();
  EXPECT_EQ(TextAt(v, 1, 2, 14), " Applications ");
  EXPECT_EQ(TextAt(v, 1, 16, 11), " Utilities ");
  EXPECT_EQ(TextAt(v, 1, 27, 6), " Help ");
  EXPECT_EQ(v.At(1, 3).attr, Attr(14, 1));  // the access letter
  EXPECT_EQ(v.At(1, 4).attr, Attr(11, 1));
}

TEST_F(MenuBar, ShortCutKeys) {
  struct Case {
    int key;
    int menu, item;
  };
  // The capital T meets a key defined as 't', which shows that case is ignored.
  for (const Case& c : {Case{'2', 1, 2}, Case{'T', 2, 2}, Case{'h', 3, 2}, Case{kKeyF1, 3, 1},
                        Case{kKeyEscape, 1, 5}}) {
    SCOPED_TRACE(c.key);
    env.script().ScriptKey(c.key);
    EXPECT_EQ(Read(), kMenuSelection);
    EXPECT_EQ(Take(), std::make_pair(c.menu, c.item));
  }
  // A disabled item's key and keys that are nobody's come back as keys.
  for (int key : {int{'4'}, int{'z'}, int{kKeyF2}}) {
    env.script().ScriptKey(key);
    EXPECT_EQ(Read(), key);
    EXPECT_FALSE(MenuPending(env.ctx));
  }
  MenuOn(env.ctx, false);
  env.script().ScriptKey('2');
  EXPECT_EQ(Read(), '2');
  EXPECT_FALSE(MenuPending(env.ctx));
}

TEST_F(MenuBar, KeyboardInTheOpenBar) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int menu, item;
  };
  // A pull-down opens on its first item. In menu 1, Down goes from 1 to 2 and then past the
  // disabled 3 and the separator 4 to 5; Up from 1 wraps to 5. In "Escape first" one MenuInkey
  // call ends with 0 and Read's next call opens the bar again.
  const std::vector<Case> cases = {
      {"F10 Enter", {kKeyF10, kKeyEnter}, 1, 1},
      {"Down", {kKeyF10, kKeyDown, kKeyEnter}, 1, 2},
      {"Down skips disabled and separator", {kKeyF10, kKeyDown, kKeyDown, kKeyEnter}, 1, 5},
      {"Up wraps", {kKeyF10, kKeyUp, kKeyEnter}, 1, 5},
      {"End", {kKeyF10, kKeyEnd, kKeyEnter}, 1, 5},
      {"Right", {kKeyF10, kKeyRight, kKeyDown, kKeyEnter}, 2, 2},
      {"Left wraps", {kKeyF10, kKeyLeft, kKeyEnter}, 3, 1},
      {"access letter", {kKeyF10, kKeyRight, 't'}, 2, 2},
      {"Alt+U opens Utilities", {kExtended + 22, kKeyEnter}, 2, 1},
      {"Escape first", {kKeyF10, kKeyEscape, kKeyF10, kKeyEnter}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k : c.keys) env.script().ScriptKey(k);
    EXPECT_EQ(Read(), kMenuSelection);
    EXPECT_EQ(Take(), std::make_pair(c.menu, c.item));
  }
}

TEST_F(MenuBar, PulldownLooksAndCloses) {
  Video& v = env.video();
  const Video::Page before = v.cells();
  env.script().ScriptKey(kKeyF10);
  env.script().ScriptKey(kKeyDown);
  env.script().ScriptKey(kKeyEscape);
  EXPECT_EQ(ReadAll(), 0);
  EXPECT_FALSE(MenuPending(env.ctx));
  EXPECT_EQ(v.cells(), before);
  // The last screen shown with the pull-down open.
  Video::Page open{};
  // Later matches replace earlier ones, so the page kept is the one after Down, with item 2
  // selected. Once Escape has closed the pull-down the text is gone.
  for (const Video::Page& f : env.console.frames)
    if (Find(f, "Configure Node Events").first) open = f;
  auto item = Find(open, "Configure Node Events");
  // The frame's top line is on row 2, so item n is on row 2 + n: item 2 on 4, and the separator,
  // item 4, on 6.
  ASSERT_EQ(item.first, 4);
  EXPECT_EQ(open[(4 - 1) * 80 + item.second - 1].attr, Attr(11, 4));  // the selection bar
  EXPECT_EQ(open[(4 - 1) * 80 + item.second - 1 + 15].attr, Attr(14, 4));  // its access letter
  // Highlighted for a terminal without colours: the bar and the open title, nothing else.
  for (int c = item.second - 1; c <= item.second + 28; ++c)
    EXPECT_TRUE(open[(4 - 1) * 80 + c - 1].highlight) << c;
  EXPECT_TRUE(open[0 * 80 + 2].highlight) << "the open menu's title";
  EXPECT_FALSE(open[0 * 80 + 17].highlight) << "another title";
  EXPECT_FALSE(open[(3 - 1) * 80 + item.second - 1].highlight) << "the item above";
  auto disabled = Find(open, "Reset All Nodes");
  EXPECT_EQ(open[(disabled.first - 1) * 80 + disabled.second - 1].attr, Attr(8, 1));
  EXPECT_EQ(open[(6 - 1) * 80 + 1].ch, 195);  // the separator joins the frame
  EXPECT_EQ(open[(2 - 1) * 80 + 1].ch, 218);
}

TEST_F(MenuBar, MouseSelection) {
  env.script().ScriptMouse(1, 30, kMouseLeft);  // "Help"
  env.script().ScriptMouse(1, 30, 0);
  env.script().ScriptMouse(4, 30, kMouseLeft);  // its second item
  EXPECT_EQ(Read(), kMenuSelection);
  EXPECT_EQ(Take(), std::make_pair(3, 2));
  // A click off the bar closes it.
  const Video::Page before = env.video().cells();
  // Column 18 lies in the title Utilities, which covers columns 16 to 26.
  env.script().ScriptMouse(1, 18, kMouseLeft);
  env.script().ScriptMouse(20, 70, kMouseLeft);
  EXPECT_EQ(ReadAll(), 0);
  EXPECT_EQ(env.video().cells(), before);
}

TEST_F(MenuBar, FromANonModalDialog) {
  WindowSpec s;
  s.row1 = 6;
  s.col1 = 5;
  s.row2 = 20;
  s.col2 = 75;
  s.modal = false;
  OpenWindow(env.ctx, 6, s);
  env.script().ScriptKey(kKeyF10);
  env.script().ScriptKey(kKeyEnter);
  // DialogStep reports that the menu was used; the selection stays pending until Take reads it.
  EXPECT_EQ(DialogStep(env.ctx, 0, 0), kEventMenu);
  EXPECT_EQ(Take(), std::make_pair(1, 1));
}

TEST_F(MenuBar, WithoutInputTheRunEnds) {
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(MenuInkey(env.ctx), ProgramEnd);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("the menu bar needs an answer"),
            std::string::npos);
}

}  // namespace
}  // namespace cronella
