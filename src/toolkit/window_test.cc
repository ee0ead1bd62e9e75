/*
 * Checks windows by reading characters and colours back from the screen cells after each group of
 * calls. The tests build a fresh Env, so no window or screen content passes from one to the next.
 * Expected positions are screen coordinates, while the calls take window coordinates, so many
 * checks also test the conversion between the two.
 */
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include "toolkit/controls.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

using toolkit_test::Env;
using toolkit_test::Pattern;
using toolkit_test::TextAt;

// The colours are fixed, so tests using this can expect 4 on 7 for frame and interior, 0 on 7 for
// text and 15 on 7 for the title.
WindowSpec Spec(int r1, int c1, int r2, int c2, int frame = 1, const std::string& title = "") {
  WindowSpec s;
  s.row1 = r1;
  s.col1 = c1;
  s.row2 = r2;
  s.col2 = c2;
  s.text_fg = 0;
  s.text_bg = 7;
  s.window_fg = 4;
  s.window_bg = 7;
  s.title_color = 15;
  s.frame = frame;
  s.title = title;
  return s;
}

TEST(Window, ClosingRestoresTheScreenBeneathExactly) {
  Env env;
  // On a blank screen a cell restored from the wrong place could go unnoticed; the pattern makes
  // neighbouring cells differ.
  Pattern(env.video());
  const Video::Page before = env.video().cells();
  OpenWindow(env.ctx, 1, Spec(3, 5, 10, 40));
  WindowPrint(env.ctx, "text");
  // The interior has 8 rows, so row 9 puts the button on the bottom frame line, which the saved
  // rectangle must cover too.
  CreateButton(env.ctx, 1, kButtonNormal, "OK", 9, 3, kPushButton);
  OpenWindow(env.ctx, 2, Spec(8, 30, 20, 79, 2, "Two"));  // overlaps, shadow past column 80
  OpenWindow(env.ctx, 3, Spec(1, 1, 25, 80, 0));          // frame lines off the screen
  EXPECT_EQ(CurrentWindow(env.ctx), 3);
  CloseWindow(env.ctx, 3);
  EXPECT_EQ(CurrentWindow(env.ctx), 2);
  // Taken after window 3 is gone, so it shows window 2 lying over window 1.
  const Video::Page with_two = env.video().cells();
  // Closing the lower window first keeps the upper one on screen, and both restore exactly.
  CloseWindow(env.ctx, 1);
  // Window 1 with its shadow ends at column 43, so column 45 belongs to window 2 alone and must
  // not change. The page index counts from 0: row 10, column 45 is 9 * 80 + 44.
  EXPECT_EQ(env.video().At(10, 45), with_two[9 * 80 + 44]);
  // This cell lay under window 1 alone, so the pattern returns at once.
  EXPECT_EQ(env.video().At(4, 10), before[3 * 80 + 9]);
  CloseWindow(env.ctx, 2);
  // Holds only if closing window 1 passed its saved cells to window 2 where they overlap, rows
  // 7-12 and columns 29-43; otherwise pieces of window 1 would reappear here.
  EXPECT_EQ(env.video().cells(), before);
  EXPECT_EQ(CurrentWindow(env.ctx), 0);

  OpenWindow(env.ctx, 4, Spec(3, 5, 10, 40));
  OpenWindow(env.ctx, 5, Spec(5, 10, 12, 50));
  CloseWindow(env.ctx, 0);
  EXPECT_EQ(env.video().cells(), before);
}

TEST(Window, FramesTitleAndInterior) {
  struct Case {
    int frame;
    uint8_t tl, h, v, br, join_l, join_r;
  };
  for (const Case& c : {Case{1, 218, 196, 179, 217, 195, 180}, Case{2, 201, 205, 186, 188, 199, 182}}) {
    SCOPED_TRACE(c.frame);
    Env env;
    OpenWindow(env.ctx, 1, Spec(10, 20, 15, 40, c.frame, " Hello "));
    const Video& v = env.video();
    const uint8_t frame = Attr(4, 7);
    // The frame lies one cell outside the interior: rows 10-15 and columns 20-40 put the corners
    // at (9, 19) and (16, 41).
    EXPECT_EQ(v.At(9, 19), (Cell{c.tl, frame}));
    EXPECT_EQ(v.At(16, 41), (Cell{c.br, frame}));
    EXPECT_EQ(v.At(12, 19), (Cell{c.v, frame}));
    EXPECT_EQ(v.At(16, 30), (Cell{c.h, frame}));
    // 23 columns from 19 to 41; " Hello " is 7 wide: (23 - 7) / 2 = 8 from the left corner.
    EXPECT_EQ(TextAt(v, 9, 27, 7), " Hello ");
    EXPECT_EQ(v.At(9, 28).attr, Attr(15, 7));
    EXPECT_EQ(v.At(12, 25), (Cell{' ', Attr(4, 7)})) << "the interior takes the window colours";
    // Interior row 3 is screen row 10 - 1 + 3 = 12.
    WindowSeparator(env.ctx, 3);
    EXPECT_EQ(v.At(12, 19).ch, c.join_l);
    EXPECT_EQ(v.At(12, 41).ch, c.join_r);
    EXPECT_EQ(v.At(12, 20).ch, 196);
  }
}

