// The built-in viewer opening a file of 16,384 lines (the most it takes): the index, the
// window and the first page, up to its first key wait. Lines of help-text length, and lines
// of 1,000 characters for a file of 16 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "console/viewer.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

void OpenFullFile(benchmark::State& state) {
  toolkit_test::Env env;
  env.base.dir.MakeDir("CRON");
  env.ctx.home = "C:\\CRON\\";
  const std::string body(static_cast<size_t>(state.range(0)), 'x');
  std::string text;
  for (int i = 1; i <= kViewerMaxLines; ++i) text += std::to_string(i) + " " + body + "\r\n";
  env.base.dir.Write("CRON/MENU.HLP", text);
  for (auto _ : state) {
    env.script().ScriptKey(kKeyEscape);
    View(env.ctx, "Menu.Hlp");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["lines"] = kViewerMaxLines;
}
BENCHMARK(OpenFullFile)->Arg(60)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cronella

BENCHMARK_MAIN();
