/*
 * Stamps the start or end of an event in a node's caller log, then ends the run with exit code 0.
 * Both public stamp calls go through one routine, which checks the node number, shows the message
 * window and appends two lines. The node's record is read first because its path leads to
 * PCBoard.dat, and the caller log's name comes from that file.
 */
#include "batch/stamps.h"

#include <vector>

#include "platform/procedures.h"
#include "data/actlog.h"
#include "data/boardfile.h"
#include "data/callerlog.h"
#include "data/nodecfg.h"
#include "support/text.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

void MessageWindow(Context& ctx, const MessageLines& lines) {
  Routine routine(ctx, kProcMessageWindow, kAreaStamps);
  OpenWindow(ctx, 3, WindowSpec::At(14, 12, 19, 68).Titled(lines[0]));
  WindowColor(ctx, 4, 7);
  WindowLocate(ctx, 1, 20);
  WindowPrint(ctx, lines[1]);
  // Rows and columns count from the window's interior, so row 7 of the six-row window at 14-19 is
  // screen row 20, and column 17 is screen column 28.
  WindowLocate(ctx, 7, 17);  // the bottom frame line
  WindowPrint(ctx, lines[4]);
  WindowSeparator(ctx, 2);
  WindowColor(ctx, 0, 7);
  WindowLocate(ctx, 4, 4);
  WindowPrint(ctx, lines[2]);
  WindowLocate(ctx, 4, 42);
  WindowPrint(ctx, lines[3]);
  ctx.console.Flush(ctx.video);
}

std::string StampDateLine(Context& ctx) { return LogStamp(ctx) + "Cronella"; }

std::string StampStartLine(Context& ctx) {
  return "     Event Started At " + ctx.clock.TimeText().substr(0, 8);
}

std::string StampEndLine(Context& ctx) {
  return "     Event Ended At " + ctx.clock.TimeText().substr(0, 8);
}

namespace {

[[noreturn]] void Stamp(Context& ctx, int node, bool start) {
  Routine routine(ctx, start ? kProcStampEventStart : kProcStampEventEnd, kAreaStamps);
  const int count = NodeCount(ctx);
  if (count < 1) {
    NoNodeNotice(ctx);
    throw ProgramEnd{0};
  }
  if (node < 1 || node > count) {
    CommandSyntaxWindow(ctx);
    throw ProgramEnd{0};
  }
  ReadNode(ctx, node);
  const std::string n = std::to_string(node);
  MessageWindow(ctx, {" Message ", "Stamping Caller Log ",
                      start ? std::string(15, ' ') + "Event Started On Node " + n
                            : std::string(16, ' ') + "Event Ended On Node " + n,
                      "", ""});

  BoardLines lines = ReadBoardLines(ctx, BoardPath(ctx.node_path), 98);
  const std::string log = CallerLogName(lines);
  // The lines are handed over as a function, so the clock is read when AppendCallerLog asks for
  // them, not while the window is being drawn.
  AppendCallerLog(
      ctx, log,
      [&]() -> std::vector<std::string> {
        if (start) return {StampDateLine(ctx), StampStartLine(ctx)};
        return {StampEndLine(ctx), Repeat('*', 62)};
      },
      true);

  ctx.video.Color(7, 0);
  ctx.video.Locate(23, 1);
  throw ProgramEnd{0};
}

}  // namespace

void StampEventStart(Context& ctx, int node) { Stamp(ctx, node, true); }
void StampEventEnd(Context& ctx, int node) { Stamp(ctx, node, false); }

}  // namespace cronella
