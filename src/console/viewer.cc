/*
 * Opens a file in a text window and lets the user scroll and search it by keyboard or mouse.
 * ViewPath checks the path, draws the window and hands over to Viewer, whose Index must run first:
 * it feeds the file through LineIndexer to get the table of lines that drawing, moving and
 * searching rely on. Run then turns each key from ViewerKeys into a new position, through
 * ViewerMove or ViewerFind, and redraws when the position changes. File text is read again by
 * offset for drawing and searching, so Viewer itself keeps just the line table.
 */
#include "console/viewer.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>

#include "platform/procedures.h"
#include "support/extfspec.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/screens.h"
#include "toolkit/state.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

// Seconds in one tick of the PC timer, so the 9 ticks of a held button last about 0.49 s.
constexpr double kTick = 1 / 18.2;
constexpr int kWindow = 6;
constexpr size_t kChunk = 1 << 20;  // bytes read at a time while indexing or searching
constexpr int kSearchWindow = 7;
constexpr int kSearchField = 1;
constexpr size_t kSearchLength = 60;
constexpr char kViewerHints[] = "Control Keys - Arrows - PgUp PgDn - Home - End - Esc to Exit";

// FindHelpFile compares these with an upper-cased name, so entries must be in capitals.
constexpr HelpFile kHelpFiles[] = {
    {"EDITOR.HLP", kFileEditorHelp},   {"HOTKEYS.HLP", kFileHotKeysHelp},
    {"MENU.HLP", kFileMenuHelp},       {"MONTHLY.HLP", kFileMonthlyHelp},
    {"COMMAND.HLP", kFileCommandHelp}, {"CRONELLA.DOC", kFileDoc},
    {"QCONFIG.HLP", kFileQConfigHelp},
};

// The mouse's places on the viewer's frame, as keys.
struct MouseBinding {
  int row;  // 0: any
  int col;  // 0: any
  int key;
};
// The first match wins, so the row entries take the corners: row 23, column 1 gives PgDn, not
// Left.
constexpr MouseBinding kLeftButton[] = {
    {23, 0, kKeyPgDn}, {3, 0, kKeyPgUp}, {0, 1, kKeyLeft}, {0, 79, kKeyRight}};

// Keys read in the viewer: a mouse button held down becomes a key after 9 ticks, and keeps
// repeating every 9 ticks while it stays down.
class ViewerKeys {
 public:
  explicit ViewerKeys(Context& ctx) : ctx_(ctx) {}

  // Queued events come first, then a button still held, and only then a fresh poll of the console.
  int Next() {
    for (;;) {
      InputEvent ev;
      if (!pending_.empty()) {
        ev = pending_.front();
        pending_.pop_front();
      } else {
        RequireInput(ctx_, "the file viewer");
        ctx_.console.Flush(ctx_.video);
        // The mouse is sampled anew, so a pointer dragged to another edge while held changes the
        // key that repeats.
        if (repeat_ && Held(ctx_.console.Mouse())) {
          ev.kind = InputEvent::kMouse;
          ev.mouse = ctx_.console.Mouse();
        } else {
          repeat_ = false;
          if (!ctx_.console.Poll(&ev, 0.5)) {
            if (ctx_.idle) ctx_.idle();
            continue;
          }
        }
      }
      if (ev.kind == InputEvent::kKey) return ev.key;
      // Three lines up queue two Up keys and return the third. Queued keys skip the Flush above,
      // so the moves reach the screen together.
      if (const int lines = ev.WheelLines()) {
        // The wheel scrolls as Up and Down do, a line at a time, shown once.
        for (int i = std::abs(lines); i > 1; --i) {
          InputEvent step;
          step.kind = InputEvent::kKey;
          step.key = lines < 0 ? kKeyUp : kKeyDown;
          pending_.push_front(step);
        }
        return lines < 0 ? kKeyUp : kKeyDown;
      }
      // Releases and plain mouse moves end here; only a pressed button goes on to the wait.
      if (ev.kind != InputEvent::kMouse || !Held(ev.mouse)) continue;
      WaitTicks(9);
      repeat_ = true;
      // A place with no key returns nothing, and the loop goes on sampling while the button stays
      // down.
      if (int key = ViewerMouseKey(ev.mouse)) return key;
    }
  }

