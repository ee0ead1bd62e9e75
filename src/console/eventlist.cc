// The event list editor: a node's events fifteen to a page, with Next, Edit, Del, Add, Quit and
// Help. After a saved change the node's Cronella.dat is rewritten and every node is reset.
#include "console/eventlist.h"

#include "console/editevent.h"
#include "console/editors.h"
#include "console/mainmenu.h"
#include "console/report.h"
#include "console/viewer.h"
#include "data/nodecfg.h"
#include "engine/reset.h"
#include "platform/procedures.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/mouse.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kPageLines = 15;
constexpr char kUp = 24, kDown = 25;

enum ListButton : int { kNext = 1, kEdit = 2, kDel = 3, kAdd = 4, kQuit = 5, kHelp = 6 };
constexpr int kButtons = 6;

std::string Number(long long n) { return std::to_string(n); }

void LeaveToMenu(Context& ctx) {
  CloseWindow(ctx, kListingList);
  CloseWindow(ctx, kListingHeader);
  StatusMessage(ctx, "");
}

void NodeNotFoundNotice(Context& ctx) {
  const char* const lines[] = {"Node number not found in Cronella.cfg. Nodes MUST",
                               "be set up with the Configure Cronella menu option",
                               "BEFORE you can Configure a Node DAT file."};
  MessageNotice(ctx, WindowSpec::At(10, 10, 16, 70), lines, 6);
}

// An entry that ends inside the file's last lines cannot be written back whole: the editor
// refuses to change such a file rather than drop those lines.
bool Writable(Context& ctx, const LoadedSchedule& s, const std::string& path) {
  if (!s.partial) return true;
  Click(ctx);
  AlertBox(ctx,
           "The last event in|" + path + "|is not complete (an event is seven lines).||"
           "Nothing was changed.  Fix the file with your|text editor; Verify shows what is wrong.",
           7, 10, 17, 70, "Ok");
  return false;
}

// Nothing to pick from: the list box would offer no names.
bool HasEvents(Context& ctx, const LoadedSchedule& s, int record) {
  if (!s.events.empty()) return true;
  Click(ctx);
  AlertBox(ctx, "Node " + Number(record) + " has no events.|Select Add to make one.", 9, 20, 13,
           60, "Ok");
  return false;
}

std::vector<std::string> EventNames(const std::string& prefix, size_t count) {
  std::vector<std::string> names;
  for (size_t n = 1; n <= count; ++n) names.push_back(prefix + Number(static_cast<long long>(n)));
  return names;
}

void ResetEveryNode(Context& ctx) {
  ResetAllNodes(ctx, true);
  MouseReset(ctx);
  MouseShow(ctx);
}

