/*
 * Judges each configured node and resets the ones whose judged state asks for it, then turns the
 * outcome into output and an exit status. RearmCommand prepares the context in a fixed order:
 * drive map, handler, environment, node configuration, options. RearmNodes works on that context,
 * prints nothing itself and hands back node lists and text lines, from which the command picks the
 * stream and the status.
 */
#include "batch/rearm.h"

#include <cstdlib>

#include "batch/handler.h"
#include "batch/startup.h"
#include "data/actlog.h"
#include "data/nodecfg.h"
#include "data/options.h"
#include "engine/nodestate.h"
#include "engine/reset.h"

namespace cronella {

RearmRun RearmNodes(Context& ctx) {
  RearmRun run;
  const int count = NodeCount(ctx);
  const MonthlyFacts monthly = ReadMonthlyFacts(ctx);
  for (int n = 1; n <= count; ++n) {
    const NodeRecord record = ReadNode(ctx, n);
    const NodeState state =
        JudgeNode(ReadNodeFacts(ctx, record, n, monthly), ctx.clock.EpochSeconds());
    const std::string node = "node " + std::to_string(n);
    // A broken node is listed as failed without an attempt, unless rearm_now is set; then it
    // passes this test and is reset below.
    if (state.outcome == NodeOutcome::kBroken && !state.rearm_now) {
      run.failed.push_back(n);
      run.lines.push_back(node + ": " + state.reason);
      continue;
    }
    if (!state.rearm_now) continue;
    // Stays false when RearmNode throws, so a reset that ended in ProgramEnd is listed as failed.
    bool done = false;
    try {
      done = RearmNode(ctx, n);
      // The reset's own lines say what it armed; this one says why it ran.
      ActivityLog(ctx, n).Line("Re-armed by cronella --rearm: " + state.reason);
    } catch (const ProgramEnd&) {
      // Logged and shown by the handler; the other nodes are still looked at.
    }
    if (done) {
      run.rearmed.push_back(n);
      run.lines.push_back(node + ": re-armed (" + state.reason + ")");
    } else {
      run.failed.push_back(n);
      run.lines.push_back(node + ": NOT re-armed (" + state.reason +
                          "): see CRONELLA.ERR and the node's activity log");
    }
  }
  return run;
}

int RearmCommand(const ProgramInfo&, const std::vector<std::string>& options, std::FILE* out) {
  // A word after it is a typo in a cron line or a unit: said, never run as something else.
  if (!options.empty()) {
    std::fprintf(stderr, "cronella --rearm: unknown option \"%s\" (it takes none)\n",
                 options.front().c_str());
    return 1;
  }
  Host host(HostScreen::kNone);
  if (!host.drives.error().empty()) {
    std::fprintf(stderr, "cronella --rearm: CRONELLA_DRIVES refused: %s\n",
                 host.drives.error().c_str());
    return 1;
  }
  Context& ctx = host.ctx;
  ctx.dos = DosInfo::FromText(std::getenv("CRONELLA_DOSVER"));
  // ctx is given only the address, so the handler has to live until host.Run has returned.
  ErrorHandler handler;
  ctx.handler = &handler;
  return host.Run(
      [&]() -> int {
        ReadEnvironment(ctx);
        const std::string cfg = NodeConfigPath(ctx);
        // Tested before any node is counted, so a missing configuration ends with 1 and is not
        // taken for a run with nothing to do.
        if (!ctx.files.IsFile(cfg)) {
          std::fprintf(stderr, "cronella --rearm: no installation: %s not found\n", cfg.c_str());
          return 1;
        }
        ctx.file_code = kFileOptions;
        const std::string problem = LoadOptionsWithoutAsking(ctx);
        if (!problem.empty())
          std::fprintf(stderr, "cronella --rearm: %s %s; running with the defaults\n",
                       OptionsPath(ctx).c_str(), problem.c_str());
        // Set after the options are loaded, so that a sound setting from them cannot replace it.
        ctx.options.sound_flag = '0';
        ctx.refusal_exit_code = kNodeNotArmedExit;
        const RearmRun run = RearmNodes(ctx);
        // One failure moves all the lines to standard error: with node 1 re-armed and node 2
        // failed, both lines go there.
        for (const std::string& line : run.lines)
          std::fprintf(run.failed.empty() ? out : stderr, "cronella --rearm: %s\n", line.c_str());
        return run.failed.empty() ? 0 : kNodeNotArmedExit;
      },
      [&](const Failure& f) {
        host.Finish();
        std::fprintf(stderr, "cronella --rearm: run-time error %d\n", f.number);
        return 1;
      });
}

}  // namespace cronella