 private:
  static bool Held(const MouseState& m) { return (m.buttons & (kMouseLeft | kMouseRight)) != 0; }

  // Sleeps in the input poll. Keys and button presses that come meanwhile are kept for later;
  // a key also ends the wait, as every pause ends on a key.
  void WaitTicks(int ticks) {
    // The end time is fixed once, so events arriving during the wait do not lengthen it.
    const double end = ctx_.clock.Monotonic() + ticks * kTick;
    for (double left; (left = end - ctx_.clock.Monotonic()) > 0;) {
      InputEvent ev;
      if (!ctx_.console.Poll(&ev, std::min(left, 0.5))) continue;
      if (ev.kind == InputEvent::kKey || (ev.kind == InputEvent::kMouse && Held(ev.mouse)))
        pending_.push_back(ev);
      if (ev.kind == InputEvent::kKey) return;
    }
  }

  Context& ctx_;
  // Events kept by WaitTicks and the extra wheel steps, taken before anything new from the
  // console.
  std::deque<InputEvent> pending_;
  // Set once a button press has been waited out; cleared when Next finds the button up.
  bool repeat_ = false;
};

// "Help File NOT Found!": the file is missing or its name is no valid DOS name.
void NotFoundWindow(Context& ctx) {
  OpenWindow(ctx, kWindow,
             WindowSpec::At(10, 25, 14, 55).Text(4, 7).Colors(4, 7).Highlight(4).Frame(2).Titled(
                 " Error "));
  WindowColor(ctx, 4, 7);
  WindowLocate(ctx, 2, 6);
  WindowPrint(ctx, "Help File NOT Found!");
  WindowColor(ctx, 0, 7);
  WindowLocate(ctx, 4, 5);
  WindowPrint(ctx, "Can Not Open Help File");
  Click(ctx);
  TimedKeyWait(ctx);
  CloseWindow(ctx, kWindow);
}

// The viewer's own failure box, drawn straight on the screen inside its window's area.
void FailureBox(Context& ctx, int number) {
  // The text between the corners is 10 + 8 + 10 = 28 characters, matching the 28 blanks of the
  // rows below. ViewPath closes the window around the box afterwards.
  Video& v = ctx.video;
  const uint8_t attr = Attr(4, 7);
  const std::string h10(10, '\xC4');
  v.PutText(9, 28, "\xDA" + h10 + " Error! " + h10 + "\xBF", attr);
  for (int row = 10; row <= 14; ++row) v.PutText(row, 28, "\xB3" + std::string(28, ' ') + "\xB3", attr);
  v.PutText(15, 28, "\xC0" + std::string(28, '\xC4') + "\xD9", attr);
  v.PutText(11, 31, "Error Loading File", attr);
  v.PutText(13, 32, "Error =" + Signed(number) + "  File = " + std::to_string(ctx.file_code), attr);
  Tone(ctx, 1000, 3, true);
  TimedKeyWait(ctx);
}

// Asks for the text to find, `last` offered again; empty when cancelled.
std::string AskSearchText(Context& ctx, const std::string& last) {
  const SavedCells status = SaveCells(ctx.video, 25, 1, 25, Video::kCols);
  StatusMessage(ctx, "Text to find, in any case     [Enter] to search, [ESC] to cancel");
  OpenWindow(ctx, kSearchWindow,
             WindowSpec::At(11, 18, 13, 62).Text(0, 7).Colors(4, 7).Highlight(15).WithCloseBox()
                 .Titled(" Search "));
  WindowColor(ctx, 0, 7);
  WindowLocate(ctx, 2, 2);
  WindowPrint(ctx, "Find:");
  CreateEditField(ctx, kSearchField, last, 2, 8, 15, 1, 36, static_cast<int>(kSearchLength));
  std::string text;
  // Enter on an empty field returns the same empty string as a cancel, so the caller treats both
  // alike.
  for (bool asking = true; asking;) {
    switch (DialogStep(ctx, 0, kSearchField, "the viewer's search")) {
      case kEventEnter:
        text = GetEditFieldText(ctx, kSearchField);
        asking = false;
        break;
      case kEventEscape:
      case kEventCloseBox:
        asking = false;
        break;
      default:
        break;
    }
  }
  CloseWindow(ctx, kSearchWindow);
  RestoreCells(ctx.video, status);
  return text;
}

