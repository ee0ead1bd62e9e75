// Data file costs on the paths a reset run takes: PCBoard.dat read and rewritten, a node's
// schedule read and sorted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "data/boardfile.h"
#include "data/schedule.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

// Each benchmark builds a temporary node directory and fills it with generated text before its
// timed loop, so only the work on the files is measured. The first loop writes back what it read,
// so later passes read the output of the pass before; the second rereads a file that stays
// unchanged.
void BM_ReadAndRewriteBoardFile(benchmark::State& state) {
  testing::TestEnv env;
  env.dir.MakeDir("PCB/NODE1");
  std::string text;
  for (int i = 1; i <= kBoardRewriteLines; ++i) text += "setting number " + std::to_string(i) + "\r\n";
  env.dir.Write("PCB/NODE1/PCBOARD.DAT", text);
  const std::string path = BoardPath("C:\\PCB\\NODE1");
  for (auto _ : state) {
    BoardFile file = ReadBoardFile(*env.ctx, path);
    // The index counts from zero, so the generated text must run past 112 lines for this element
    // to exist.
    file.lines[112] = "-1";
    RewriteBoardFile(*env.ctx, path, file);
  }
}
BENCHMARK(BM_ReadAndRewriteBoardFile)->Unit(benchmark::kMicrosecond);

void BM_ReadAndSortSchedule(benchmark::State& state) {
  testing::TestEnv env;
  env.dir.MakeDir("PCB/NODE1");
  const int events = static_cast<int>(state.range(0));
  // The fixed seed gives the same event times in every run, which keeps results comparable.
  std::mt19937 rng(7);
  std::string text = std::to_string(events) + "\r\n";
  for (int i = 0; i < events; ++i) {
    char time[8];
    std::snprintf(time, sizeof time, "%02u:%02u", static_cast<unsigned>(rng() % 24),
                  static_cast<unsigned>(rng() % 60));
    text += std::string(time) + "\r\nXXXXX  \r\n05\r\nY\r\nN\r\n00\r\nC:\\PCB\\EVENT" +
            std::to_string(i) + ".BAT\r\n";
  }
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", text);
  const std::string path = SchedulePath("C:\\PCB\\NODE1");
  for (auto _ : state) {
    // The list is read anew on each pass because SortSchedule reorders it in place; reusing it
    // would time the sorting of sorted entries.
    std::vector<EventEntry> entries = ReadSchedule(*env.ctx, path).entries;
    SortSchedule(entries);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_ReadAndSortSchedule)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cronella

BENCHMARK_MAIN();
