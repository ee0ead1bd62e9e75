// cronella --next and --check over 999 nodes of 50 events each, on an installation armed by a
// reset: the survey (every node's record, schedule read as the reset and as the verification
// read it, PCBoard.dat, the selection stepped through 24 hours) and the text or JSON printed.
// The goal is at most 0.5 s for each command.
#include <benchmark/benchmark.h>

#include "batch/hostcmds.h"
#include "bench/bench_install.h"
#include "engine/reset.h"

namespace cronella {
namespace {

Context& Armed(int nodes) {
  bench::Installation& in = bench::Shared(nodes);
  Context& ctx = *in.env.ctx;
  static bool reset = false;
  if (!reset) {
    in.env.dir.Write("N/CALLER", "");
    ctx.environment = {"CRONELLA=C:\\CRON"};
    ResetAllNodes(ctx, false);
    reset = true;
  }
  return ctx;
}

void BM_Next(benchmark::State& state) {
  Context& ctx = Armed(static_cast<int>(state.range(0)));
  const bool json = state.range(1) != 0;
  HostCommandOptions o;
  size_t lines = 0;
  for (auto _ : state) {
    const Survey s = SurveyInstallation(ctx, o, o.hours);
    const std::string text = json ? NextJson(s) : NextText(s);
    lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    benchmark::DoNotOptimize(text);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_Check(benchmark::State& state) {
  Context& ctx = Armed(static_cast<int>(state.range(0)));
  HostCommandOptions o;
  int status = -1;
  for (auto _ : state) {
    const Survey s = SurveyInstallation(ctx, o, 24);
    const std::string text = CheckText(s);
    status = CheckStatus(s);
    benchmark::DoNotOptimize(text);
  }
  state.counters["status"] = status;
}

BENCHMARK(BM_Next)->Args({999, 0})->Args({999, 1})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Check)->Arg(999)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace cronella

BENCHMARK_MAIN();
