#include "console/verify.h"

#include <cctype>
#include <string>
#include <vector>

#include "console/mainmenu.h"
#include "console/report.h"
#include "data/boardfile.h"
#include "data/nodecfg.h"
#include "data/schedcheck.h"
#include "data/schedule.h"
#include "platform/procedures.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kWindow = 6;
constexpr int kPageRows = 16;
constexpr int kReportColumn = 2;
constexpr int kButtonRow = 18;  // the bottom frame line

// Report colours, foreground on the window's grey.
constexpr int kPlain = 0;
constexpr int kOk = 1;
constexpr int kBad = 4;
constexpr int kRule = 5;

// The report in window 6: sixteen rows a page, a wait before a seventeenth.
class Report {
 public:
  explicit Report(Context& ctx) : ctx_(ctx) {}

  // False once the sysop has quit.
  bool Line(const std::string& text, int fg = kPlain) {
    if (row_ == kPageRows) {
      if (!Wait()) return false;
      WindowColor(ctx_, kPlain, 7);
      WindowScroll(ctx_, kPageRows + 1);
      row_ = 0;
    }
    ++row_;
    WindowLocate(ctx_, row_, kReportColumn);
    WindowColor(ctx_, fg, 7);
    WindowPrint(ctx_, text);
    shown_.Add(row_, text, fg, 7);
    return true;
  }

  // The wait at the end of a page; the wheel scrolls back over what was reported.
  bool Wait() { return PageWait(ctx_, 1, "Verify", &shown_); }

 private:
  Context& ctx_;
  int row_ = 0;
  ShownLines shown_{kPageRows, kReportColumn};
};

// The schedule as the event list and the reset read it. A file that ends before its count line
// or in the middle of an event is read past its end (failure 62, for the common handler).
Schedule ReadForCheck(Context& ctx, const std::string& path) {
  return Guarded(ctx, kFileSchedule, [&] {
    Schedule s = ParseSchedule(ctx.files.ReadAll(path));
    if (s.Partial()) throw Failure{kInputPastEnd};
    return s;
  });
}

// Reports one event; false once the sysop has quit.
bool CheckEvent(Context& ctx, Report& report, const EventLines& e, int k) {
  const EventFlaws bad = FlawsOf(e);
  const bool found = FileExists(ctx, e.batch) != 0;
  bool any = !found;
  for (bool b : bad) any = any || b;

  const std::string number = "    Event Number" + Signed(k);
  if (!any) {
    if (!report.Line(number + " Ok!", kOk)) return false;
  } else {
    if (!report.Line(number + " Has Errors!", kBad)) return false;
    for (int f = 0; f < kEventFlaws; ++f)
      if (bad[f] && !report.Line(std::string("       ") + kEventFlawTexts[f], kBad)) return false;
  }
  if (found) return report.Line("       Event batch file " + e.batch + " exists.");
  return report.Line("       Error - Event batch file " + e.batch + " not found!", kBad);
}

// Reports one node; false once the sysop has quit.
bool CheckNode(Context& ctx, Report& report, int i) {
  if (!report.Line(std::string(69, '*'), kRule)) return false;
  CreateButton(ctx, 1, kButtonFocused, "Next", kButtonRow, 20, kPushButton);
  CreateButton(ctx, 2, kButtonNormal, "Quit", kButtonRow, 48, kPushButton);

  const NodeRecord record = ReadNode(ctx, i);
  const std::string path = SchedulePath(record.Path());
  if (!FileExists(ctx, path)) return report.Line("    " + path + " Does NOT Exist!", kBad);
  if (!report.Line(" Node" + Signed(i) + " - " + path + " Exists.")) return false;

  const Schedule schedule = ReadForCheck(ctx, path);
  int k = 0;
  for (const EventEntry& entry : schedule.entries) {
    ++k;
    ReportStatus(ctx, "Analyzing Event" + Signed(k) + " of Node " + Signed(i));
    if (!CheckEvent(ctx, report, CutEvent(entry), k)) return false;
  }
  if (schedule.CountAgrees()) return report.Line("  Number of Lines in file is OK!");
  if (!report.Line("  Number of Lines in file NOT Correct!", kBad)) return false;
  // Named, so that the sysop knows which line to mend: the events listed are all run.
  return report.Line("  Its count line says" + Signed(schedule.count_line) + ", it holds" +
                         Signed(k) + (k == 1 ? " event." : " events."),
                     kBad);
}

}  // namespace

void VerifyEventFiles(Context& ctx) {
  Routine routine(ctx, kProcVerify, kAreaEditors);
  if (NodeCount(ctx) < 1) {
    NoNodeNotice(ctx);
    return;
  }
  RedrawMainScreen(ctx);
  OpenWindow(ctx, kWindow,
             WindowSpec::At(6, 5, 22, 75).Text(6, 7).Colors(1, 7).Highlight(1).WithCloseBox()
                 .Modeless().Frame(2));
  WindowLocate(ctx, 0, 3);
  WindowColor(ctx, 1, 7);
  WindowPrint(ctx, " Verify Cronella.dat Files ");

  Report report(ctx);
  bool go_on = true;
  for (int i = 1, count = NodeCount(ctx); go_on && i <= count; ++i) go_on = CheckNode(ctx, report, i);
  if (go_on) report.Wait();

  CloseWindow(ctx, kWindow);
  ReportStatus(ctx, "");
}

}  // namespace cronella
