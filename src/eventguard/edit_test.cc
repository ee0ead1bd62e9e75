/*
 * Draws boxes on a prepared screen and checks the cells inside and outside them, so that a stray
 * write or a scroll shows up.
 */
#include "eventguard/edit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"

namespace cronella {
namespace {

TEST(DrawBox, FramesAndBlanksItsRectangleOnly) {
  Video v;
  // With every cell set to 'x', an untouched cell can be told from one the box has blanked.
  v.Fill(1, 1, Video::kRows, Video::kCols, 'x', Attr(7, 0));
  v.Color(15, 4);
  v.ShowCursor(true);
  DrawBox(v, 1, 1, 6, 40);
  const uint8_t a = Attr(15, 4);
  for (int row = 1; row <= 6; ++row) {
    const bool edge = row == 1 || row == 6;
    const uint8_t left = row == 1 ? 201 : row == 6 ? 200 : 186;
    const uint8_t right = row == 1 ? 187 : row == 6 ? 188 : 186;
    EXPECT_EQ(v.At(row, 1), (Cell{left, a})) << row;
    EXPECT_EQ(v.At(row, 40), (Cell{right, a})) << row;
    for (int col = 2; col <= 39; ++col)
      ASSERT_EQ(v.At(row, col), (Cell{static_cast<uint8_t>(edge ? 205 : ' '), a}))
          << row << "," << col;
    EXPECT_EQ(v.At(row, 41).ch, 'x') << row;
  }
  // Row 7 lies just below the box and must keep all its filler.
  EXPECT_EQ(v.RowText(7), std::string(80, 'x'));
  EXPECT_FALSE(v.cursor_visible());
}

TEST(DrawBox, BoxInTheLastCornerDoesNotScroll) {
  Video v;
  v.PutText(1, 1, "top", Attr(7, 0));
  // The box ends in the screen's last cell; a scroll would move "top" off row 1.
  DrawBox(v, 20, 41, 25, 80);
  EXPECT_EQ(v.RowText(1).substr(0, 3), "top");
  EXPECT_EQ(v.At(25, 80).ch, 188);
  EXPECT_EQ(v.At(20, 41).ch, 201);
}

}  // namespace
}  // namespace cronella
