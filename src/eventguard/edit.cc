#include "eventguard/edit.h"

#include <string>

#include "platform/video.h"

namespace cronella {

void DrawBox(Video& video, int top, int left, int bottom, int right) {
  const size_t w = right - left > 1 ? static_cast<size_t>(right - left - 1) : 0;
  const uint8_t attr = video.attr();
  video.ShowCursor(false);
  // Written cell by cell rather than printed, so a box reaching row 25, column 80 never
  // scrolls the screen.
  video.PutText(top, left, "\xC9" + std::string(w, '\xCD') + "\xBB", attr);
  for (int row = top + 1; row < bottom; ++row)
    video.PutText(row, left, "\xBA" + std::string(w, ' ') + "\xBA", attr);
  video.PutText(bottom, left, "\xC8" + std::string(w, '\xCD') + "\xBC", attr);
}

}  // namespace cronella
