// The event list editor: a node's events fifteen to a page, with Next, Edit, Del, Add, Quit and
// Help. After a saved change the node's Cronella.dat is rewritten and every node is reset.
#include "console/eventlist.h"

#include <optional>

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
// refuses to change such a file rather than drop those lines. A count line above the events
// is the same fault seen from the top (an event whose lines were cut away, the engine fails on
// it): a rewrite with the events listed would make it look mended, and the lost event would
// never be looked for.
bool Writable(Context& ctx, const Schedule& s, const std::string& path) {
  if (!s.Partial() && !s.CountAbove()) return true;
  const std::string fault =
      s.Partial() ? "The last event in|" + path + "|is not complete (an event is seven lines).||"
                  : "The count line of|" + path + "|says" + Signed(s.count_line) +
                        " events, the file holds" + Signed(static_cast<long long>(s.entries.size())) +
                        ".||";
  Click(ctx);
  AlertBox(ctx,
           fault + "Nothing was changed.  Fix the file with your|text editor; Verify shows what is wrong.",
           7, 10, 17, 70, "Ok");
  return false;
}

// Nothing to pick from: the list box would offer no names.
bool HasEvents(Context& ctx, const Schedule& s, int record) {
  if (!s.entries.empty()) return true;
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

// What becomes of the sysop's change after another program's.
enum class Clash { kDelete, kInPlace, kAsNew };

// Another console (or an editor) wrote the file since this one read it: what the sysop did is
// not saved yet, and nothing of the other change is undone. `n` is where a typed event goes.
void ChangedNotice(Context& ctx, int record, Clash clash, int n) {
  Click(ctx);
  const std::string head = "Cronella.dat of Node " + Number(record) +
                           " was changed by another|program while you were editing it.||";
  switch (clash) {
    case Clash::kInPlace:
      AlertBox(ctx,
               head + "Your event is NOT saved yet.  Select Ok to go back|"
                      "to it as you typed it: Save puts it into the|"
                      "events as they are now, Cancel leaves them so.",
               6, 10, 17, 70, "Ok");
      break;
    case Clash::kAsNew:
      AlertBox(ctx,
               head + "Your event is NOT saved yet, and the event you|"
                      "edited was changed there too.  Select Ok to go|"
                      "back to yours as you typed it: Save adds it as|"
                      "a new Event " + Number(n) + ", Cancel leaves the events so.",
               6, 10, 17, 70, "Ok");
      break;
    case Clash::kDelete:
      AlertBox(ctx,
               head + "The event was NOT deleted.  Select Ok to see|the events as they are now.",
               7, 10, 16, 70, "Ok");
      break;
  }
}

// The same event in another rewrite of the file (the reset writes flags and batch file upper
// case, the event list the batch file trimmed).
bool SameEvent(const EventEntry& a, const EventEntry& b) {
  return a.event_time == b.event_time && a.run_days == b.run_days &&
         a.suspend_minutes == b.suspend_minutes && Upper(a.slide_flag) == Upper(b.slide_flag) &&
         Upper(a.no_upload_flag) == Upper(b.no_upload_flag) &&
         a.no_upload_minutes == b.no_upload_minutes &&
         Upper(Trim(a.batch_file)) == Upper(Trim(b.batch_file));
}

bool SameEventsInAnyOrder(const std::vector<EventEntry>& a, const std::vector<EventEntry>& b) {
  if (a.size() != b.size()) return false;
  std::vector<bool> used(b.size(), false);
  for (const EventEntry& e : a) {
    size_t i = 0;
    while (i < b.size() && (used[i] || !SameEvent(e, b[i]))) ++i;
    if (i == b.size()) return false;
    used[i] = true;
  }
  return true;
}

// Where the event being edited now stands in the list (1-based), or past its end when it is
// gone (it is then added).
int PlaceOf(const Schedule& s, const std::optional<EventEntry>& original) {
  if (original)
    for (size_t i = 0; i < s.entries.size(); ++i)
      if (SameEvent(s.entries[i], *original)) return static_cast<int>(i) + 1;
  return static_cast<int>(s.entries.size()) + 1;
}

// The pages of the list; returns the button chosen (Next on the last page, Escape and the close
// box come back as Quit).
int Listing(Context& ctx, const Schedule& s, int record) {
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
    for (int row = 1; row <= kPageLines && next < s.entries.size(); ++row, ++next) {
      WindowLocate(ctx, row, 3);
      const std::string line = EventListLine(static_cast<int>(next) + 1, s.entries[next]);
      WindowPrint(ctx, line);
      shown.Add(row, line, 15, 1);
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
    if (next >= s.entries.size()) return kQuit;
    StatusMessage(ctx, "");
    WindowScroll(ctx, kPageLines);
  }
}

}  // namespace

std::string EventListLine(int number, const EventEntry& e) {
  const std::string gap(4, ' ');
  return Fixed(Number(number), 3) + gap + Fixed(e.event_time, 5) + gap + Fixed(e.slide_flag, 1) +
         gap + Fixed(e.suspend_minutes, 2) + gap + Fixed(e.no_upload_flag, 1) + gap +
         Fixed(e.no_upload_minutes, 2) + gap + Fixed(e.run_days, 7) + "  " +
         Fixed(e.batch_file, 25);
}

