/*
 * Checks the viewer from its arithmetic up to whole screens. The first tests call the key, mouse,
 * index, search and help name functions directly, with tables of inputs and results. The later
 * ones run View on a scripted console: files are written and input is queued or scripted by a
 * hook, View runs until it ends, and the screens kept on the way are compared cell by cell. The
 * fixture's hook copies the screen before each poll, so waits holds what was shown when input was
 * asked for, while the console's frames also hold what was flushed in between.
 */
#include "console/viewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/state.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

using toolkit_test::Env;
using toolkit_test::Find;
using toolkit_test::Pattern;
using toolkit_test::TextAt;

// Navigation on a file of `count` lines, from a position, one key.
TEST(ViewerMove, EdgesOfShortAndLongFiles) {
  // The window has 19 rows, so the highest first line is count - 18, but never below 1: 100 lines
  // give 82, 20 give 2, 19 give 1. A page is 19 lines: from 58 PgDn goes to 77, from 77 it would
  // reach 96 and stops at 82, and PgUp from 10 would reach -9 and stops at 1. Home and Up keep the
  // column.
  const struct {
    int count;
    ViewerPosition from;
    int key;
    ViewerPosition want;
  } cases[] = {
      // 10 lines: the whole file fits; nothing moves it down.
      {10, {1, 1}, kKeyPgDn, {1, 1}},
      {10, {1, 1}, kKeyEnd, {1, 1}},
      {10, {1, 1}, kKeyDown, {1, 1}},
      {10, {1, 1}, kKeyUp, {1, 1}},
      {10, {1, 1}, kKeyPgUp, {1, 1}},
      // 100 lines: the last page is 82-100.
      {100, {1, 1}, kKeyEnd, {82, 1}},
      {100, {81, 1}, kKeyDown, {82, 1}},
      {100, {82, 1}, kKeyDown, {82, 1}},
      {100, {1, 1}, kKeyPgDn, {20, 1}},
      {100, {58, 1}, kKeyPgDn, {77, 1}},
      {100, {77, 1}, kKeyPgDn, {82, 1}},
      {100, {82, 1}, kKeyPgUp, {63, 1}},
      {100, {10, 1}, kKeyPgUp, {1, 1}},
      {100, {50, 7}, kKeyHome, {1, 7}},
      {100, {50, 7}, kKeyUp, {49, 7}},
      // 19 lines fit exactly, 20 do not.
      {19, {1, 1}, kKeyEnd, {1, 1}},
      {20, {1, 1}, kKeyEnd, {2, 1}},
      {20, {1, 1}, kKeyDown, {2, 1}},
      {20, {2, 1}, kKeyDown, {2, 1}},
      // An empty file.
      {0, {1, 1}, kKeyEnd, {1, 1}},
      {0, {1, 1}, kKeyDown, {1, 1}},
      // Columns: not below 1, no limit to the right.
      {10, {1, 1}, kKeyLeft, {1, 1}},
      {10, {1, 3}, kKeyLeft, {1, 2}},
      {10, {1, 9999}, kKeyRight, {1, 10000}},
      // Keys that mean nothing.
      {100, {40, 5}, 'x', {40, 5}},
      {100, {40, 5}, kKeyEnter, {40, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " lines from " + std::to_string(c.from.top) + "," +
                 std::to_string(c.from.left) + " key " + std::to_string(c.key));
    const ViewerPosition got = ViewerMove(c.from, c.key, c.count);
    // Top and left are compared apart, so that a failure tells which of the two moved wrongly.
    EXPECT_EQ(got.top, c.want.top);
    EXPECT_EQ(got.left, c.want.left);
  }
}

// The right button is Escape even on a frame row, where the left one would page. Row 24 lies below
// the frame and column 78 is the last one inside it, so both give 0, as does a frame position with
// no button down.
TEST(ViewerMouseKey, FrameRowsAndColumnsAndTheRightButton) {
  const struct {
    int row, col, buttons, key;
  } cases[] = {
      {23, 40, kMouseLeft, kKeyPgDn}, {3, 40, kMouseLeft, kKeyPgUp}, {10, 1, kMouseLeft, kKeyLeft},
      {10, 79, kMouseLeft, kKeyRight}, {10, 40, kMouseRight, kKeyEscape},
      {23, 40, kMouseRight, kKeyEscape}, {10, 40, kMouseLeft, 0}, {23, 40, 0, 0},
      {24, 40, kMouseLeft, 0}, {10, 78, kMouseLeft, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ":" + std::to_string(c.col));
    EXPECT_EQ(ViewerMouseKey(MouseState{c.row, c.col, c.buttons}), c.key);
  }
}

// Indexes a text fed in pieces of the given size, the last one shorter if need be. The piece must
// be above 0 or the loop would not advance. An empty text makes no call to Feed at all, so Finish
// alone has to cope with it. The lines are returned as a copy, because the indexer ends with this
// function.
std::vector<ViewerLine> IndexOf(const std::string& text, size_t piece) {
  LineIndexer ix;
  for (size_t at = 0; at < text.size(); at += piece) {
    ix.Feed(text.data() + at, std::min(piece, text.size() - at));
  }
  ix.Finish();
  return ix.lines();
}

// Offsets count every byte, line ends included, while lengths leave the line end out: in
// "ab\r\ncde\r\n" the second line starts at 4, after two letters, CR and LF, and is 3 long. A
// Ctrl-Z with text after it counts in the length; a closing one does not, and it makes no line of
// its own.
TEST(LineIndexer, LineEndsCtrlZAndPiecesOfAnySize) {
  // Some literals are written in two parts because a hex escape takes in every hex digit that
  // follows: without the break, "\x1a" and "b" would be read as one escape.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> lines;  // offset, length
  } cases[] = {
      {"CR LF", "ab\r\ncde\r\n", {{0, 2}, {4, 3}}},
      {"bare LF", "ab\ncde\n", {{0, 2}, {3, 3}}},
      {"no line end at the end", "ab\r\ncd", {{0, 2}, {4, 2}}},
      {"empty lines", "\r\n\r\nx\r\n", {{0, 0}, {2, 0}, {4, 1}}},
      {"a CR inside a line stays", "a\rb\r\n", {{0, 3}}},
      {"a Ctrl-Z inside is a character", "ab\r\ncd\x1a\r\nmore\r\n", {{0, 2}, {4, 3}, {9, 4}}},
      {"Ctrl-Z at a line start, more after", "ab\r\n\x1a" "more", {{0, 2}, {4, 5}}},
      {"Ctrl-Z bytes between lines", "a\x1a\x1a\x1a" "b\r\n", {{0, 5}}},
      {"a Ctrl-Z at the end ends the text", "ab\r\ncd\x1a", {{0, 2}, {4, 2}}},
      {"several at the end", "ab\r\ncd\r\n\x1a\x1a", {{0, 2}, {4, 2}}},
      {"after a CR of its own", "ab\r\x1a", {{0, 2}}},
      {"only Ctrl-Z", "\x1a", {}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    // In pieces of one byte CR and LF, or the Ctrl-Z bytes of one run, arrive in different calls,
    // so this checks what the indexer carries over between calls. With 4096 each of these texts
    // comes in a single call.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      const std::vector<ViewerLine> got = IndexOf(c.text, piece);
      // Must stop the test on a mismatch, since the loop below uses the same index for both lists.
      ASSERT_EQ(got.size(), c.lines.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].offset, c.lines[i].first);
        EXPECT_EQ(got[i].length, c.lines[i].second);
      }
    }
  }
}

