// A small installation for the tests of the console's report windows (verification, node
// status): home C:\CRON\, nodes in C:\PCB\NODEn, scripted keys and clicks, the screen kept at
// every wait, and a failure handler that notes what failed and ends the run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/nodecfg.h"
#include "engine/test_install.h"
#include "platform/files.h"
#include "support/text.h"
#include "toolkit/screens.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace console_test {

/// What the handler was given: the failure and the program-wide state it reads.
struct Failed {
  int number, file_code, procedure, area;
  std::string node_path;
};

class NotingHandler : public FailureHandler {
 public:
  void Handle(Context& ctx, int number) override {
    failed.push_back({number, ctx.file_code, ctx.procedure, ctx.area, ctx.node_path});
    throw ProgramEnd{0};
  }
  void HandleMinimal(Context&, int number) override { Note(number); }
  void HandleDateTime(Context&, int number) override { Note(number); }
  std::vector<Failed> failed;

 private:
  void Note(int number) {
    failed.push_back({number, -1, -1, -1, ""});
    throw ProgramEnd{0};
  }
};

/// One screen as it stood when the command asked for input.
struct Shown {
  Video::Page page;
  size_t tones;
  std::string Text(int row, int col, int len) const {
    std::string s;
    for (int c = col; c < col + len && c <= Video::kCols; ++c)
      s += static_cast<char>(page[(row - 1) * Video::kCols + c - 1].ch);
    return s;
  }
  /// Row text from `col` to the end, trailing blanks cut.
  std::string From(int row, int col) const { return RTrim(Text(row, col, Video::kCols - col + 1)); }
  uint8_t AttrAt(int row, int col) const { return page[(row - 1) * Video::kCols + col - 1].attr; }
};

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() : ctx(env.ctx) {
    env.base.dir.MakeDir("CRON");
    env.base.dir.MakeDir("PCB");
    ctx.home = "C:\\CRON\\";
    ctx.handler = &handler;
    ctx.options.sound_flag = '1';
    ctx.options.tone_frequency = 500;
    env.console.before_poll = [this] {
      if (on_wait) on_wait();
      shown.push_back({env.video().cells(), env.script().tones().size()});
    };
  }

  static std::string Dir(int n) { return "PCB/NODE" + std::to_string(n); }
  static std::string DosDir(int n) { return "C:\\PCB\\NODE" + std::to_string(n); }

  /// Record n with its next event; the node directory with a PCBoard.dat whose line 112 is
  /// `line112` (`board_lines` lines in all, none when 0).
  NodeRecord AddNode(int n, const std::string& line112 = "-1", int board_lines = 198) {
    env.base.dir.MakeDir(Dir(n));
    NodeRecord r;
    r.node_number = static_cast<int16_t>(n);
    r.node_path = DosDir(n);
    r.event_time = "23:30";
    r.slide_flag = "Y";
    r.suspend_minutes = "05";
    r.no_upload_flag = "N";
    r.no_upload_minutes = "10";
    r.batch_file = "C:\\PCB\\EVENT1.BAT";
    r.run_days = "XX XX X";
    r.board_tag = "PCB";
    WriteNode(ctx, n, r);
    if (board_lines > 0) {
      std::vector<std::string> lines = engine_test::BoardLinesText(board_lines);
      if (board_lines >= 112) lines[111] = line112;
      env.base.dir.Write(Dir(n) + "/PCBOARD.DAT", JoinLines(lines));
    }
    return r;
  }
  void Schedule(int n, const std::string& text) { env.base.dir.Write(Dir(n) + "/CRONELLA.DAT", text); }
  void Script(const std::string& text) { env.script().ScriptText(text); }
  /// A press of the left button at row, col; the button is first let go there, so that the
  /// press is one whatever an earlier click left.
  void Click(int row, int col) {
    env.script().ScriptMouse(row, col, 0);
    env.script().ScriptMouse(row, col, kMouseLeft);
  }
  size_t Pending() { return env.script().pending(); }

  /// Runs a command; the exit code when it ended the run, -1 when it returned.
  template <class F>
  int Run(F&& command) {
    try {
      command(ctx);
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  /// True when some flushed screen had `text` centred on row 25.
  bool StatusShown(const std::string& text) const {
    const std::string want = Centered(text);
    for (const Video::Page& p : env.console.frames) {
      std::string row;
      for (int c = 1; c <= Video::kCols; ++c) row += static_cast<char>(p[24 * Video::kCols + c - 1].ch);
      if (row == want) return true;
    }
    return false;
  }

  /// True when some flushed screen showed the no-node notice.
  bool NoNodeNoticeShown() const {
    for (const Video::Page& p : env.console.frames)
      if (toolkit_test::Find(p, "NEW Instalation Detected!").first != 0) return true;
    return false;
  }

  toolkit_test::Env env;
  Context& ctx;
  NotingHandler handler;
  std::vector<Shown> shown;
  std::function<void()> on_wait;
};

}  // namespace console_test
}  // namespace cronella