class Viewer {
 public:
  Viewer(Context& ctx, std::string path) : ctx_(ctx), path_(std::move(path)) {}

  // Fills the line table; Show and Run read it, so this must come before both.
  void Index() {
    LineIndexer indexer;
    for (int64_t at = 0;; at += static_cast<int64_t>(kChunk)) {
      const std::string chunk = ctx_.files.ReadAt(path_, at, kChunk);
      indexer.Feed(chunk.data(), chunk.size());
      // A short read marks the end of the file. A file of exactly 1 MiB takes a second, empty read
      // to get here.
      if (chunk.size() < kChunk) break;
    }
    indexer.Finish();
    lines_ = indexer.lines();
  }

  // Redraws every row, writing blanks past the last line so that no old text stays behind.
  void Show() {
    const int count = static_cast<int>(lines_.size());
    for (int row = 1; row <= kViewerRows; ++row) {
      const int index = at_.top - 1 + row - 1;
      std::string text(kViewerColumns, ' ');
      if (index < count) {
        const ViewerLine& line = lines_[index];
        std::string bytes;
        // A line that ends left of the first column shown needs no read. With left 11 and length
        // 30, the read starts 10 bytes in and takes 20.
        if (line.length >= at_.left && line.first != 12) {
          const int64_t from = line.offset + at_.left - 1;
          const int64_t n = std::min<int64_t>(kViewerColumns, line.length - (at_.left - 1));
          bytes = ctx_.files.ReadAt(path_, from, static_cast<size_t>(n));
        }
        text = ViewerRowText(line, bytes);
      }
      WindowLocate(ctx_, row, 1);
      WindowPrint(ctx_, text);
    }
  }

  void Run() {
    ViewerKeys keys(ctx_);
    const int count = static_cast<int>(lines_.size());
    for (;;) {
      // Text row 20 is the frame's bottom edge. The five trailing characters cover what a longer
      // number left there, as when the line goes from 16366 back to 1.
      WindowColor(ctx_, 14, 1);
      WindowLocate(ctx_, kViewerRows + 1, 3);
      WindowPrint(ctx_, " Line " + std::to_string(at_.top) + " of " + std::to_string(count) + " " +
                            std::string(5, '\xCD'));
      const int key = keys.Next();
      if (key == kKeyEscape) return;
      // The "Not found" message stays until the next key other than Esc, which puts the hints
      // back.
      if (not_found_) {
        StatusMessage(ctx_, kViewerHints);
        not_found_ = false;
      }
      // ViewerMove leaves the position alone for the search keys, so Search can simply replace its
      // result.
      ViewerPosition next = ViewerMove(at_, key, count);
      if (key == '/' || key == kKeyF7 || key == 'n' || key == 'N') next = Search(key);
      // A match at the present position is redrawn inside Search, since this skips the redraw.
      if (next == at_) continue;
      at_ = next;
      Show();
    }
  }

 private:
  // '/' and F7 ask for a text and look from the line at the top; 'n' looks on from the line
  // after it for the same text. The line found goes to the top, and the text into view.
  ViewerPosition Search(int key) {
    // With no earlier text to repeat, 'n' asks for one just as '/' does.
    const bool again = (key == 'n' || key == 'N') && !search_.empty();
    if (!again) {
      const std::string text = AskSearchText(ctx_, search_);
      if (text.empty()) return at_;
      search_ = text;
    }
    const ViewerMatch m = ViewerFind(lines_, at_.top - 1 + (again ? 1 : 0), search_,
                                     [this](int64_t at, size_t size) {
                                       return ctx_.files.ReadAt(path_, at, size);
                                     });
    if (m.line < 0) {
      StatusMessage(ctx_, "Not found");
      not_found_ = true;
      return at_;
    }
    ViewerPosition next = at_;
    next.top = m.line + 1;
    const int end = m.col + static_cast<int>(search_.size()) - 1;
    // The view moves sideways only if some of the match is out of sight. Ten characters at column
    // 75 end at 84, past column 78, so left becomes 75.
    if (m.col < next.left || end > next.left + kViewerColumns - 1) next.left = m.col;
    if (next == at_) Show();  // the search dialog covered the rows
    return next;
  }

