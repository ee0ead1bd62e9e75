// A console for the toolkit's tests: scripted input as the headless backend gives it, with
// the answer to Interactive() chosen by the test, every flushed screen kept, and a hook run
// before each poll so that a test can look at a dialog while it waits.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/context.h"
#include "tests/testutil.h"

namespace cronella {
namespace toolkit_test {

class TestConsole : public Console {
 public:
  explicit TestConsole(Clock& clock, bool interactive = false)
      : inner_(clock, false), interactive_(interactive) {}
  HeadlessConsole& script() { return inner_; }
  void set_interactive(bool on) { interactive_ = on; }

  bool Interactive() const override { return interactive_; }
  bool InputPossible() const override { return inner_.InputPossible(); }
  void Flush(const Video& video) override { frames.push_back(video.cells()); }
  bool Poll(InputEvent* event, double timeout) override {
    ++polls;
    if (before_poll) before_poll();
    return inner_.Poll(event, timeout);
  }
  MouseState Mouse() const override { return inner_.Mouse(); }
  void Tone(int hz, double ticks, bool always) override { inner_.Tone(hz, ticks, always); }
  void Finish(const Video&) override {}
  void WriteRows(const Video& video, int row1, int row2, bool clear) override {
    inner_.WriteRows(video, row1, row2, clear);
  }
  std::string NoTerminal() const override { return inner_.NoTerminal(); }

  std::vector<Video::Page> frames;
  std::function<void()> before_poll;
  int polls = 0;

 private:
  HeadlessConsole inner_;
  bool interactive_;
};

/// A Context on fakes with the test console.
struct Env {
  explicit Env(bool interactive = false) : console(base.clock, interactive) {}
  testing::TestEnv base;
  TestConsole console;
  Context ctx{*base.files, base.clock, base.video, console};
  Video& video() { return base.video; }
  HeadlessConsole& script() { return console.script(); }
};

/// Row and column of the first place `text` stands on a screen page, {0, 0} when nowhere.
inline std::pair<int, int> Find(const Video::Page& page, const std::string& text) {
  for (int r = 1; r <= Video::kRows; ++r) {
    std::string row;
    for (int c = 1; c <= Video::kCols; ++c) row += static_cast<char>(page[(r - 1) * 80 + c - 1].ch);
    size_t at = row.find(text);
    if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
  }
  return {0, 0};
}

/// The text of `len` cells from row, col.
inline std::string TextAt(const Video& v, int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len && c <= Video::kCols; ++c) s += static_cast<char>(v.At(row, c).ch);
  return s;
}

/// Fills the screen with a pattern of characters and colours, so that a restore is exact.
inline void Pattern(Video& v) {
  for (int r = 1; r <= Video::kRows; ++r)
    for (int c = 1; c <= Video::kCols; ++c)
      v.At(r, c) = Cell{static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                        static_cast<uint8_t>((r * 13 + c * 5) & 0x7F)};
}

}  // namespace toolkit_test
}  // namespace cronella