// The pages of the list; returns the button chosen (Next on the last page, Escape and the close
// box come back as Quit).
int Listing(Context& ctx, const LoadedSchedule& s, int record) {
  OpenListingWindows(ctx, " Event   Time   Slide Susp NoUp  NoUp   RunDays  Run",
                     "   #            Event Time Y/N   Time   MTWTFSS  Event Batch File", 78,
                     " Event Information For Node " + Number(record) + " ", 3);
  const struct {
    int id, col;
    const char* caption;
  } kButtonsAt[] = {{kNext, 2, "Next"}, {kEdit, 16, "Edit"}, {kDel, 31, "Del"},
                    {kAdd, 42, "Add"},  {kQuit, 55, "Quit"}, {kHelp, 70, "Help"}};
  for (const auto& b : kButtonsAt)
    CreateButton(ctx, b.id, kButtonNormal, b.caption, kPageLines + 1, b.col, kPushButton);

  size_t next = 0;
  ShownLines shown(kPageLines, 3);  // the wheel scrolls back over earlier pages
  for (;;) {
    WindowColor(ctx, 15, 1);
    for (int row = 1; row <= kPageLines && next < s.events.size(); ++row, ++next) {
      WindowLocate(ctx, row, 3);
      WindowPrint(ctx, EventListLine(static_cast<int>(next) + 1, s.events[next]));
      shown.Add(row, EventListLine(static_cast<int>(next) + 1, s.events[next]), 15, 1);
    }
    StatusMessage(ctx, std::string("[TAB], [") + kUp + "], [" + kDown + "], [Enter] or [ESC]");
    int focus = kNext;
    int chosen = 0;
    while (chosen == 0 || chosen == kHelp) {
      if (chosen == kHelp) View(ctx, "QConfig.Hlp");
      chosen = 0;
      switch (DialogStep(ctx, focus, 0, "the event list")) {
        case kEventTab:
        case kEventDown:
          focus = focus % kButtons + 1;
          break;
        case kEventShiftTab:
        case kEventUp:
          focus = (focus + kButtons - 2) % kButtons + 1;
          break;
        case kEventEnter:
        case kEventSpace:
          chosen = focus;
          break;
        case kEventButton:
          chosen = DialogQuery(ctx, 1);
          break;
        case kEventEscape:
        case kEventCloseBox:
          chosen = kQuit;
          break;
        case kEventWheel:
          shown.Wheel(ctx, DialogQuery(ctx, 4));
          break;
        default:
          break;
      }
    }
    if (chosen != kNext) return chosen;
    if (next >= s.events.size()) return kQuit;
    StatusMessage(ctx, "");
    WindowScroll(ctx, kPageLines);
  }
}

}  // namespace

LoadedSchedule LoadEventList(Context& ctx, const std::string& path) {
  LoadedSchedule s;
  s.text = Guarded(ctx, kFileSchedule, [&] { return ctx.files.ReadAll(path); });
  std::vector<std::string> lines = SplitLines(s.text);
  // Blank lines after the last entry (a text editor's trailing newline) carry nothing.
  while (lines.size() > 1 && Trim(lines.back()).empty()) lines.pop_back();
  s.count_line = lines.empty() ? 0 : Guarded(ctx, kFileSchedule, [&] {
    return static_cast<int>(ToInt16(NumericValue(lines[0])));
  });
  size_t at = 1;
  for (; at + 7 <= lines.size(); at += 7)
    s.events.push_back({lines[at], lines[at + 1], lines[at + 2], lines[at + 3], lines[at + 4],
                        lines[at + 5], lines[at + 6]});
  s.partial = at < lines.size();
  return s;
}

std::string EventListLine(int number, const EventEntry& e) {
  const std::string gap(4, ' ');
  return Fixed(Number(number), 3) + gap + Fixed(e.event_time, 5) + gap + Fixed(e.slide_flag, 1) +
         gap + Fixed(e.suspend_minutes, 2) + gap + Fixed(e.no_upload_flag, 1) + gap +
         Fixed(e.no_upload_minutes, 2) + gap + Fixed(e.run_days, 7) + "  " +
         Fixed(e.batch_file, 25);
}

bool SaveEventList(Context& ctx, const std::string& path, const std::string& loaded,
                   const std::vector<EventEntry>& events, int node) {
  const std::string now = Guarded(ctx, kFileSchedule, [&] {
    return ctx.files.IsFile(path) ? ctx.files.ReadAll(path) : std::string();
  });
  if (now != loaded) {
    // Another console (or an editor) wrote the file since this one read it: writing now would
    // drop its events without anyone seeing it.
    Click(ctx);
    AlertBox(ctx,
             "Cronella.dat of Node " + Number(node) + " was changed by another|"
             "program while you were editing it.||Your change was NOT saved, so nothing is lost.|"
             "Select Ok to see the events as they are now.",
             7, 10, 16, 70, "Ok");
    return false;
  }
  std::vector<EventEntry> out = events;
  for (EventEntry& e : out) e.batch_file = Trim(e.batch_file);
  WriteSchedule(ctx, path, out);
  return true;
}

