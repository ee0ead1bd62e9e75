// The installation the benchmarks run on: home C:\\CRON, nodes in C:\\N\\NODEn, each with the
// same 50 events spread over the day (a third of them on four days a week) and a 198-line
// PCBoard.dat, built once per node count and kept for the whole benchmark run.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/nodecfg.h"
#include "data/schedule.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/testutil.h"

namespace cronella {
namespace bench {

constexpr int kEvents = 50;

inline std::string DosDir(int n) { return "C:\\N\\NODE" + std::to_string(n); }

struct Installation {
  explicit Installation(int nodes) : env("03-15-1994", "03:10:00"), nodes(nodes) {
    ReadTimeZoneOnce();  // as the programs do
    Context& ctx = *env.ctx;
    env.dir.MakeDir("CRON");
    ctx.home = "C:\\CRON\\";
    ctx.options.log_max_kbytes = 999;
    std::vector<EventEntry> events;
    for (int i = 0; i < kEvents; ++i) {
      const int minute = (i * 1440 / kEvents + 7) % 1440;
      char time[8];
      std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
      events.push_back({time, i % 3 ? "XXXXXXX" : "X X X X", "05", "y", "n", "10",
                        "c:\\pcb\\event" + std::to_string(i % 3 + 1) + ".bat"});
    }
    const std::string schedule = FormatSchedule(events);
    std::vector<std::string> lines;
    for (int i = 1; i <= 198; ++i) lines.push_back("PCBoard setting " + std::to_string(i));
    lines[29] = "C:\\N\\CALLER";
    lines[89] = "0";
    board = JoinLines(lines);
    for (int n = 1; n <= nodes; ++n) {
      const std::string rel = "N/NODE" + std::to_string(n);
      env.dir.MakeDir(rel);
      env.dir.Write(rel + "/CRONELLA.DAT", schedule);
      env.dir.Write(rel + "/PCBOARD.DAT", board);
      NodeRecord r;
      r.node_number = static_cast<int16_t>(n);
      r.node_path = DosDir(n);
      r.board_tag = "PCB";
      WriteNode(ctx, n, r);
    }
  }
  testing::TestEnv env;
  int nodes;
  std::string board;
};

inline Installation& Shared(int nodes) {
  static auto* installs = new std::map<int, std::unique_ptr<Installation>>;
  auto& in = (*installs)[nodes];
  if (!in) in = std::make_unique<Installation>(nodes);
  return *in;
}

}  // namespace bench
}  // namespace cronella
