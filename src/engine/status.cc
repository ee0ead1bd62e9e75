/*
 * Shows progress in two independent ways: step texts inside a window, and a bar written straight
 * to fixed screen cells. Steps go through the window calls, so the window must be open and
 * current; the bar needs no window. Both end by flushing the screen to the console.
 */
#include "engine/status.h"

#include "support/text.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr char kLeftMark = static_cast<char>(175);   // »
constexpr char kRightMark = static_cast<char>(174);  // «
constexpr int kStepRow = 4;

std::string Chars(unsigned char c, size_t count) { return std::string(count, static_cast<char>(c)); }

}  // namespace

void OpenStatusWindow(Context& ctx) {
  OpenWindow(ctx, kStatusWindow,
             WindowSpec::At(10, 20, 15, 60).Text(12, 7).Highlight(4).Modeless().Frame(2).Titled(
                 "Status"));
}

void CloseStatusWindow(Context& ctx) { CloseWindow(ctx, kStatusWindow); }

int StatusStepColumn(const std::string& text) {
  // The match is case-sensitive and the first hit wins, so a text with both "RETRY" and "All"
  // starts at column 9.
  if (text.find("Checking") != std::string::npos || text.find("RETRY") != std::string::npos)
    return 9;
  if (text.find("All") != std::string::npos) return 17;
  return 12;
}

void StatusStep(Context& ctx, const std::string& text) {
  // Another window on top (the deactivation warning) must not receive the step.
  if (CurrentWindow(ctx) != kStatusWindow) return;
  WindowLocate(ctx, kStepRow, 2);
  WindowColor(ctx, 30, 4);
  // These 39 cells cover columns 2 to 40, which wipes the previous step's text before the new one
  // is printed.
  WindowPrint(ctx, kLeftMark + std::string(37, ' ') + kRightMark);
  WindowLocate(ctx, kStepRow, StatusStepColumn(text));
  WindowColor(ctx, 15, 4);
  WindowPrint(ctx, text);
  ctx.console.Flush(ctx.video);
}

int ProgressCells(int i, int n) {
  if (n <= 0) return 0;
  const double p = RoundEven(static_cast<double>(i) / n * 100);
  return static_cast<int>(RoundEven(p * 49 / 100));
}

void DrawProgressBar(Context& ctx, int i, int n) {
  Video& v = ctx.video;
  const uint8_t frame = Attr(4, 7);
  const std::string h = Chars(205, 1);
  const std::string top = Chars(213, 1) + h + " 0% " + Chars(205, 19) + " 50% " + Chars(205, 18) +
                          " 100% " + h + Chars(184, 1);
  const std::string middle = Chars(179, 1) + std::string(54, ' ') + Chars(179, 1);
  const std::string bottom = Chars(212, 1) + Chars(205, 54) + Chars(190, 1);
  v.PutText(19, 14, top, frame);
  v.PutText(20, 14, middle, frame);
  v.PutText(21, 14, bottom, frame);
  v.PutText(20, 17, Chars(177, 49), Attr(7, 1));
  // Blocks go over the full shade run, so the order matters: for 1 of 3, 16 blocks leave 33 shaded
  // cells.
  v.PutText(20, 17, Chars(219, ProgressCells(i, n)), Attr(4, 0));
  ctx.console.Flush(v);
}

}  // namespace cronella
