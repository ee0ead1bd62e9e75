// The monthly event editor: the one event that runs once a month, on a given day and node,
// kept in the home directory's Cronella.mth.
#include "console/editevent.h"
#include "console/editors.h"
#include "console/mainmenu.h"
#include "console/viewer.h"
#include "data/boardfile.h"
#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/schedule.h"
#include "platform/procedures.h"
#include "support/extfspec.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kHandle = 1;
constexpr int kFields = 6;  // 1 time, 2 day, 3 suspend, 4 no-upload minutes, 5 node, 6 batch
constexpr int kSlide = 1;
constexpr int kNoUpload = 2;
constexpr int kSave = 3;
constexpr int kCancel = 4;
constexpr int kHelp = 5;

struct MonthlyForm {
  std::string loaded;  // the file as read ("" when none), checked again before the save
  MonthlyEvent read;   // its lines as read
  MonthlyEvent lines;
  bool slide = false;
  bool no_upload = false;
};

bool FlagSet(const std::string& f) { return !f.empty() && (f[0] == 'Y' || f[0] == 'y'); }

bool NameAccepted(Context& ctx, const std::string& path) {
  std::string full;
  int code = kSpecInvalid;
  ExpandFileSpec(ctx.files.drives(), path, "", full, code);
  return code == kSpecValid;
}

std::string FileText(Context& ctx) {
  const std::string path = MonthlyPath(ctx);
  return Guarded(ctx, kFileMonthly, [&] {
    return ctx.files.IsFile(path) ? ctx.files.ReadAll(path) : std::string();
  });
}

MonthlyForm Load(Context& ctx) {
  MonthlyForm form;
  if (!NameAccepted(ctx, MonthlyPath(ctx))) {
    form.no_upload = true;
    return form;
  }
  if (!MonthlyExists(ctx)) return form;
  form.loaded = FileText(ctx);
  if (std::optional<MonthlyEvent> m = ReadMonthly(ctx)) {
    form.lines = form.read = *m;
    form.slide = FlagSet(m->slide_flag);
    form.no_upload = FlagSet(m->no_upload_flag);
  }
  return form;
}

void Build(Context& ctx, const MonthlyForm& f) {
  RedrawMainScreen(ctx);
  StatusMessage(ctx, "Editing Monthly Event");
  OpenWindow(ctx, kHandle, WindowSpec::At(4, 4, 21, 76).Text(7, 1).Colors(7, 1).WithCloseBox());
  WindowSeparator(ctx, 17);
  WindowLocate(ctx, 0, 27);
  WindowPrint(ctx, " Edit Monthly Event ");
  DrawLabels(ctx, {{2, 2, "Event Time:", 1, 14, 3, 21},     {2, 48, "Event Day:", 1, 60, 3, 64},
                   {5, 32, "Suspend Time:", 4, 47, 6, 51},  {8, 40, "Time:", 7, 47, 9, 51},
                   {11, 2, "Node to Run:", 10, 15, 12, 20}, {15, 2, "Event Batch File:", 14, 20, 16, 72}});
  const MonthlyEvent& m = f.lines;
  CreateEditField(ctx, 1, Trim(m.event_time), 2, 15, 0, 0, 6, 5);
  CreateEditField(ctx, 2, Trim(m.day), 2, 61, 0, 0, 3, 2);
  CreateEditField(ctx, 3, Trim(m.suspend_minutes), 5, 48, 0, 0, 3, 2);
  CreateEditField(ctx, 4, Trim(m.no_upload_minutes), 8, 48, 0, 0, 3, 2);
  CreateEditField(ctx, 5, Trim(m.node), 11, 16, 0, 0, 3, 2);
  CreateEditField(ctx, 6, Trim(m.batch_file), 15, 21, 0, 0, 51, 50);
  CreateButton(ctx, kSlide, f.slide ? kButtonSet : kButtonClear, "Slide this event", 5, 2,
               kOptionButton);
  CreateButton(ctx, kNoUpload, f.no_upload ? kButtonSet : kButtonClear,
               "No Uploads Prior Event    <->", 8, 2, kOptionButton);
  CreateButton(ctx, kSave, kButtonNormal, "Save", 18, 2, kPushButton);
  CreateButton(ctx, kCancel, kButtonNormal, "Cancel", 18, 35, kPushButton);
  CreateButton(ctx, kHelp, kButtonNormal, "Help", 18, 64, kPushButton);
}

// The screen's values into the lines; returns the error kind.
int Store(Context& ctx, MonthlyForm& f) {
  MonthlyEvent& m = f.lines;
  f.slide = GetButtonState(ctx, kSlide) == kButtonSet;
  f.no_upload = GetButtonState(ctx, kNoUpload) == kButtonSet;
  m.slide_flag = f.slide ? "Y" : "N";
  m.no_upload_flag = f.no_upload ? "Y" : "N";
  m.event_time = Trim(GetEditFieldText(ctx, 1));
  m.day = Trim(GetEditFieldText(ctx, 2));
  m.suspend_minutes = Trim(GetEditFieldText(ctx, 3));
  m.no_upload_minutes = Upper(Trim(GetEditFieldText(ctx, 4)));
  m.node = Trim(GetEditFieldText(ctx, 5));
  m.batch_file = Upper(Trim(GetEditFieldText(ctx, 6)));
  // Chosen, the monthly event runs on every day ("XXXXXXX"): only its other fields are judged.
  return CheckEventValues(ctx, m.event_time, "XXXXXXX", m.suspend_minutes, m.no_upload_minutes,
                          m.batch_file);
}