TEST(LineIndexer, FormFeedMarksTheLineAndTheLimitIs16384Lines) {
  // The form feed is byte 12 and stays part of its line as the first byte; the second line is
  // empty, so its first byte is 0.
  const std::vector<ViewerLine> ff = IndexOf("\x0cPage 2\r\n\r\n", 4096);
  ASSERT_EQ(ff.size(), 2u);
  EXPECT_EQ(ff[0].first, 12);
  EXPECT_EQ(ViewerRowText(ff[0], "\x0cPage 2"), std::string(78, ' '));
  EXPECT_EQ(ff[1].first, 0);

  // Exactly the limit must be accepted: the line end after the last line does not begin another
  // one. The text is 3 * 16384 = 49152 bytes, well under the piece of 1 << 20, so it is fed at
  // once.
  std::string lines;
  for (int i = 0; i < kViewerMaxLines; ++i) lines += "x\r\n";
  EXPECT_EQ(IndexOf(lines, 1 << 20).size(), static_cast<size_t>(kViewerMaxLines));
  try {
    // The extra line has no line end and so is complete only at the end of the file; the limit has
    // to hold there too.
    IndexOf(lines + "one too many", 1 << 20);
    ADD_FAILURE() << "16385 lines were taken";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kSubscriptOutOfRange);
  }
}

