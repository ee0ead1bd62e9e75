// An installation for the editors' tests: home C:\CRON\, nodes in C:\PCB\NODEn with a
// schedule and a PCBoard.dat of 198 lines, batch files in C:\PCB, and a console that keeps the
// text of every screen shown and can run a hook before each key is read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/nodecfg.h"
#include "data/schedule.h"
#include "engine/test_install.h"
#include "platform/files.h"
#include "tests/testutil.h"

namespace cronella {
namespace editors_test {

class RecordingConsole : public HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  void Flush(const Video& video) override { screens.push_back(video.Text()); }
  bool Poll(InputEvent* event, double timeout) override {
    if (before_poll) before_poll();
    return HeadlessConsole::Poll(event, timeout);
  }
  // Asked before a question is put: the hook may script its answer.
  bool InputPossible() const override {
    if (before_poll) before_poll();
    return HeadlessConsole::InputPossible();
  }
  bool Showed(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  /// Another program's move: `act` runs once, before the first key read while the last
  /// screen shown holds `text`, and `done` then becomes true.
  void WhenShown(const std::string& text, std::function<void()> act, bool& done) {
    done = false;
    before_poll = [this, text, act = std::move(act), &done] {
      if (!done && !screens.empty() && screens.back().find(text) != std::string::npos) {
        act();
        done = true;
      }
    };
  }
  std::vector<std::string> screens;
  std::function<void()> before_poll;
};

class EditorsTest : public ::testing::Test {
 protected:
  EditorsTest() : console(env.clock, false), ctx(*env.files, env.clock, env.video, console) {
    env.dir.MakeDir("CRON");
    env.dir.MakeDir("PCB");
    ctx.home = "C:\\CRON\\";
    ctx.options.log_max_kbytes = 100;
    env.dir.Write("PCB/EVENT1.BAT", "@ECHO OFF\r\n");
  }

  static std::string Dir(int n) { return "PCB/NODE" + std::to_string(n); }
  static std::string DosDir(int n) { return "C:\\PCB\\NODE" + std::to_string(n); }

  /// A node directory with PCBoard.dat (and no schedule).
  void MakeNodeDir(int n) {
    env.dir.MakeDir(Dir(n));
    env.dir.Write(Dir(n) + "/PCBOARD.DAT", JoinLines(engine_test::BoardLinesText(198)));
  }
  /// Record n for node `number` (default n), its directory and its schedule.
  void AddNode(int n, const std::vector<EventEntry>& events, int number = 0) {
    MakeNodeDir(n);
    NodeRecord r;
    r.node_number = static_cast<int16_t>(number ? number : n);
    r.node_path = DosDir(n);
    r.event_time = "00:00";
    r.batch_file = "None";
    r.board_tag = "PCB";
    WriteNode(ctx, n, r);
    UpdateNodeCount(ctx);
    env.dir.Write(Dir(n) + "/CRONELLA.DAT", FormatSchedule(events));
  }

  std::string Read(const std::string& rel) const { return env.dir.Read(rel); }
  std::vector<std::string> Lines(const std::string& rel) const { return SplitLines(Read(rel)); }
  std::vector<std::string> Schedule(int n) const { return Lines(Dir(n) + "/CRONELLA.DAT"); }
  std::vector<std::string> Board(int n) const { return Lines(Dir(n) + "/PCBOARD.DAT"); }
  std::string Log(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "CRON/CRONELLA.%03d", n);
    return env.dir.Exists(name) ? Read(name) : std::string();
  }
  /// The run's end code, or -1 when it returned.
  int Run(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  testing::TestEnv env;
  RecordingConsole console;
  Context ctx;
};

/// Mouse clicks on the push buttons of the Edit Event and monthly dialogs (row 18 of a window
/// whose interior starts at row 4, column 4).
inline const char* const kClickSave = "CLICK:21:5";
inline const char* const kClickCancel = "CLICK:21:38";
inline const char* const kClickHelp = "CLICK:21:67";

}  // namespace editors_test
}  // namespace cronella
