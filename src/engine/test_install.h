// A small installation on the test fixtures for the engine's tests: home C:\CRON\, nodes in
// C:\PCB\NODEn with a schedule and a PCBoard.dat of 198 lines each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/nodecfg.h"
#include "data/schedule.h"
#include "platform/files.h"
#include "tests/testutil.h"

namespace cronella {
namespace engine_test {

inline EventEntry Ev(const std::string& time, const std::string& days = "XXXXXXX",
                     const std::string& batch = "c:\\pcb\\event1.bat") {
  return {time, days, "05", "y", "n", "10", batch};
}

/// "LINE n" on every line, except the caller log name on line 30 and "0" on line 90.
inline std::vector<std::string> BoardLinesText(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("LINE " + std::to_string(i));
  if (count >= 30) lines[29] = "C:\\PCB\\CALLER";
  if (count >= 90) lines[89] = "0";
  return lines;
}

class Install : public ::testing::Test {
 protected:
  // 03-15-1994 is a Tuesday.
  explicit Install(const std::string& date = "03-15-1994", const std::string& time = "03:10:00")
      : env(date, time), ctx(*env.ctx) {
    env.dir.MakeDir("CRON");
    env.dir.MakeDir("PCB");
    env.dir.Write("PCB/CALLER", "");  // PCBoard keeps its caller log; we only append to it
    ctx.home = "C:\\CRON\\";
    ctx.options.log_max_kbytes = 100;
  }

  static std::string Dir(int n) { return "PCB/NODE" + std::to_string(n); }
  static std::string DosDir(int n) { return "C:\\PCB\\NODE" + std::to_string(n); }

  void AddNode(int n, const std::vector<EventEntry>& events, int board_lines = 198) {
    env.dir.MakeDir(Dir(n));
    NodeRecord r;
    r.node_number = static_cast<int16_t>(n);
    r.node_path = DosDir(n);
    r.event_time = "00:00";
    r.batch_file = "None";
    r.board_tag = "PCB";
    WriteNode(ctx, n, r);
    env.dir.Write(Dir(n) + "/CRONELLA.DAT", FormatSchedule(events));
    env.dir.Write(Dir(n) + "/PCBOARD.DAT", JoinLines(BoardLinesText(board_lines)));
  }

  std::string Read(const std::string& rel) const { return env.dir.Read(rel); }
  std::vector<std::string> Lines(const std::string& rel) const { return SplitLines(Read(rel)); }
  std::vector<std::string> Board(int n) const { return Lines(Dir(n) + "/PCBOARD.DAT"); }
  std::string Log(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "CRON/CRONELLA.%03d", n);
    return Read(name);
  }
  NodeRecord Record(int n) { return ReadNode(ctx, n); }

  testing::TestEnv env;
  Context& ctx;
};

}  // namespace engine_test
}  // namespace cronella