TEST(ViewerFind, IgnoresCaseStartsWhereAskedAndPassesOverFormFeedLines) {
  const std::string text =
      "alpha\r\nBeta gamma\r\n\x0cgamma hidden\r\nxx GAMMA\r\nlast\r\n";
  const std::vector<ViewerLine> lines = IndexOf(text, 4096);
  int reads = 0;
  // Stands in for the file and counts the reads. The size may reach past the end, where substr
  // gives what is left; an offset past the end would throw.
  const auto read = [&](int64_t at, size_t size) {
    ++reads;
    return text.substr(static_cast<size_t>(at), size);
  };
  const struct {
    const char* find;
    int from;
    int line, col;
  } cases[] = {
      {"gamma", 0, 1, 6},  {"GAMMA", 2, 3, 4}, {"gAmMa", 4, -1, 0}, {"alpha", 1, -1, 0},
      {"ALPHA", 0, 0, 1},  {"hidden", 0, -1, 0}, {"last", 0, 4, 1},  {"", 0, -1, 0},
      {"beta gamma!", 0, -1, 0},  // longer than every line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.find) + " from " + std::to_string(c.from));
    const ViewerMatch m = ViewerFind(lines, c.from, c.find, read);
    EXPECT_EQ(m.line, c.line);
    EXPECT_EQ(m.col, c.col);
  }
  // The searches above have counted too, so the count starts again. The text sought is on the last
  // line, so the search has to get through the whole file.
  reads = 0;
  ViewerFind(lines, 0, "last", read);
  EXPECT_EQ(reads, 1) << "a small file is read in one piece";
}

TEST(FindHelpFile, NamesAndFileCodesInAnyCase) {
  const struct {
    const char* name;
    int code;
  } cases[] = {{"Editor.hlp", 8},  {"HotKeys.Hlp", 9},   {"menu.hlp", 10}, {"Monthly.hlp", 11},
               {"Command.Hlp", 15}, {"CRONELLA.DOC", 16}, {"QConfig.Hlp", 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HelpFile* h = FindHelpFile(c.name);
    // Must stop the test here, as the pointer is used on the next line.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->file_code, c.code);
  }
  // A help file is known by its bare name only. With a directory in front it is an ordinary path,
  // even when it leads to the same file in the home directory.
  EXPECT_EQ(FindHelpFile("C:\\CRON\\MENU.HLP"), nullptr);
  EXPECT_EQ(FindHelpFile("Menu.txt"), nullptr);
}

// The viewer on a scripted console: the screen is kept each time it waits for a key.
class ViewerTest : public ::testing::Test {
 protected:
  // The hook runs before a key is taken, so waits[0] is the screen before the first key and
  // waits[n] the one after n keys, when each key is taken by one poll. Tests that set a hook of
  // their own replace this one and must keep the screens themselves if they need them.
  ViewerTest() {
    env.base.dir.MakeDir("CRON");
    env.ctx.home = "C:\\CRON\\";
    env.console.before_poll = [this] { waits.push_back(env.video().cells()); };
  }
  // Numbers the lines from 1, as the viewer's counter does, so the text of a row tells which line
  // it shows.
  void WriteLines(const std::string& rel, int count, const std::string& prefix = "Line ") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\r\n";
    env.base.dir.Write(rel, text);
  }
  // Queues the keys in order before View is called. The list has to hold the key that ends the
  // viewer, as nothing is added once it runs.
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) env.script().ScriptKey(k);
  }
  // Row and column count from 1 and the page is one run of 80 columns a row: row 23, column 4 is
  // cell 22 * 80 + 3. Nothing stops at column 80, so too great a length runs on into the next row.
  static std::string Row(const Video::Page& p, int row, int col, int len) {
    std::string s;
    for (int c = col; c < col + len; ++c) s += static_cast<char>(p[(row - 1) * 80 + c - 1].ch);
    return s;
  }
  static uint8_t AttrAt(const Video::Page& p, int row, int col) { return p[(row - 1) * 80 + col - 1].attr; }

  Env env;
  std::vector<Video::Page> waits;
};

