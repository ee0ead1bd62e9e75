// Screen drawing of portcull's general library.
#pragma once

namespace cronella {

class Video;

/// A double-line frame (CP437 201 205 187 / 186 / 200 205 188) from top,left to bottom,right
/// in the current colours, its inside filled with blanks. The cursor is hidden and not moved.
void DrawBox(Video& video, int top, int left, int bottom, int right);

}  // namespace cronella
