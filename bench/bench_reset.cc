// Reset of all nodes of an installation (100 and 999 nodes, 50 events each) without a
// terminal, against the floor of the same file work done directly with FileSystem: the
// backups, the reads, the PCBoard.dat and EVENT.SYS rewrites, the record and the log lines.
// Reports wall time per run, per node, and the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_install.h"
#include "data/nodecfg.h"
#include "data/schedule.h"
#include "engine/reset.h"
#include "platform/files.h"

namespace cronella {
namespace {

using bench::DosDir;
using bench::Installation;
using bench::Shared;

// Wall time per node of one run, so that 100 and 999 nodes compare directly.
void Counters(benchmark::State& state, int nodes, double seconds) {
  state.counters["nodes"] = nodes;
  state.counters["us_per_node"] =
      seconds * 1e6 / (static_cast<double>(nodes) * static_cast<double>(state.iterations()));
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void ReportMemory(benchmark::State& state) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_kb"] = static_cast<double>(ru.ru_maxrss);
}

void BM_ResetAllNodes(benchmark::State& state) {
  Installation& in = Shared(static_cast<int>(state.range(0)));
  HeadlessConsole quiet(in.env.clock, false);
  Context ctx(*in.env.files, in.env.clock, in.env.video, quiet);
  ctx.home = in.env.ctx->home;
  ctx.options = in.env.ctx->options;
  const double start = Now();
  for (auto _ : state) ResetAllNodes(ctx, false);
  Counters(state, in.nodes, Now() - start);
  ReportMemory(state);
}

// What a reset cannot do without: per node the record read, the presence tests (the monthly
// file's too), both backups, the schedule and PCBoard.dat reads, the PCBoard.dat rewrite,
// EVENT.SYS, the record write and six log lines on one open log — under the same DOS names, so
// that the name lookups cost the same.
void BM_FileWorkFloor(benchmark::State& state) {
  Installation& in = Shared(static_cast<int>(state.range(0)));
  FileSystem& fs = *in.env.files;
  const std::string sys(420, 'e');
  const std::string record(kNodeRecordSize, 'r');
  const std::string log_line(60, 'l');
  const double start = Now();
  for (auto _ : state) {
    for (int n = 1; n <= in.nodes; ++n) {
      const std::string dir = DosDir(n);
      benchmark::DoNotOptimize(fs.ReadAt("C:\\CRON\\Cronella.cfg", (n - 1) * 170, 170));
      // Each test made (no && that stops at the Event.bat a node has not got).
      for (const std::string& present : {dir + "\\Cronella.dat", dir + "\\PCBoard.dat",
                                         dir + "\\Event.bat", std::string("C:\\CRON\\CRONELLA.MTH")})
        benchmark::DoNotOptimize(fs.IsFile(present));
      fs.Copy(dir + "\\Cronella.dat", dir + "\\Cronella.da$");
      fs.Copy(dir + "\\PCBoard.dat", dir + "\\PCBoard.da$");
      benchmark::DoNotOptimize(fs.ReadAll(dir + "\\Cronella.dat"));
      const std::string board = fs.ReadAll(dir + "\\PCBoard.dat");
      fs.Replace(dir + "\\PCBoard.dat", board);
      fs.Replace(dir + "\\EVENT.SYS", sys);
      fs.WriteAt("C:\\CRON\\Floor.cfg", (n - 1) * 170, record);
      char log[32];
      std::snprintf(log, sizeof log, "C:\\CRON\\Floor.%03d", n);
      std::unique_ptr<AppendHandle> out = fs.OpenAppend(log);
      for (int i = 0; i < 6; ++i) out->Write(log_line + "\r\n");
    }
  }
  Counters(state, in.nodes, Now() - start);
  ReportMemory(state);
}

BENCHMARK(BM_FileWorkFloor)->Arg(100)->Arg(999)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResetAllNodes)->Arg(100)->Arg(999)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace cronella

BENCHMARK_MAIN();