TEST_F(ViewerTest, HelpFileWindowTitleCounterAndColours) {
  WriteLines("CRON/MENU.HLP", 30);
  Pattern(env.video());
  // A copy, not a reference, because the screen is compared with it cell by cell after the viewer
  // has closed.
  const Video::Page before = env.video().cells();
  Keys({kKeyPgDn, kKeyEscape});
  View(env.ctx, "Menu.Hlp");

  // One wait for each of the two keys; waits[1] below is read only if this holds.
  ASSERT_EQ(waits.size(), 2u);
  const Video::Page& first = waits[0];
  // Frame of window 6: interior rows 4-22, columns 2-78; the title on the top frame.
  EXPECT_EQ(first[(3 - 1) * 80 + 0].ch, 201);
  // Cell 22 * 80 + 78 counts from 0, so this is row 23, column 79: the corner opposite the one at
  // row 3, column 1.
  EXPECT_EQ(first[(23 - 1) * 80 + 78].ch, 188);
  EXPECT_EQ(Row(first, 3, 4, 11), " Menu Help ");
  EXPECT_EQ(AttrAt(first, 3, 4), Attr(4, 7));
  // Text rows in 14 on 1, 77 columns of each shown inside the frame.
  EXPECT_EQ(Row(first, 4, 2, 8), "Line 1  ");
  EXPECT_EQ(AttrAt(first, 4, 2), Attr(14, 1));
  EXPECT_EQ(AttrAt(first, 4, 78), Attr(14, 1));
  EXPECT_EQ(Row(first, 22, 2, 8), "Line 19 ");
  // The counter is 14 characters, columns 4 to 17, and the frame line must go on unbroken from
  // column 18.
  EXPECT_EQ(Row(first, 23, 4, 14) + Row(first, 23, 18, 5), " Line 1 of 30 " + std::string(5, '\xCD'));
  EXPECT_EQ(AttrAt(first, 23, 4), Attr(14, 1));
  EXPECT_NE(Find(first, "Control Keys - Arrows - PgUp PgDn - Home - End - Esc to Exit").first, 0);
  EXPECT_EQ(AttrAt(first, 25, 1), Attr(15, 1));

  // "Loading..." blinks on the status line while the file is indexed.
  bool loading = false;
  // Looked for in the flushed frames, because it is gone by the first wait, when the key hints are
  // shown. Ten characters centred on 80 columns start at 36, and foreground 31 is 15 plus the 16
  // that makes it blink.
  for (const Video::Page& p : env.console.frames)
    if (Row(p, 25, 36, 10) == "Loading..." && AttrAt(p, 25, 36) == Attr(31, 1)) loading = true;
  EXPECT_TRUE(loading);

  // PgDn past the end: the last page, lines 12-30.
  const Video::Page& second = waits[1];
  EXPECT_EQ(Row(second, 4, 2, 8), "Line 12 ");
  EXPECT_EQ(Row(second, 22, 2, 8), "Line 30 ");
  EXPECT_EQ(Row(second, 23, 4, 15), " Line 12 of 30 ");

  // Escape closes the window and gives back what was beneath it, the caller's status line too.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(env.video().At(r, c), before[(r - 1) * 80 + c - 1]) << r << ":" << c;
  EXPECT_EQ(CurrentWindow(env.ctx), 0);
}

TEST_F(ViewerTest, TitlesOfTheDocAndOfOtherFiles) {
  WriteLines("CRON/CRONELLA.DOC", 3);
  env.base.dir.MakeDir("BBS");
  WriteLines("BBS/NOTES.TXT", 3);
  const struct {
    std::string name, title;
  } cases[] = {{"Cronella.doc", " Cronella Doc File "},
               {"C:\\BBS\\NOTES.TXT", " View File C:\\BBS\\NOTES.TXT "},
               {"c:\\bbs\\notes.txt", " View File c:\\bbs\\notes.txt "}};
  // The last two names lead to the same file in different case: it is found either way, and the
  // title shows the path as it was given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the screens of the case before have to go, or waits[0] would
    // still be its screen.
    waits.clear();
    Keys({kKeyEscape});
    View(env.ctx, c.name);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(Row(waits[0], 3, 4, static_cast<int>(c.title.size())), c.title);
    EXPECT_EQ(Row(waits[0], 4, 2, 6), "Line 1");
  }
}

