#include "console/nodestatus.h"

#include "console/mainmenu.h"
#include "console/report.h"
#include "data/boardfile.h"
#include "data/nodecfg.h"
#include "engine/arm15.h"
#include "platform/procedures.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kPageRows = 15;
constexpr int kButtonRow = 16;  // the list window's bottom frame line
constexpr int kBoardLinesRead = 115;
constexpr size_t kBatchShown = 23;

// A record field at its column width, as stored (a leading blank of RunDays is Monday); the
// zero bytes of a field never written show blank.
std::string Column(std::string text, size_t width) {
  for (char& c : text)
    if (c == '\0') c = ' ';
  return Fixed(text, width);
}

// What a 15.x node's batch text begins with: the line has no room for a column of its own.
constexpr char kPcb15Tag[] = "15.x ";

// The node's line of the list: number, PCBoard's event switch (line 112) and the next event
// of its record. The batch text is the record's batch file while the event is on, "None"
// while it is off, and only its last 23 characters when longer (`tag` included).
std::string StatusText(int node, const std::string& line112, const NodeRecord& r,
                       const std::string& tag) {
  std::string active, batch;
  if (line112 == "-1") {
    active = "Y";
    batch = Column(r.batch_file, r.batch_file.size());  // trimmed below
  } else if (line112 == "0") {
    active = "N";
    batch = "None";
  }  // any other value shows neither (never the node before's)
  batch = Trim(batch);
  const size_t room = kBatchShown - tag.size();
  if (batch.size() > room) batch = batch.substr(batch.size() - room);
  batch = tag + batch;
  const std::string gap(4, ' ');
  return Column(std::to_string(node), 3) + gap + Column(active, 1) + gap +
         Column(r.event_time, 5) + gap + Column(r.slide_flag, 1) + gap +
         Column(r.suspend_minutes, 2) + gap + Column(r.no_upload_flag, 1) + gap +
         Column(r.no_upload_minutes, 2) + gap + Column(r.run_days, 7) + "  " + Column(batch, 25);
}

}  // namespace

void ShowNodeStatus(Context& ctx) {
  Routine routine(ctx, kProcNodeStatus, kAreaOptions);
  const int count = NodeCount(ctx);
  if (count < 1) {
    NoNodeNotice(ctx);
    return;
  }
  ReadNode(ctx, 1);
  RedrawMainScreen(ctx);

  OpenListingWindows(ctx, " Node Active  Time  Slide Susp  NoUp NoUp   RunDays  Run",
                     "  #    Y/N          Event Time  Y/N  Time   MTWTFSS  Event Batch File", 77,
                     " Current Event Status ", 29);
  CreateButton(ctx, 1, kButtonFocused, "Ok", kButtonRow, 20, kPushButton);
  CreateButton(ctx, 2, kButtonNormal, "Quit", kButtonRow, 48, kPushButton);

  int row = 0;
  for (int i = 1; i <= count; ++i) {
    const NodeRecord record = ReadNode(ctx, i);
    ReportStatus(ctx, "Reading Node " + Signed(i) + " of " + Signed(count));
    const BoardLines lines = ReadBoardLines(ctx, BoardPath(record.Path()), kBoardLinesRead);
    std::string active = Trim(lines[kLineEventActive]);
    // A 15.x node's event is on while line 112 (all of its events) and our record are.
    const std::optional<Pcb15View> pcb15 = ViewIfPcb15(ctx, record.Path(), i, 0);
    if (pcb15) active = pcb15->master_on && pcb15->our_active ? "-1" : "0";

    ++row;
    WindowLocate(ctx, row, 2);
    WindowColor(ctx, 15, 1);
    WindowPrint(ctx, StatusText(i, active, record, pcb15 ? kPcb15Tag : ""));

    if (row == kPageRows || i == count) {
      if (!PageWait(ctx, 2, "Node Status") || i == count) break;
      WindowScroll(ctx, kPageRows);
      row = 0;
    }
  }

  CloseWindow(ctx, kListingList);
  CloseWindow(ctx, kListingHeader);
  ReportStatus(ctx, "");
}

}  // namespace cronella
