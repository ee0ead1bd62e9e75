// The built-in viewer, which also shows the help files.
//
// The file is indexed once (where each line starts, how long it is) and the window's 19 rows
// are read from the file at those places on each redraw, so a file of any size costs only its
// index in memory. The index and the key arithmetic are pure and tested apart from the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/context.h"

namespace cronella {

/// View(name): a help file name ("Menu.Hlp", ...) is looked up in the home directory; any
/// other name is a full DOS path.
void View(Context& ctx, const std::string& name);
/// The viewer on a DOS path that is never taken for a help file's name (file code 30): what
/// file maintenance shows, so that a MENU.HLP picked from another directory is that file.
void ViewFile(Context& ctx, const std::string& path);

/// Rows of text in the viewer's window, and the most lines it indexes.
inline constexpr int kViewerRows = 19;
inline constexpr int kViewerMaxLines = 16384;
/// Characters of a line each row shows.
inline constexpr int kViewerColumns = 78;
/// The file code of a name that is not one of the help files.
inline constexpr int kFileViewed = 30;

/// A help file's name and file code; nullptr when `name` is no help file (compared in upper
/// case).
struct HelpFile {
  const char* name;
  int file_code;
};
const HelpFile* FindHelpFile(const std::string& name);

/// One line of the file: where it starts (0-based byte offset), its length without the line
/// end, and its first byte (0 for an empty line).
struct ViewerLine {
  int64_t offset = 0;
  int64_t length = 0;
  unsigned char first = 0;
};

/// Builds the index from the file's bytes, fed in pieces: CR LF or a bare LF ends a line.
/// Ctrl-Z bytes at the very end of the file end the text; one with anything after it is a
/// character of its line. A line past kViewerMaxLines is failure 9.
class LineIndexer {
 public:
  /// The next bytes of the file.
  void Feed(const char* data, size_t size);
  /// The end of the file: a last line without a line end is taken, without the Ctrl-Z bytes
  /// that closed the file.
  void Finish();
  const std::vector<ViewerLine>& lines() const { return lines_; }

 private:
  void EndLine(int64_t end);

  std::vector<ViewerLine> lines_;
  int64_t pos_ = 0;    // bytes fed so far
  int64_t start_ = 0;  // where the current line began
  unsigned char first_ = 0;
  bool last_cr_ = false;
  int64_t held_z_ = 0;   // Ctrl-Z bytes just read, not yet known to be the end
  int64_t z_start_ = 0;  // where they began
};

/// The first line shown and the first column, both from 1.
struct ViewerPosition {
  int top = 1;
  int left = 1;
  bool operator==(const ViewerPosition& o) const { return top == o.top && left == o.left; }
  bool operator!=(const ViewerPosition& o) const { return !(*this == o); }
};

/// Where a key moves the view of a file of `count` lines; keys that mean nothing leave it.
ViewerPosition ViewerMove(ViewerPosition at, int key, int count);
/// The key a mouse button stands for (left on the frames' rows 3 and 23 or columns 1 and 79,
/// the right button anywhere), 0 for none.
int ViewerMouseKey(const MouseState& mouse);
/// Where a search finds its text: the line (0-based index) and the column (1-based) of the
/// first match; line -1 when there is none.
struct ViewerMatch {
  int line = -1;
  int col = 0;
};
/// Searches lines `from` (0-based) onwards for `text`, ignoring the case of a-z. `read`
/// gives `size` bytes of the file from an offset. Lines that show empty (a form feed first)
/// are passed over. The file is read in large pieces, not line by line.
ViewerMatch ViewerFind(const std::vector<ViewerLine>& lines, int from, const std::string& text,
                       const std::function<std::string(int64_t, size_t)>& read);
/// What a row shows of a line, given the line's bytes from column `left` on (at most 78):
/// a form feed as first character shows an empty row; always 78 characters.
std::string ViewerRowText(const ViewerLine& line, const std::string& from_left);

}  // namespace cronella