TEST_F(ViewerTest, ColumnsFormFeedsLongLinesAndBinaryBytes) {
  std::string text = "\x0c" "form feed line\r\n";
  text += std::string(10000, 'a') + "Z\r\n";
  // The length is given because the text holds a NUL, at which a plain literal would end. The
  // literal has ten bytes, so 11 takes in its closing NUL as well, and the row is expected to show
  // that one too.
  text += std::string("bin\0\x01\x1b\xff" "end", 11) + "\r\n";
  text += "\tTab\r\n";
  env.base.dir.Write("CRON/EDITOR.HLP", text);
  // The first column is 1, 2, 3 and 2 at the four waits, so waits[2] shows each line from its
  // third character and waits[3] from its second.
  Keys({kKeyRight, kKeyRight, kKeyLeft, kKeyEscape});
  View(env.ctx, "EDITOR.HLP");
  ASSERT_EQ(waits.size(), 4u);
  EXPECT_EQ(Row(waits[0], 4, 2, 77), std::string(77, ' '));  // form feed: an empty row
  EXPECT_EQ(Row(waits[0], 5, 2, 77), std::string(77, 'a'));
  EXPECT_EQ(Row(waits[0], 6, 2, 11), std::string("bin\0\x01\x1b\xff" "end", 11));
  EXPECT_EQ(Row(waits[0], 7, 2, 4), "\tTab");
  // Two steps right: each row from its third character; a short line pads with blanks.
  EXPECT_EQ(Row(waits[2], 6, 2, 12), std::string("n\0\x01\x1b\xff" "end", 9) + "   ");
  EXPECT_EQ(Row(waits[2], 7, 2, 4), "ab  ");
  EXPECT_EQ(Row(waits[3], 7, 2, 4), "Tab ");
}

// A Ctrl-Z inside the file shows as its glyph and the text goes on after it.
TEST_F(ViewerTest, ACtrlZInsideTheFileIsShownAndTheRestFollows) {
  // The last Ctrl-Z follows a line end and closes the file, which leaves three lines; the one in
  // the second line has text after it and stays.
  env.base.dir.Write("CRON/MENU.HLP", "before\r\nmid\x1amiddle\r\nafter\r\n\x1a");
  Keys({kKeyEscape});
  View(env.ctx, "Menu.Hlp");
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(Row(waits[0], 5, 2, 11), "mid\x1amiddle ");
  EXPECT_EQ(Row(waits[0], 6, 2, 6), "after ");
  EXPECT_EQ(Row(waits[0], 7, 2, 6), "      ") << "the closing Ctrl-Z is no line";
  EXPECT_EQ(Row(waits[0], 23, 4, 14), " Line 1 of 3 " + std::string(1, '\xCD'));
}

// '/' or F7 asks for the text, 'n' finds the next; the line found shows at the top, and the
// status line says so when there is none.
TEST_F(ViewerTest, SearchPutsTheFoundLineAtTheTopAndSaysNotFound) {
  std::string text;
  for (int i = 1; i <= 100; ++i)
    text += (i % 30 == 0 ? "Found me at " : "line ") + std::to_string(i) + "\r\n";
  env.base.dir.Write("CRON/MENU.HLP", text);
  env.script().ScriptKey('/');
  env.script().ScriptKeys("FOUND ME");
  env.script().ScriptKey(kKeyEnter);
  env.script().ScriptKey('n');  // 60
  env.script().ScriptKey('n');  // 90
  env.script().ScriptKey('n');  // the one at line 90 was the last
  env.script().ScriptKey(kKeyHome);
  env.script().ScriptKey(kKeyF7);
  env.script().ScriptKey(kKeyEnter);  // the same text again, from the top
  env.script().ScriptKey(kKeyEscape);
  View(env.ctx, "Menu.Hlp");
  auto counter = [](const Video::Page& p) { return Row(p, 23, 4, 15); };
  const Video::Page* at30 = nullptr;
  const Video::Page* not_found = nullptr;
  for (const Video::Page& p : waits) {
    if (Row(p, 4, 2, 14) == "Found me at 30" && !at30) at30 = &p;
    if (Find(p, "Not found").first == 25) not_found = &p;
  }
  ASSERT_NE(at30, nullptr) << "the line found is not at the top";
  EXPECT_EQ(counter(*at30), " Line 30 of 100");
  ASSERT_NE(not_found, nullptr) << "no 'Not found' on the status line";
  EXPECT_EQ(Row(*not_found, 4, 2, 14), "Found me at 90") << "a failed search leaves the view";
  EXPECT_NE(Find(waits.back(), "Control Keys - Arrows").first, 0) << "the hints come back";
  EXPECT_EQ(Row(waits.back(), 4, 2, 14), "Found me at 30");
  bool at60 = false;
  for (const Video::Page& p : waits) at60 = at60 || Row(p, 4, 2, 14) == "Found me at 60";
  EXPECT_TRUE(at60);
  EXPECT_EQ(CurrentWindow(env.ctx), 0);
}