  Context& ctx_;
  std::string path_;
  std::vector<ViewerLine> lines_;
  ViewerPosition at_;
  // The last text asked for, kept even when it was not found, so it can be offered or repeated.
  std::string search_;
  bool not_found_ = false;
};

}  // namespace

// The result points into the constant table, so the caller neither frees it nor needs to copy it.
const HelpFile* FindHelpFile(const std::string& name) {
  const std::string upper = Upper(Trim(name));
  for (const HelpFile& h : kHelpFiles)
    if (upper == h.name) return &h;
  return nullptr;
}

// All progress is kept in members, so a line, a CR LF pair or a run of Ctrl-Z may be split between
// two calls.
void LineIndexer::Feed(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i, ++pos_) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == 26) {
      // The end of the text only if nothing but Ctrl-Z follows; held until that is known.
      if (held_z_++ == 0) z_start_ = pos_;
      continue;
    }
    if (held_z_ > 0) {
      // Something followed: the Ctrl-Z bytes were characters of the line.
      if (z_start_ == start_) first_ = 26;
      held_z_ = 0;
      // In CR, Ctrl-Z, LF the CR no longer touches the line end, so it counts as part of the line.
      last_cr_ = false;
    }
    if (pos_ == start_) first_ = c;
    if (c == '\n') {
      // EndLine uses the line's start and the CR flag, so both are reset only after it.
      EndLine(pos_);
      start_ = pos_ + 1;
      last_cr_ = false;
      continue;
    }
    last_cr_ = c == '\r';
  }
}

void LineIndexer::Finish() {
  // "abc" and a Ctrl-Z give a line of length 3; a Ctrl-Z straight after a line end adds no line.
  const int64_t end = held_z_ > 0 ? z_start_ : pos_;
  if (end > start_) EndLine(end);
  // Moving the start to the end makes a second call add nothing.
  start_ = pos_;
  held_z_ = 0;
}

void LineIndexer::EndLine(int64_t end) {
  if (static_cast<int>(lines_.size()) >= kViewerMaxLines) throw Failure{kSubscriptOutOfRange};
  ViewerLine line;
  line.offset = start_;
  // For "ab" CR LF the LF is at 2 + 1 = 3, and taking off the CR leaves length 2.
  line.length = end - start_ - (last_cr_ ? 1 : 0);
  // An empty line may have its own CR or LF as first byte, so 0 is stored instead.
  line.first = line.length > 0 ? first_ : 0;
  lines_.push_back(line);
}

ViewerPosition ViewerMove(ViewerPosition at, int key, int count) {
  // The top line that puts the last line in the bottom row: 100 lines give 82, and a file shorter
  // than the window gives 1.
  const int last_page = std::max(1, count - (kViewerRows - 1));
  switch (key) {
    case kKeyUp:
      at.top = std::max(1, at.top - 1);
      break;
    case kKeyDown:
      if (at.top + kViewerRows - 1 < count) ++at.top;
      break;
    case kKeyLeft:
      at.left = std::max(1, at.left - 1);
      break;
    case kKeyRight:
      // The limit leaves room to add the row width to the column in Search without overflowing an
      // int.
      if (at.left < INT32_MAX - kViewerColumns) ++at.left;
      break;
    case kKeyPgUp:
      at.top = std::max(1, at.top - kViewerRows);
      break;
    case kKeyPgDn:
      at.top = std::min(at.top + kViewerRows, last_page);
      break;
    case kKeyHome:
      at.top = 1;
      break;
    case kKeyEnd:
      at.top = last_page;
      break;
    default:
      break;
  }
  return at;
}