TEST(Window, PositionsCountFromTheTopFrameLine) {
  Env env;
  OpenWindow(env.ctx, 1, Spec(4, 10, 22, 70));
  const Video& v = env.video();
  WindowColor(env.ctx, 4, 7);
  WindowLocate(env.ctx, 0, 1);
  WindowPrint(env.ctx, " Cronella v3.1  Syntax Information ", PrintMode::kCentered);
  // 61 interior columns: (61 - 35) / 2 + 1 = 14, screen column 23.
  EXPECT_EQ(TextAt(v, 3, 23, 35), " Cronella v3.1  Syntax Information ");
  EXPECT_EQ(v.At(3, 23).attr, Attr(4, 7));
  WindowColor(env.ctx, 0, 7);
  // Row 2, column 3 is screen row 5, column 12. The first print leaves the column at 3 + 4 = 7, so
  // the second continues directly after it, and kNewLine then moves to row 3, column 1.
  WindowLocate(env.ctx, 2, 3);
  WindowPrint(env.ctx, "1)  ", PrintMode::kStay);
  WindowPrint(env.ctx, "Cronella /N#", PrintMode::kNewLine);
  WindowPrint(env.ctx, "next");
  EXPECT_EQ(TextAt(v, 5, 12, 16), "1)  Cronella /N#");
  EXPECT_EQ(TextAt(v, 6, 10, 4), "next");
  EXPECT_EQ(v.At(5, 12).attr, Attr(0, 7));
  // Rows 4-22 make 19 interior rows, so row 20 is the frame line.
  WindowLocate(env.ctx, 20, 5);  // the bottom frame line
  WindowPrint(env.ctx, "bottom");
  EXPECT_EQ(TextAt(v, 23, 14, 6), "bottom");
  // Text is cut at the window's edge, the frame stays.
  WindowLocate(env.ctx, 1, 58);
  // Columns 58-61 hold four letters; the fifth cell read back is the side line.
  WindowPrint(env.ctx, "ABCDEFGH");
  EXPECT_EQ(TextAt(v, 4, 67, 5), "ABCD\xB3");
}

TEST(Window, BoxAndScroll) {
  Env env;
  OpenWindow(env.ctx, 1, Spec(4, 4, 21, 76));
  const Video& v = env.video();
  // Window rows 1-3 and columns 14-21 are screen rows 4-6 and columns 17-24.
  WindowBox(env.ctx, 1, 14, 3, 21);
  EXPECT_EQ(v.At(4, 17).ch, 218);
  EXPECT_EQ(v.At(4, 18).ch, 196);
  EXPECT_EQ(v.At(4, 24).ch, 191);
  EXPECT_EQ(v.At(5, 17).ch, 179);
  EXPECT_EQ(v.At(5, 24).ch, 179);
  EXPECT_EQ(v.At(6, 17).ch, 192);
  EXPECT_EQ(v.At(6, 24).ch, 217);

  // Fills all 18 interior rows, so the number in a row's text tells where it came from after the
  // scroll.
  for (int r = 1; r <= 18; ++r) {
    WindowLocate(env.ctx, r, 1);
    WindowPrint(env.ctx, "row" + std::to_string(r));
  }
  WindowScroll(env.ctx, 2);
  EXPECT_EQ(TextAt(v, 4, 4, 4), "row3");
  EXPECT_EQ(TextAt(v, 19, 4, 5), "row18");
  EXPECT_EQ(TextAt(v, 20, 4, 5), "     ");
  EXPECT_EQ(TextAt(v, 21, 4, 5), "     ");
  // The scroll equals the interior height, so nothing is left to move up.
  WindowScroll(env.ctx, 18);
  EXPECT_EQ(TextAt(v, 4, 4, 5), "     ");
  EXPECT_EQ(v.At(4, 3).ch, 179);  // the frame is not scrolled
}

// A viewer-like window whose text and window colours differ: the interior stays one colour
// after printing and scrolling, and an edit field with 0,0 takes the window colours.
TEST(Window, InteriorKeepsTheWindowColoursThroughScrolls) {
  Env env;
  OpenWindow(env.ctx, 6, WindowSpec::At(4, 2, 22, 78).Text(4, 3).Colors(14, 1).Frame(2));
  const Video& v = env.video();
  EXPECT_EQ(v.At(10, 40), (Cell{' ', Attr(14, 1)}));
  // Text colours unlike the window colours show which pair a cleared cell takes.
  WindowColor(env.ctx, 15, 4);
  WindowLocate(env.ctx, 19, 1);
  WindowPrint(env.ctx, "last row");
  EXPECT_EQ(v.At(22, 2), (Cell{'l', Attr(15, 4)}));
  WindowScroll(env.ctx, 1);
  EXPECT_EQ(v.At(21, 2), (Cell{'l', Attr(15, 4)})) << "scrolled text keeps its colours";
  EXPECT_EQ(v.At(22, 2), (Cell{' ', Attr(14, 1)})) << "the new row is cleared in the window colours";
  WindowScroll(env.ctx, 19);
  for (int r = 4; r <= 22; ++r) EXPECT_EQ(v.At(r, 30), (Cell{' ', Attr(14, 1)})) << r;

  // The text colours are still 15 on 4 here, so a field that took those would fail the check.
  CreateEditField(env.ctx, 1, "abc", 2, 3, 0, 0, 10, 10);
  EXPECT_EQ(v.At(5, 4), (Cell{'a', Attr(14, 1)})) << "0,0 is the window colours, not 15 on 4";
}

}  // namespace
}  // namespace cronella