// The wheel scrolls a line a notch, three with Shift, and stops where Up and Down stop; three
// lines at once show as one redraw.
TEST_F(ViewerTest, TheWheelScrollsLikeUpAndDown) {
  WriteLines("CRON/MENU.HLP", 25);
  env.script().ScriptWheel(10, 40, 1);
  env.script().ScriptWheel(10, 40, 1, true);
  env.script().ScriptWheel(10, 40, 1, true);  // the last page starts at line 7
  env.script().ScriptWheel(10, 40, -1, true);
  env.script().ScriptWheel(10, 40, -1);
  env.script().ScriptKey(kKeyEscape);
  View(env.ctx, "Menu.Hlp");
  std::vector<std::string> tops;
  for (const Video::Page& p : waits) tops.push_back(Row(p, 23, 4, 14));
  // The first lines are 1, 2 and 5, then 8 cut to 25 - 18 = 7, then 4 and 3. Six events give
  // exactly six waits, so a notch of three lines must not redraw three times.
  const std::vector<std::string> want = {" Line 1 of 25 ", " Line 2 of 25 ", " Line 5 of 25 ",
                                         " Line 7 of 25 ", " Line 4 of 25 ", " Line 3 of 25 "};
  EXPECT_EQ(tops, want);
}

// How long a search through the longest file the viewer takes: a text on the last line only.
TEST_F(ViewerTest, SearchThroughSixteenThousandLines) {
  std::string text;
  for (int i = 1; i < kViewerMaxLines; ++i) text += "An ordinary line of a long file, number " + std::to_string(i) + "\r\n";
  text += "The NEEDLE is here\r\n";
  env.base.dir.Write("CRON/BIG.TXT", text);
  // The index is built before the clock starts, so only the search and its reads through the file
  // layer are timed.
  const std::vector<ViewerLine> lines = IndexOf(text, 1 << 20);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kViewerMaxLines));
  const auto start = std::chrono::steady_clock::now();
  const ViewerMatch m = ViewerFind(lines, 0, "needle", [&](int64_t at, size_t size) {
    return env.ctx.files.ReadAt("C:\\CRON\\BIG.TXT", at, size);
  });
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("search through %d lines (%zu bytes): %.2f ms\n", kViewerMaxLines, text.size(), ms);
  EXPECT_EQ(m.line, kViewerMaxLines - 1);
  // "The " takes four columns, so the match starts at 5; the small letters sought must match the
  // capitals.
  EXPECT_EQ(m.col, 5);
  EXPECT_LT(ms, 2000) << "a search should feel instant";
}

TEST_F(ViewerTest, TheLongLineEndsWhereItEnds) {
  env.base.dir.Write("CRON/MONTHLY.HLP", std::string(9990, '.') + "0123456789\r\n");
  // 9990 steps right are too many to script as keys: the end of the line is shown from a
  // position the arithmetic reaches.
  ViewerPosition at;
  // Right has no upper limit, not even the line's length: 9990 steps from column 1 reach 9991,
  // where the ten closing digits begin.
  for (int i = 0; i < 9990; ++i) at = ViewerMove(at, kKeyRight, 1);
  EXPECT_EQ(at.left, 9991);
  std::vector<ViewerLine> lines = IndexOf(env.base.dir.Read("CRON/MONTHLY.HLP"), 4096);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].length, 10000);
}