ViewerMatch ViewerFind(const std::vector<ViewerLine>& lines, int from, const std::string& text,
                       const std::function<std::string(int64_t, size_t)>& read) {
  ViewerMatch m;
  // An empty text would match at the start of any line, so it counts as not found.
  if (text.empty()) return m;
  const std::string want = Upper(text);
  std::string piece;  // bytes of the file from piece_at
  int64_t piece_at = 0;
  // A start past the last line, as after 'n' on the final one, skips the loop and returns line -1.
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
    const ViewerLine& line = lines[i];
    if (line.first == 12 || line.length < static_cast<int64_t>(want.size())) continue;
    // The piece in hand serves every line lying wholly inside it; otherwise a new one is read,
    // starting at this line.
    if (line.offset < piece_at || line.offset + line.length > piece_at + static_cast<int64_t>(piece.size())) {
      piece_at = line.offset;
      // A line longer than the chunk size is read whole, so a match anywhere in it is found.
      piece = read(piece_at, std::max<size_t>(kChunk, static_cast<size_t>(line.length)));
      if (static_cast<int64_t>(piece.size()) < line.length) continue;  // the file got shorter
    }
    const std::string bytes = Upper(piece.substr(static_cast<size_t>(line.offset - piece_at),
                                                 static_cast<size_t>(line.length)));
    const size_t at = bytes.find(want);
    if (at != std::string::npos) {
      m.line = i;
      m.col = static_cast<int>(at) + 1;
      return m;
    }
  }
  return m;
}

int ViewerMouseKey(const MouseState& mouse) {
  // The right button is tested first, so both buttons together mean Escape.
  if (mouse.buttons & kMouseRight) return kKeyEscape;
  if (!(mouse.buttons & kMouseLeft)) return 0;
  for (const MouseBinding& b : kLeftButton)
    if ((b.row == 0 || b.row == mouse.row) && (b.col == 0 || b.col == mouse.col)) return b.key;
  return 0;
}

std::string ViewerRowText(const ViewerLine& line, const std::string& from_left) {
  if (line.first == 12) return std::string(kViewerColumns, ' ');
  return Fixed(from_left, kViewerColumns);
}

namespace {

// With a help entry the name is taken relative to the home directory; with null the path is used
// as given, under the general file code.
void ViewPath(Context& ctx, const std::string& name, const HelpFile* help) {
  Routine routine(ctx, kProcViewer, kAreaMain);
  const std::string path = help ? ctx.home + Trim(name) : name;
  // Set before anything can fail, because FailureBox prints it.
  ctx.file_code = help ? help->file_code : kFileViewed;

  std::string full;
  int code = 0;
  ExpandFileSpec(ctx.files.drives(), path, "", full, code);
  if (code != kSpecValid || !ctx.files.IsFile(path)) {
    NotFoundWindow(ctx);
    return;
  }

  // Cuts at the first dot, so "Menu.Hlp" gives "Menu"; a name without a dot is kept whole.
  const std::string title = Trim(name).substr(0, Trim(name).find('.'));
  // The status line is the caller's again when the viewer ends (the event list's hints, say).
  const SavedCells status = SaveCells(ctx.video, 25, 1, 25, Video::kCols);
  ctx.video.Color(31, 1);
  StatusLine(ctx, "Loading...");
  OpenWindow(ctx, kWindow,
             WindowSpec::At(4, 2, 22, 78).Text(4, 3).Colors(14, 1).Highlight(4).Modeless().Frame(2));
  WindowColor(ctx, 4, 7);
  WindowLocate(ctx, 0, 3);
  if (help && help->file_code == kFileDoc)
    WindowPrint(ctx, " Cronella Doc File ");
  else if (help)
    WindowPrint(ctx, " " + title + " Help ");
  else
    WindowPrint(ctx, " View File " + path + " ");
  WindowColor(ctx, 14, 1);
  // Puts "Loading..." on the screen before Index, which may take long on a big file.
  ctx.console.Flush(ctx.video);

  Viewer viewer(ctx, path);
  try {
    // Two levels are needed because a handler cannot catch what its neighbour throws: running out
    // of memory becomes a Failure here and gets the same box as the others.
    try {
      viewer.Index();
      StatusMessage(ctx, kViewerHints);
      Click(ctx);
      viewer.Show();
      viewer.Run();
    } catch (const std::bad_alloc&) {
      throw Failure{kOutOfMemory};
    }
  } catch (const Failure& f) {
    FailureBox(ctx, f.number);
  } catch (...) {
    CloseWindow(ctx, kWindow);
    throw;
  }
  CloseWindow(ctx, kWindow);
  RestoreCells(ctx.video, status);
}

}  // namespace

void View(Context& ctx, const std::string& name) { ViewPath(ctx, name, FindHelpFile(name)); }

void ViewFile(Context& ctx, const std::string& path) { ViewPath(ctx, path, nullptr); }

}  // namespace cronella