void ConfigureNodeEvents(Context& ctx) {
  Routine routine(ctx, kProcEventList, kAreaMain);
  for (;;) {  // node selection
    LeaveToMenu(ctx);
    const int records = NodeCount(ctx);
    if (records < 1) {
      NoNodeNotice(ctx);
      return;
    }
    RedrawMainScreen(ctx);
    const int listed = ReadNode(ctx, 1).node_count;
    std::vector<std::string> names;
    for (int n = 1; n <= listed; ++n) names.push_back("Node " + Number(n));
    StatusMessage(ctx, std::string("Select Node to Configure    [TAB], [") + kUp + "], [" + kDown +
                    "], [Enter] or [ESC]");
    Click(ctx);
    const int chosen = ListBox(ctx, names, 14, "Select Node");
    if (chosen < 1 || chosen > listed) return LeaveToMenu(ctx);
    int record = 0;
    for (int r = 1; r <= records; ++r)
      if (ReadNode(ctx, r).node_number == chosen) record = r;
    if (record == 0) {
      Click(ctx);
      NodeNotFoundNotice(ctx);
      return LeaveToMenu(ctx);
    }
    const std::string node_path = ReadNode(ctx, record).Path();
    const std::string path = SchedulePath(node_path);
    LoadedSchedule s = LoadEventList(ctx, path);
    for (size_t n = 1; n <= s.events.size(); ++n)
      StatusMessage(ctx, "Reading Event" + Signed(static_cast<long long>(n)) + " of " + Signed(s.count_line));

    const int action = Listing(ctx, s, record);
    if (action == kQuit) {
      Click(ctx);
      if (AlertBox(ctx, "Quit to the Menu?", 10, 25, 12, 55, "Quit", "Continue") == 1)
        return LeaveToMenu(ctx);
      continue;
    }
    if (!Writable(ctx, s, path)) return LeaveToMenu(ctx);
    std::vector<EventEntry> events = s.events;

    if (action == kDel) {
      if (!HasEvents(ctx, s, record)) return LeaveToMenu(ctx);
      StatusMessage(ctx, std::string("Select Event to DELETE (TAB ") + kUp + " " + kDown + " Enter)");
      Click(ctx);
      const int n = ListBox(ctx, EventNames("   Event ", events.size()), 14, " Delete Event ");
      StatusMessage(ctx, "");
      if (n < 1) return LeaveToMenu(ctx);
      Click(ctx);
      if (!AskYesNo(ctx, "Delete Event" + Signed(n) + " ?") || !AskYesNo(ctx, "Are you Sure?"))
        return LeaveToMenu(ctx);
      events.erase(events.begin() + (n - 1));
      if (!SaveEventList(ctx, path, s.text, events, record)) continue;
      if (!events.empty()) ResetEveryNode(ctx);
      return LeaveToMenu(ctx);
    }

    int n = 0;
    EventEntry event;
    if (action == kEdit) {
      if (!HasEvents(ctx, s, record)) return LeaveToMenu(ctx);
      StatusMessage(ctx, std::string("Select Event to Edit (TAB ") + kUp + " " + kDown + " Enter)");
      Click(ctx);
      n = ListBox(ctx, EventNames("Event ", events.size()), 14, "Node " + Number(record) + " Events");
      StatusMessage(ctx, "");
      if (n < 1) return LeaveToMenu(ctx);
      event = events[n - 1];
    } else {  // Add
      n = static_cast<int>(events.size()) + 1;
      Click(ctx);
      if (!AskYesNo(ctx, "Add an Event?")) return LeaveToMenu(ctx);
      event = {"00:01", "XXXXXXX", "00", "Y", "Y", "00",
               RTrim(node_path) + "\\Event" + Number(n) + ".BAT"};
      events.push_back(event);
    }
    LeaveToMenu(ctx);
    if (!EditEvent(ctx, n, record, event)) return LeaveToMenu(ctx);
    events[n - 1] = event;
    if (SaveEventList(ctx, path, s.text, events, record)) ResetEveryNode(ctx);
  }
}

}  // namespace cronella
