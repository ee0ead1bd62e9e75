/*
 * Checks the status steps and the progress bar by reading characters and colours back from the
 * screen cells. The bar's cell arithmetic is tested alone first, then reused to work out how many
 * blocks the drawn bar must show. The window test runs a whole cycle of open, step and close, and
 * compares the screen before and after.
 */
#include "engine/status.h"

#include <gtest/gtest.h>

#include "tests/testutil.h"
#include "toolkit/window.h"

namespace cronella {
namespace {

// Narrows each cell to char, so codes above 127 compare equal to the strings built by Chars.
std::string Row(const Video& v, int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v.At(row, col + i).ch);
  return s;
}

std::string Chars(int c, int n) { return std::string(n, static_cast<char>(c)); }

TEST(ProgressBar, CellsForEachNode) {
  struct Case {
    int i, n, cells;
  } cases[] = {{1, 3, 16}, {2, 3, 33}, {3, 3, 49}, {1, 1, 49}, {1, 8, 6},  // p 12.5 -> 12
               {1, 200, 0}, {3, 200, 1},  // p 1.5 -> 2, 0.98 -> 1
               {999, 999, 49}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(ProgressCells(c.i, c.n), c.cells) << c.i << "/" << c.n;
}

TEST(ProgressBar, DrawsBoxShadeAndBlocks) {
  testing::TestEnv env;
  // All three passes draw on the same screen, so each bar must fully replace the one before.
  for (int i = 1; i <= 3; ++i) {
    DrawProgressBar(*env.ctx, i, 3);
    const Video& v = env.video;
    EXPECT_EQ(Row(v, 19, 14, 56), Chars(213, 1) + Chars(205, 1) + " 0% " + Chars(205, 19) +
                                      " 50% " + Chars(205, 18) + " 100% " + Chars(205, 1) +
                                      Chars(184, 1));
    EXPECT_EQ(Row(v, 20, 14, 3), Chars(179, 1) + "  ");
    // Columns 66 to 68 are the blank margin after the run, 69 is the border and 70 lies outside
    // the box.
    EXPECT_EQ(Row(v, 20, 66, 5), "   " + Chars(179, 1) + " ");
    EXPECT_EQ(Row(v, 21, 14, 57), Chars(212, 1) + Chars(205, 54) + Chars(190, 1) + " ");
    EXPECT_EQ(v.At(19, 14).attr, Attr(4, 7));
    const int blocks = ProgressCells(i, 3);
    EXPECT_EQ(Row(v, 20, 17, 49), Chars(219, blocks) + Chars(177, 49 - blocks));
    EXPECT_EQ(v.At(20, 17).attr, Attr(4, 0));
    // Column 65 is the last of the 49 cells, so it turns to the block colour only when the bar is
    // full.
    EXPECT_EQ(v.At(20, 65).attr, i == 3 ? Attr(4, 0) : Attr(7, 1));
  }
}

TEST(StatusStep, MarkerRunThenTextAtItsColumn) {
  struct Case {
    const char* text;
    int col;
  } cases[] = {{"Checking For Files ......", 9},
               {"File Access Error. RETRY 2", 9},
               {"All Done!", 17},
               {"Reading Cronella.dat", 12}};
  for (const Case& c : cases) {
    testing::TestEnv env;
    // The closing comparison with a blank Video means something only if the screen starts out
    // blank.
    ASSERT_EQ(env.video.cells(), Video().cells());
    OpenStatusWindow(*env.ctx);
    StatusStep(*env.ctx, c.text);
    // Interior row 4 is screen row 13; window column 2 is screen column 21.
    const Video& v = env.video;
    EXPECT_EQ(static_cast<uint8_t>(v.At(13, 21).ch), 175);
    EXPECT_EQ(static_cast<uint8_t>(v.At(13, 59).ch), 174);
    EXPECT_EQ(v.At(13, 21).attr, Attr(30, 4));
    // Window column 1 is screen column 20, hence the offset of 19.
    EXPECT_EQ(Row(v, 13, 19 + c.col, static_cast<int>(std::string(c.text).size())), c.text);
    EXPECT_EQ(v.At(13, 19 + c.col).attr, Attr(15, 4));
    EXPECT_EQ(v.At(13, 18 + c.col).ch, ' ');
    EXPECT_NE(v.RowText(9).find("Status"), std::string::npos) << "the title";
    EXPECT_EQ(static_cast<uint8_t>(v.At(9, 19).ch), 201) << "double frame";
    CloseStatusWindow(*env.ctx);
    EXPECT_EQ(v.cells(), Video().cells()) << "the screen beneath comes back";
  }
}

}  // namespace
}  // namespace cronella
