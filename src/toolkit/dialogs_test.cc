/*
 * Drives the alert box and the list box with scripted keys, clicks and wheel notches, then checks
 * the returned number and the frames the console recorded. The calls are modal, so the input that
 * ends a dialog has to be arranged before it is called. Find gives 1-based row and column pairs,
 * while the cells of a page are indexed from 0, as (row - 1) * 80 + column - 1.
 */
#include "toolkit/dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "toolkit/test_console.h"

namespace cronella {
namespace {

using toolkit_test::Env;
using toolkit_test::Find;
using toolkit_test::Pattern;
using toolkit_test::TextAt;

// Scripts a click on `text` as soon as the dialog shows it.
void ClickOn(Env& env, const std::string& text) {
  // The hook runs inside the later dialog call, after this function has returned. That is why text
  // is captured by value, and why env, captured by reference, must outlive that call.
  env.console.before_poll = [&env, text] {
    auto at = Find(env.video().cells(), text);
    if (at.first) {
      // One column past the start lands inside the button, on the blank after its bracket.
      env.script().ScriptMouse(at.first, at.second + 1, kMouseLeft);
      env.console.before_poll = nullptr;
    }
  };
  env.console.set_interactive(true);
}

TEST(AlertBox, Results) {
  struct Case {
    const char* name;
    std::string c1, c2, c3;
    std::vector<int> keys;
    int want;
  };
  // In "Up moves back" the focus goes 1, 2, 3, 2 before Enter takes it. The Escape cases show that
  // the caption decides and not the focus: "Cancel" as the second caption gives 2, as the first
  // gives 1, and without it the result is 0.
  const std::vector<Case> cases = {
      {"Enter takes button 1", "Yes", "No", "", {kKeyEnter}, 1},
      {"Space takes the focused", "Yes", "No", "", {kKeyTab, kKeySpace}, 2},
      {"Tab moves on", "Ok", "Shell", "Cancel", {kKeyTab, kKeyTab, kKeyEnter}, 3},
      {"Tab wraps", "Ok", "Shell", "Cancel", {kKeyTab, kKeyTab, kKeyTab, kKeyEnter}, 1},
      {"Down moves on", "Yes", "No", "", {kKeyDown, kKeyEnter}, 2},
      {"Shift+Tab wraps back", "Ok", "Shell", "Cancel", {kKeyShiftTab, kKeyEnter}, 3},
      {"Up moves back", "Ok", "Shell", "Cancel", {kKeyTab, kKeyTab, kKeyUp, kKeyEnter}, 2},
      {"Escape gives Cancel", "Ok", "Cancel", "", {kKeyTab, kKeyEscape}, 2},
      {"Escape gives Cancel anywhere", "Cancel", "Ok", "", {kKeyEscape}, 1},
      {"Escape without Cancel", "Yes", "No", "", {kKeyEscape}, 0},
      {"one OK", "", "", "", {kKeyTab, kKeyEnter}, 1},
      {"other keys wait", "Yes", "No", "", {'x', kKeyLeft, kKeyEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    for (int k : c.keys) env.script().ScriptKey(k);
    EXPECT_EQ(AlertBox(env.ctx, "Quit to the Menu?", 10, 25, 12, 55, c.c1, c.c2, c.c3), c.want);
  }
}

TEST(AlertBox, LayoutClickAndRestore) {
  Env env;
  Pattern(env.video());
  const Video::Page before = env.video().cells();
  std::vector<Video::Page> shown;
  ClickOn(env, "< No >");
  // Each of the two lines has 11 characters, so in 31 columns it is indented by 10 and starts at
  // column 25 + 10 = 35. The bar at the end adds an empty third line on row 12, which still leaves
  // row 13 to the buttons.
  EXPECT_EQ(AlertBox(env.ctx, "Edit Node 3|second line|", 10, 25, 13, 55, "Yes", "No"), 2);
  EXPECT_EQ(env.video().cells(), before);
  const Video::Page& page = env.console.frames.front();
  // 31 columns: lines centred from row 1, buttons on the last row.
  EXPECT_EQ(Find(page, "Edit Node 3"), std::make_pair(10, 35));
  EXPECT_EQ(Find(page, "second line"), std::make_pair(11, 35));
  EXPECT_EQ(Find(page, "[ Yes ]").first, 13);
  EXPECT_EQ(Find(page, "< No >").first, 13);
}

TEST(AlertBox, LeftAlignedText) {
  Env env;
  env.script().ScriptKey(kKeyEnter);
  // The leading blanks must survive: the text is trimmed for the dialog's description, not for
  // printing.
  AlertBox(env.ctx, "   indented|left", 5, 10, 22, 70, "", "", "", 1);
  const Video::Page& page = env.console.frames.front();
  EXPECT_EQ(Find(page, "   indented"), std::make_pair(5, 10));
  EXPECT_EQ(Find(page, "left"), std::make_pair(6, 10));
  EXPECT_EQ(Find(page, "[ OK ]").first, 22);
}

std::vector<std::string> Items(int n) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) items.push_back("Node " + std::to_string(i));
  return items;
}

TEST(ListBox, KeysChoose) {
  struct Case {
    const char* name;
    int count;
    std::vector<int> keys;
    int want;
  };
  // The results are 1-based and the list counts from 0. PgDn goes from 0 to 12, hence 13; PgDn,
  // PgDn, PgUp runs 0, 12, 24, 12 and gives 13 again. The OK case shows that the mark stays on
  // item 2 while the focus moves to the button.
  const std::vector<Case> cases = {
      {"Enter takes the first", 30, {kKeyEnter}, 1},
      {"Down", 30, {kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 4},
      {"Up stops at the top", 30, {kKeyUp, kKeyDown, kKeyUp, kKeyUp, kKeyEnter}, 1},
      {"Down stops at the end", 2, {kKeyDown, kKeyDown, kKeyDown, kKeySpace}, 2},
      {"PgDn", 30, {kKeyPgDn, kKeyEnter}, 13},
      {"PgDn PgDn PgUp", 30, {kKeyPgDn, kKeyPgDn, kKeyPgUp, kKeyEnter}, 13},
      {"End", 30, {kKeyEnd, kKeyEnter}, 30},
      {"End Home", 30, {kKeyEnd, kKeyHome, kKeyEnter}, 1},
      {"OK button", 30, {kKeyDown, kKeyTab, kKeyEnter}, 2},
      {"Cancel button", 30, {kKeyDown, kKeyTab, kKeyTab, kKeySpace}, 0},
      {"Shift+Tab to Cancel", 30, {kKeyShiftTab, kKeyEnter}, 0},
      {"Escape", 30, {kKeyDown, kKeyEscape}, 0},
      {"empty list", 0, {kKeyEnter}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    for (int k : c.keys) env.script().ScriptKey(k);
    EXPECT_EQ(ListBox(env.ctx, Items(c.count), 14, "Select Node"), c.want);
  }
}

TEST(ListBox, TheWheelMovesALineANotchThreeWithShiftAndItOpensWhereAsked) {
  const struct {
    const char* name;
    int initial;
    std::vector<std::pair<int, bool>> notches;  // +down / -up, Shift
    int want;
  } cases[] = {
      {"two down", 0, {{1, false}, {1, false}}, 3},
      {"down with Shift", 0, {{1, true}}, 4},
      {"up stops at the top", 0, {{1, true}, {-1, true}, {-1, false}}, 1},
      {"down stops at the end", 29, {{1, true}}, 30},
      {"opens on the 20th", 20, {}, 20},
      {"out of range opens on the first", 31, {}, 1},
      {"from the 20th, up three", 20, {{-1, true}}, 17},
  };
  // Starting at 29, a notch with Shift aims at 32 and is held at 30. Starting at 20 it goes up to
  // 17. An initial of 31 lies beyond the 30 items and is ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    for (const auto& n : c.notches) env.script().ScriptWheel(10, 40, n.first, n.second);
    env.script().ScriptKey(kKeyEnter);
    EXPECT_EQ(ListBox(env.ctx, Items(30), 14, "Select Node", c.initial), c.want);
  }
}

TEST(ListBox, ScrollsTwelveRowsAndRestores) {
  Env env;
  Pattern(env.video());
  const Video::Page before = env.video().cells();
  // Escape ends the loop before the list is drawn again, so the last frame still shows what End
  // produced.
  env.script().ScriptKey(kKeyEnd);
  env.script().ScriptKey(kKeyEscape);
  EXPECT_EQ(ListBox(env.ctx, Items(30), 14, "Select Node"), 0);
  EXPECT_EQ(env.video().cells(), before);
  const Video::Page& first = env.console.frames.front();
  const Video::Page& last = env.console.frames.back();
  // Interior 20 columns centred on column 40: columns 30-49, rows 4-20.
  EXPECT_EQ(Find(first, "Select Node"), std::make_pair(3, 34));
  // The blank on either side keeps this from matching Node 10, 11 or 12.
  EXPECT_EQ(Find(first, " Node 1 ").first, 5);
  EXPECT_EQ(Find(first, " Node 12 ").first, 16);
  EXPECT_EQ(Find(first, " Node 13 ").first, 0);
  EXPECT_EQ(Find(first, "< OK >").first, 19);
  EXPECT_EQ(Find(first, "< Cancel >").first, 19);
  // Index 4 * 80 + 30 is row 5, column 31, where the marked bar begins. It is 14 + 2 = 16 cells
  // wide, so index 45 in that row is its last cell.
  EXPECT_EQ(first[4 * 80 + 30].attr, Attr(15, 1));  // the marked row
  EXPECT_TRUE(first[4 * 80 + 30].highlight);
  EXPECT_TRUE(first[4 * 80 + 45].highlight);
  EXPECT_FALSE(first[5 * 80 + 30].highlight);
  // After End the last twelve show, the last marked, the thumb at the foot of the bar.
  EXPECT_EQ(Find(last, " Node 19 ").first, 5);
  EXPECT_EQ(Find(last, " Node 30 ").first, 16);
  EXPECT_EQ(last[15 * 80 + 30].attr, Attr(15, 1));
  EXPECT_TRUE(last[15 * 80 + 30].highlight);
  EXPECT_FALSE(last[4 * 80 + 30].highlight) << "the bar moved on";
  // The track runs from row 6 to row 15, between the arrows; the thumb is on its first cell at the
  // start and on its last after End.
  EXPECT_EQ(first[5 * 80 + 47].ch, 219);
  EXPECT_EQ(last[14 * 80 + 47].ch, 219);
  EXPECT_EQ(last[4 * 80 + 47].ch, 24);
  EXPECT_EQ(last[15 * 80 + 47].ch, 25);
}

TEST(ListBox, ClicksMarkThenTake) {
  Env env(true);
  // Row 7 is the third visible item; a first click marks it, a second takes it.
  env.script().ScriptMouse(7, 33, kMouseLeft);
  env.script().ScriptMouse(7, 33, 0);
  env.script().ScriptMouse(7, 33, kMouseLeft);
  EXPECT_EQ(ListBox(env.ctx, Items(30), 14, "Select Node"), 3);
  env.script().ScriptMouse(7, 33, 0);
  // A click on the bar's down arrow moves the mark.
  env.script().ScriptMouse(16, 48, kMouseLeft);
  env.script().ScriptMouse(16, 48, 0);
  env.script().ScriptMouse(16, 48, kMouseLeft);
  env.script().ScriptMouse(16, 48, 0);
  env.script().ScriptKey(kKeyEnter);
  // Row 16 is the twelfth list row and column 48 is window column 19, the bar at width 14. The two
  // presses move the mark from item 1 to item 3; the releases between them make them separate
  // clicks.
  EXPECT_EQ(ListBox(env.ctx, Items(30), 14, "Select Node"), 3);
  // A press followed by a drag of one cell, the button held, is one click: it marks the item
  // and takes nothing; Escape then cancels.
  env.script().ScriptMouse(7, 33, kMouseLeft);
  env.script().ScriptMouse(7, 34, kMouseLeft);
  env.script().ScriptMouse(8, 34, kMouseLeft);
  env.script().ScriptMouse(8, 34, 0);
  env.script().ScriptKey(kKeyEscape);
  EXPECT_EQ(ListBox(env.ctx, Items(30), 14, "Select Node"), 0);
  ClickOn(env, "< Cancel >");
  EXPECT_EQ(ListBox(env.ctx, Items(30), 14, "Select Node"), 0);
}

TEST(ListBox, WidthIsClamped) {
  // The item width is held to 14 to 55 and six columns are added, so 1 gives 20 and 99 gives 61.
  // At 61 the interior starts at column 40 - 30 = 10, which puts the frame corners at columns 9
  // and 71.
  for (auto [width, cols] : {std::pair{1, 20}, {14, 20}, {30, 36}, {99, 61}}) {
    SCOPED_TRACE(width);
    Env env;
    env.script().ScriptKey(kKeyEscape);
    ListBox(env.ctx, Items(3), width, "T");
    const Video::Page& page = env.console.frames.front();
    const int left = 40 - cols / 2;  // interior column 1
    EXPECT_EQ(page[2 * 80 + left - 2].ch, 218);
    EXPECT_EQ(page[2 * 80 + left + cols - 1].ch, 191);
  }
}

}  // namespace
}  // namespace cronella