TEST_F(ViewerTest, MouseButtonsBecomeKeysAfterNineTicks) {
  WriteLines("CRON/HOTKEYS.HLP", 50);
  // One click a second, as a person would; the screen is kept at each wait.
  const struct {
    int row, col, buttons;
  } clicks[] = {
      {23, 40, kMouseLeft},   // bottom frame: PgDn
      {12, 40, kMouseLeft},   // inside: nothing
      {23, 40, kMouseLeft},   // PgDn again
      {3, 40, kMouseLeft},    // top frame: PgUp
      {12, 79, kMouseLeft},   // right frame column: Right
      {12, 1, kMouseLeft},    // left frame column: Left
      {12, 40, kMouseRight},  // right button: Escape
  };
  size_t next = 0;
  // Far enough back that the first click need not wait out its second.
  double last = -10;
  std::vector<double> pressed;
  env.console.set_interactive(true);
  std::vector<double> at;
  // Takes the place of the fixture's hook and so keeps the screens itself. The times go into a
  // list beside them, so that at[i] is when waits[i] was shown. A click is added only when the
  // queue is empty and a second has passed since the last one.
  env.console.before_poll = [&] {
    waits.push_back(env.video().cells());
    const double now = env.base.clock.Monotonic();
    at.push_back(now);
    if (env.script().pending() || next == std::size(clicks) || now - last < 1) return;
    env.script().ScriptMouse(clicks[next].row, clicks[next].col, clicks[next].buttons);
    // The release has to follow, or the next press would find the button still down.
    env.script().ScriptMouse(clicks[next].row, clicks[next].col, 0);
    ++next;
    last = now;
    pressed.push_back(now);
  };
  View(env.ctx, "HotKeys.Hlp");
  EXPECT_EQ(next, std::size(clicks));
  EXPECT_EQ(CurrentWindow(env.ctx), 0);

  // The screens in the order they were shown, each change once.
  std::vector<std::string> shown;
  for (const Video::Page& p : waits) {
    const std::string s = Row(p, 23, 4, 15) + "|" + Row(p, 4, 2, 7);
    // Screens without a counter on the bottom frame are passed over, and the same screen seen
    // again is dropped. The seven clicks therefore leave six entries: the first screen, then PgDn
    // to 20, PgDn from 20 to 50 - 18 = 32, PgUp to 13, Right and Left. The click inside changes
    // nothing and the right button ends the viewer.
    if (Row(p, 23, 4, 5) == " Line" && (shown.empty() || shown.back() != s)) shown.push_back(s);
  }
  const std::vector<std::string> want = {
      " Line 1 of 50 " "\xCD|Line 1 ", " Line 20 of 50 |Line 20", " Line 32 of 50 |Line 32",
      " Line 13 of 50 |Line 13", " Line 13 of 50 |ine 13 ", " Line 13 of 50 |Line 13"};
  EXPECT_EQ(shown, want);
  // The first PgDn came no sooner than 9 ticks after its press.
  for (size_t i = 0; i < waits.size(); ++i)
    if (Row(waits[i], 23, 4, 9) == " Line 20 ") {
      // There are 18.2 ticks to a second, so nine are about 0.495 s. The tiny allowance is for
      // rounding.
      EXPECT_GE(at[i] - pressed[0], 9 / 18.2 - 1e-9);
      break;
    }
}

TEST_F(ViewerTest, MissingOrInvalidNameShowsTheNotFoundWindow) {
  // No key is scripted in this test, so View has to come back from the window by itself.
  env.console.set_interactive(false);
  for (const std::string name : {"Menu.Hlp", "C:\\NOWHERE\\X.TXT", "C:\\A|B.TXT", ""}) {
    SCOPED_TRACE(name);
    std::vector<Video::Page> frames;
    env.console.frames.clear();
    env.ctx.options.sound_flag = '1';
    env.ctx.options.tone_frequency = 500;
    // Tones add up over the cases; the one at this index is the first the call below makes.
    const size_t tones = env.script().tones().size();
    View(env.ctx, name);
    bool shown = false;
    for (const Video::Page& p : env.console.frames) {
      // Only the frames that hold the window are checked, and the flag makes sure there was one,
      // as otherwise the loop would pass with nothing checked.
      if (Row(p, 11, 30, 20) != "Help File NOT Found!") continue;
      shown = true;
      EXPECT_EQ(AttrAt(p, 11, 30), Attr(4, 7));
      EXPECT_EQ(Row(p, 13, 29, 22), "Can Not Open Help File");
      EXPECT_EQ(AttrAt(p, 13, 29), Attr(0, 7));
      EXPECT_NE(Find(p, " Error ").first, 0);
    }
    EXPECT_TRUE(shown);
    ASSERT_GT(env.script().tones().size(), tones);  // the click
    EXPECT_EQ(env.script().tones()[tones].hz, 500);
    EXPECT_EQ(CurrentWindow(env.ctx), 0);
  }
}

