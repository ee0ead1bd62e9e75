/*
 * Looks up open windows in state that lives with the context, and copies rectangles of screen
 * cells out and back.
 */
#include "toolkit/state.h"

#include <algorithm>

namespace cronella {

// The pointer goes into the vector, so adding or removing a window can invalidate it.
ToolkitWindow* ToolkitState::Find(int handle) {
  for (ToolkitWindow& w : windows)
    if (w.handle == handle) return &w;
  return nullptr;
}

ToolkitState& Toolkit(Context& ctx) {
  if (!ctx.toolkit) ctx.toolkit = std::make_shared<ToolkitState>();
  return *ctx.toolkit;
}

SavedCells SaveCells(const Video& video, int row1, int col1, int row2, int col2) {
  SavedCells s;
  // The clipped bounds are stored (row1 0 becomes 1), so RestoreCells walks the same cells in the
  // same order.
  s.row1 = std::max(row1, 1);
  s.col1 = std::max(col1, 1);
  s.row2 = std::min(row2, Video::kRows);
  s.col2 = std::min(col2, Video::kCols);
  if (s.row2 >= s.row1 && s.col2 >= s.col1)
    s.cells.reserve(static_cast<size_t>(s.row2 - s.row1 + 1) * static_cast<size_t>(s.col2 - s.col1 + 1));
  for (int r = s.row1; r <= s.row2; ++r)
    for (int c = s.col1; c <= s.col2; ++c) s.cells.push_back(video.At(r, c));
  return s;
}

void RestoreCells(Video& video, const SavedCells& saved) {
  size_t i = 0;
  for (int r = saved.row1; r <= saved.row2; ++r)
    for (int c = saved.col1; c <= saved.col2; ++c) video.At(r, c) = saved.cells[i++];
}

}  // namespace cronella