SaveOutcome SaveEventList(Context& ctx, const std::string& path, Schedule& s,
                          const std::vector<EventEntry>& events) {
  std::vector<EventEntry> out = events;
  for (EventEntry& e : out) e.batch_file = Trim(e.batch_file);
  bool written = false;
  // The look at the file and the rewrite are one step for every other writer of it.
  const bool done = GuardedSave(ctx, kFileSchedule, [&] {
    ctx.files.CheckAndWrite(path, [&] {
      const std::string now = ctx.files.IsFile(path) ? ctx.files.ReadAll(path) : std::string();
      if (now != s.text) {
        Schedule current;
        if (!now.empty()) current = ParseSchedule(now);
        current.text = now;
        // A reset's write-back sorts the file and writes its flags upper case: the same events
        // in another order are no change of anyone's, and the save goes on over them.
        const bool reordered = !current.Partial() && !current.CountAbove() &&
                               SameEventsInAnyOrder(current.entries, s.entries);
        s = current;
        if (!reordered) return;
      }
      WriteSchedule(ctx, path, out);
      written = true;
    });
  });
  return !done ? SaveOutcome::kRefused : written ? SaveOutcome::kSaved : SaveOutcome::kChanged;
}

namespace {

// The node list; the record of the node chosen, or 0 when the editor is to end.
int SelectRecord(Context& ctx) {
  const int records = NodeCount(ctx);
  if (records < 1) {
    NoNodeNotice(ctx);
    return 0;
  }
  RedrawMainScreen(ctx);
  const int listed = ReadNode(ctx, 1).node_count;
  std::vector<std::string> names;
  for (int n = 1; n <= listed; ++n) names.push_back("Node " + Number(n));
  StatusMessage(ctx, std::string("Select Node to Configure    [TAB], [") + kUp + "], [" + kDown +
                  "], [Enter] or [ESC]");
  Click(ctx);
  const int chosen = ListBox(ctx, names, 14, "Select Node");
  if (chosen < 1 || chosen > listed) {
    LeaveToMenu(ctx);
    return 0;
  }
  int record = 0;
  for (int r = 1; r <= records; ++r)
    if (ReadNode(ctx, r).node_number == chosen) record = r;
  if (record == 0) {
    Click(ctx);
    NodeNotFoundNotice(ctx);
    LeaveToMenu(ctx);
  }
  return record;
}

}  // namespace

void ConfigureNodeEvents(Context& ctx) {
  Routine routine(ctx, kProcEventList, kAreaMain);
  int again = 0;  // a node whose list comes back after a notice, without the node list first
  for (;;) {
    LeaveToMenu(ctx);
    int record = again;
    again = 0;
    if (record == 0) record = SelectRecord(ctx);
    else RedrawMainScreen(ctx);
    if (record == 0) return;
    const std::string node_path = ReadNode(ctx, record).Path();
    const std::string path = SchedulePath(node_path);
    Schedule s = ReadSchedule(ctx, path);
    for (size_t n = 1; n <= s.entries.size(); ++n)
      StatusMessage(ctx, "Reading Event" + Signed(static_cast<long long>(n)) + " of " + Signed(s.count_line));

    const int action = Listing(ctx, s, record);
    if (action == kQuit) {
      Click(ctx);
      if (AlertBox(ctx, "Quit to the Menu?", 10, 25, 12, 55, "Quit", "Continue") == 1)
        return LeaveToMenu(ctx);
      continue;
    }
    if (!Writable(ctx, s, path)) return LeaveToMenu(ctx);
    std::vector<EventEntry> events = s.entries;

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
      switch (SaveEventList(ctx, path, s, events)) {
        case SaveOutcome::kSaved:
          if (!events.empty()) ResetEveryNode(ctx);
          return LeaveToMenu(ctx);
        case SaveOutcome::kChanged:
          ChangedNotice(ctx, record, Clash::kDelete, n);
          break;
        case SaveOutcome::kRefused:
          NotSavedNotice(ctx, "Cronella.dat of Node " + Number(record),
                         "The event was NOT deleted.  Select Ok to see|the events as they are.");
          break;
      }
      again = record;
      continue;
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
    std::optional<EventEntry> original;
    if (action == kEdit) original = event;
    LeaveToMenu(ctx);
    // The dialog again with what was typed after a save that found the file changed.
    for (;;) {
      if (!EditEvent(ctx, n, record, event)) return LeaveToMenu(ctx);
      events = s.entries;
      if (static_cast<size_t>(n) <= events.size())
        events[n - 1] = event;
      else
        events.push_back(event);
      const SaveOutcome saved = SaveEventList(ctx, path, s, events);
      if (saved == SaveOutcome::kSaved) break;
      if (saved == SaveOutcome::kRefused) {
        NotSavedNotice(ctx, "Cronella.dat of Node " + Number(record), BackAsTyped("Your event"));
        continue;
      }
      const bool edited = original.has_value();
      n = PlaceOf(s, original);
      if (static_cast<size_t>(n) > s.entries.size()) original.reset();
      ChangedNotice(ctx, record, edited && !original ? Clash::kAsNew : Clash::kInPlace, n);
      if (!Writable(ctx, s, path)) return LeaveToMenu(ctx);
    }
    ResetEveryNode(ctx);
  }
}

}  // namespace cronella