TEST_F(ViewerTest, NotFoundStaysAboutFiveSecondsOrUntilAKey) {
  env.console.set_interactive(true);
  env.console.before_poll = nullptr;
  double start = env.base.clock.Monotonic();
  View(env.ctx, "Monthly.hlp");
  // The window stays for 90 ticks, about 4.95 s on the test clock.
  EXPECT_NEAR(env.base.clock.Monotonic() - start, 90 / 18.2, 0.3);
  EXPECT_EQ(CurrentWindow(env.ctx), 0);

  env.console.before_poll = [this] {
    if (env.base.clock.Monotonic() > 100) env.script().ScriptKey('x');
  };
  // Puts the clock past the 100 the hook looks for, so a key is there from the first poll and the
  // window must close at once.
  env.base.clock.Advance(100);
  start = env.base.clock.Monotonic();
  View(env.ctx, "Monthly.hlp");
  EXPECT_LT(env.base.clock.Monotonic() - start, 0.5);
}

TEST_F(ViewerTest, FailureBoxNamesTheNumberAndTheFileCode) {
  // Failure while indexing (too many lines; a device error), and while drawing after a key.
  WriteLines("CRON/QCONFIG.HLP", kViewerMaxLines + 1);
  // The long prefix makes this file more than three million bytes, so the line limit is also met
  // far into a big file.
  WriteLines("CRON/MENU.HLP", kViewerMaxLines + 1, std::string(200, '-'));
  WriteLines("CRON/COMMAND.HLP", 40);
  env.base.dir.MakeDir("BBS");
  WriteLines("BBS/BROKEN.TXT", 5);
  // The arrange step runs just before View, and text is the line the box must show: the failure's
  // number and the file code, which is the help file's own or 30 for any other path. Each case has
  // a file to itself, so a fault set for one does not reach the next.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"QConfig.Hlp", [] {}, "Error = 9  File = 17"},
      {"Menu.Hlp", [] {}, "Error = 9  File = 10"},
      {"C:\\BBS\\BROKEN.TXT",
       [this] { testing::TestFiles(env.ctx).InjectFault("C:\\BBS\\BROKEN.TXT", kDeviceIoError); },
       "Error = 57  File = 30"},
      {"Command.Hlp",
       [this] {
         // The fault is set only at the first wait, when the file has been indexed and its first
         // page drawn. It therefore strikes when PgDn makes the viewer read the rows of the next
         // page.
         env.console.before_poll = [this] {
           testing::TestFiles(env.ctx).InjectFault("C:\\CRON\\COMMAND.HLP", kPermissionDenied);
           env.console.before_poll = nullptr;
         };
         Keys({kKeyPgDn});
       },
       "Error = 70  File = 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.console.frames.clear();
    const size_t tones = env.script().tones().size();
    c.arrange();
    View(env.ctx, c.name);
    bool shown = false;
    for (const Video::Page& p : env.console.frames) {
      if (Row(p, 11, 31, 18) != "Error Loading File") continue;
      shown = true;
      EXPECT_EQ(Row(p, 13, 32, static_cast<int>(c.text.size())), c.text);
      // The box spans columns 28 to 57: a corner, ten line characters, the eight of the title, ten
      // more and a corner make 30.
      EXPECT_EQ(Row(p, 9, 28, 30), "\xDA" + std::string(10, '\xC4') + " Error! " +
                                       std::string(10, '\xC4') + "\xBF");
      EXPECT_EQ(Row(p, 15, 28, 1) + Row(p, 15, 57, 1), "\xC0\xD9");
      EXPECT_EQ(AttrAt(p, 11, 31), Attr(4, 7));
    }
    EXPECT_TRUE(shown);
    bool toned = false;
    // The call may sound other tones as well, so all those added since the count was taken are
    // searched for the one of 1000 Hz and 3 ticks.
    for (size_t i = tones; i < env.script().tones().size(); ++i)
      if (env.script().tones()[i].hz == 1000 && env.script().tones()[i].ticks == 3) toned = true;
    EXPECT_TRUE(toned);
    EXPECT_EQ(CurrentWindow(env.ctx), 0);
    env.console.before_poll = nullptr;
  }
}

}  // namespace
}  // namespace cronella