constexpr int kBuildAgain = 0, kDone = 2;

// A day the calendar can have and a node that is set up: anything else never runs. Refused as
// the other checks refuse: "Ok" builds the dialog again with the values typed, "Cancel" (or
// Escape) leaves unsaved: `outcome` says which.
bool DayAndNodeRight(Context& ctx, const MonthlyEvent& m, int& outcome) {
  const std::string day = Trim(m.day), node = Trim(m.node);
  auto whole = [](const std::string& t) {
    if (t.empty()) return false;
    for (char c : t)
      if (c < '0' || c > '9') return false;
    return true;
  };
  std::string text;
  if (!whole(day) || NumericValue(day) < 1 || NumericValue(day) > 31)
    text = "Error in Event Day||Format = DD|Day of the month from 1 to 31||"
           "Please Fix the Event Day";
  else if (const int nodes = NodeCount(ctx);
           !whole(node) || NumericValue(node) < 1 || NumericValue(node) > nodes)
    text = "Error in Node to Run||" +
           (nodes < 1 ? std::string("No node is set up yet")
                      : "The node must be set up: 1 to " + std::to_string(nodes)) +
           "||Please Fix the Node to Run";
  if (text.empty()) return true;
  Click(ctx);
  outcome = AlertBox(ctx, text, 8, 10, 18, 70, "Ok", "Cancel") == 1 ? kBuildAgain : kDone;
  return false;
}

// Under the check-and-write lock of Cronella.mth: written only when the file is still as it
// was read; otherwise `form.loaded` becomes what it holds now (kChanged).
SaveOutcome Save(Context& ctx, MonthlyForm& form) {
  const std::string path = MonthlyPath(ctx);
  bool written = false;
  const bool done = GuardedSave(ctx, kFileMonthly, [&] {
    ctx.files.CheckAndWrite(path, [&] {
      const std::string now = ctx.files.IsFile(path) ? ctx.files.ReadAll(path) : std::string();
      if (now == form.loaded) {
        WriteMonthly(ctx, form.lines);
        written = true;
        return;
      }
      // What the sysop changed stays as typed; every other line is taken as it now is, so a
      // second save keeps both changes.
      MonthlyEvent theirs;
      if (now.size() >= static_cast<size_t>(kMinScheduleBytes)) theirs = *ReadMonthly(ctx);
      std::string MonthlyEvent::*const fields[] = {
          &MonthlyEvent::node,           &MonthlyEvent::day,          &MonthlyEvent::event_time,
          &MonthlyEvent::suspend_minutes, &MonthlyEvent::slide_flag, &MonthlyEvent::no_upload_flag,
          &MonthlyEvent::no_upload_minutes, &MonthlyEvent::batch_file};
      for (auto f : fields)
        if (Upper(Trim(form.lines.*f)) == Upper(Trim(form.read.*f))) form.lines.*f = theirs.*f;
      form.read = theirs;
      form.loaded = now;
      form.slide = FlagSet(form.lines.slide_flag);
      form.no_upload = FlagSet(form.lines.no_upload_flag);
    });
  });
  return !done ? SaveOutcome::kRefused : written ? SaveOutcome::kSaved : SaveOutcome::kChanged;
}

int Steps(Context& ctx, MonthlyForm& form) {
  int focus = 0;
  for (;;) {
    int acted = 0;
    const int code = CycleStep(ctx, focus, kFields, kHelp, true, "the monthly event editor", acted);
    if (code == kEventEscape || code == kEventCloseBox) acted = kCancel;
    if (acted == kSlide || acted == kNoUpload) {
      ToggleButton(ctx, acted);
    } else if (acted == kCancel) {
      if (AskYesNo(ctx, "Quit the Editor?")) return kDone;
    } else if (acted == kHelp) {
      View(ctx, "Monthly.hlp");
    } else if (acted == kSave) {
      if (!AskYesNo(ctx, "Save Changes?")) {
        focus = 0;
        continue;
      }
      const int kind = Store(ctx, form);
      if (kind == kEventOk) {
        int outcome = kBuildAgain;
        if (!DayAndNodeRight(ctx, form.lines, outcome)) return outcome;
        const SaveOutcome saved = Save(ctx, form);
        if (saved == SaveOutcome::kSaved) return kDone;
        if (saved == SaveOutcome::kRefused) {
          NotSavedNotice(ctx, "Cronella.mth", BackAsTyped("Your change"));
          return kBuildAgain;
        }
        // Saved meanwhile by another console: this save would silently undo it.
        Click(ctx);
        AlertBox(ctx,
                 "Cronella.mth was changed by another program|while you were editing it.||"
                 "Your change is NOT saved yet.  Select Ok to go|"
                 "back to it: what you changed is as you typed it,|"
                 "the rest as the file has it now.",
                 7, 12, 17, 68, "Ok");
        return kBuildAgain;
      }
      // The typed name stays in its field to be mended, after the alert names it.
      return AnswerCheckError(ctx, kind, form.lines.batch_file, kHandle) ? kBuildAgain : kDone;
    }
  }
}

}  // namespace

void MonthlyEventEditor(Context& ctx) {
  Routine routine(ctx, kProcMonthlyEditor, kAreaEditors);
  MonthlyForm form = Load(ctx);
  if (ctx.node_path.empty() && NodeCount(ctx) >= 1) ReadNode(ctx, 1);
  Click(ctx);
  RunDialog(ctx, kHandle, [&] { Build(ctx, form); }, [&] { return Steps(ctx, form); });
}

}  // namespace cronella
