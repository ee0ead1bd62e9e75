/*
 * Runs the dialog that edits one timed event, and supplies checks, alerts and focus handling that
 * other editors can call. EditEvent works on a fixed-width copy; RunDialog alternates Build, which
 * draws that copy, with Steps, which loops on CycleStep until something ends the pass. Until Save,
 * typed text and ticks live only in the on-screen controls; Store then reads them into the copy
 * and has CheckEventValues judge them. After a failed check AnswerCheckError decides whether the
 * copy is drawn again or dropped, so the caller's event changes only when a pass ends as saved.
 */
#include "console/editevent.h"

#include "console/mainmenu.h"
#include "console/shell.h"
#include "console/viewer.h"
#include "data/boardfile.h"
#include "data/schedcheck.h"
#include "platform/procedures.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/mouse.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kHandle = 3;
constexpr int kFields = 4;       // edit fields 1-4
constexpr int kDayBoxes = 7;     // check boxes 1-7
constexpr int kSlideBox = 8;
constexpr int kNoUploadBox = 9;
constexpr int kSave = 10;
constexpr int kCancel = 11;
// Also the number of buttons handed to CycleStep, so the button ids must stay contiguous from 1
// with Help last.
constexpr int kHelp = 12;

const char* const kDayNames[kDayBoxes] = {"Mon", "Tue", "Wed", "Thr", "Fri", "Sat", "Sun"};

// Minutes are two digits: "5" is "05", and none at all is "00" (the engine's reading of it).
void LeadingZeros(std::string& m) {
  // The size test also keeps the unsigned subtraction from wrapping. "7" becomes "07"; longer text
  // such as "123" is left for the checks to judge.
  if (m.size() < 2) m = std::string(2 - m.size(), '0') + m;
}

bool Set(char c) { return c == 'X' || c == 'x'; }
bool FlagSet(const std::string& f) { return !f.empty() && (f[0] == 'Y' || f[0] == 'y'); }

// Draws from the record alone, so a rebuild loses anything typed that Store has not put there. The
// ids given here are the ones Steps and Store use to find the controls again.
void Build(Context& ctx, int event_number, int record_number, const EventEntry& e) {
  StatusMessage(ctx, "Event Number " + std::to_string(event_number) + " of Node " +
                  std::to_string(record_number));
  OpenWindow(ctx, kHandle, WindowSpec::At(4, 4, 21, 76).Text(7, 1).Colors(7, 1).WithCloseBox());
  WindowSeparator(ctx, 17);
  WindowLocate(ctx, 0, 30);
  WindowPrint(ctx, " Edit Event ");
  DrawLabels(ctx, {{2, 2, "Event Time:", 1, 14, 3, 21},
                   {2, 48, "Event Days:", 1, 60, 9, 71},
                   {5, 32, "Suspend Time:", 4, 47, 6, 51},
                   {8, 40, "Time:", 7, 47, 9, 51},
                   {13, 2, "Event Batch File:", 12, 20, 14, 72}});
  // Each field sits just inside its box from DrawLabels: the time box spans columns 14 to 21,
  // leaving 15 to 20, the six columns asked for here. Move a field and its box together. The last
  // argument matches the record's width for that value.
  CreateEditField(ctx, 1, Trim(e.event_time), 2, 15, 0, 0, 6, 5);
  CreateEditField(ctx, 2, Trim(e.suspend_minutes), 5, 48, 0, 0, 3, 2);
  CreateEditField(ctx, 3, Trim(e.no_upload_minutes), 8, 48, 0, 0, 3, 2);
  CreateEditField(ctx, 4, Trim(e.batch_file), 13, 21, 0, 0, 51, 50);
  for (int d = 0; d < kDayBoxes; ++d) {
    // Day d is character d of run_days; a shorter string leaves the remaining days clear.
    const bool set = static_cast<size_t>(d) < e.run_days.size() && Set(e.run_days[d]);
    CreateButton(ctx, d + 1, set ? kButtonSet : kButtonClear, kDayNames[d], 2 + d, 62, kCheckBox);
  }
  CreateButton(ctx, kSlideBox, FlagSet(e.slide_flag) ? kButtonSet : kButtonClear,
               "Slide this event", 5, 2, kCheckBox);
  CreateButton(ctx, kNoUploadBox, FlagSet(e.no_upload_flag) ? kButtonSet : kButtonClear,
               "No Uploads Prior Event    <->", 8, 2, kCheckBox);
  CreateButton(ctx, kSave, kButtonNormal, "Save", 18, 2, kPushButton);
  CreateButton(ctx, kCancel, kButtonNormal, "Cancel", 18, 35, kPushButton);
  CreateButton(ctx, kHelp, kButtonNormal, "Help", 18, 64, kPushButton);
}

// The values on screen into the record, as the checks see them; returns the error kind.
int Store(Context& ctx, EventEntry& e) {
  Routine routine(ctx, kProcStoreEvent, kAreaEvents);
  std::string days;
  // One character per box in Monday-to-Sunday order, a blank for a clear one: Monday and Sunday
  // alone give "X     X".
  for (int d = 1; d <= kDayBoxes; ++d) days += GetButtonState(ctx, d) == kButtonSet ? 'X' : ' ';
  e.run_days = days;
  e.slide_flag = GetButtonState(ctx, kSlideBox) == kButtonSet ? "Y" : "N";
  e.no_upload_flag = GetButtonState(ctx, kNoUploadBox) == kButtonSet ? "Y" : "N";
  e.event_time = Trim(GetEditFieldText(ctx, 1));
  e.suspend_minutes = Trim(GetEditFieldText(ctx, 2));
  e.no_upload_minutes = Trim(GetEditFieldText(ctx, 3));
  e.batch_file = Upper(Trim(GetEditFieldText(ctx, 4)));
  // The minutes are passed by reference and come back padded in the record, even when the check
  // fails.
  const int kind = CheckEventValues(ctx, e.event_time, e.run_days, e.suspend_minutes,
                                    e.no_upload_minutes, e.batch_file);
  // Done after the check, which wants trimmed values, and whatever its result, so a rejected entry
  // is kept in the record for the next Build to show.
  e = FixedEvent(e);
  return kind;
}

// Outcomes of one pass, as RunDialog takes them.
constexpr int kBuildAgain = 0, kSaved = 1, kNotSaved = 2;

// One pass of the dialog: dialog steps until something ends it.
int Steps(Context& ctx, EventEntry& event) {
  // Local to the pass, so a rebuilt dialog starts again in the first edit field.
  int focus = 0;
  for (;;) {
    int acted = 0;
    const int code = CycleStep(ctx, focus, kFields, kHelp, false, "the Edit Event dialog", acted);
    // Answering "No" falls through with acted still 0, and the loop goes on with the typed text in
    // place.
    if ((code == kEventEscape || code == kEventCloseBox) && AskYesNo(ctx, "Quit the Editor?"))
      return kNotSaved;
    if (acted >= 1 && acted <= kNoUploadBox) {
      // Changes only the button on screen; the record learns of it in Store.
      ToggleButton(ctx, acted);
    } else if (acted == kCancel) {
      // Unlike Escape, a "No" here ends the pass, and Build then redraws the record's values over
      // what was typed.
      return AskYesNo(ctx, "Quit the Editor?") ? kNotSaved : kBuildAgain;
    } else if (acted == kHelp) {
      View(ctx, "Editor.hlp");
      return kBuildAgain;
    } else if (acted == kSave) {
      if (!AskYesNo(ctx, "Save Changes?")) return kBuildAgain;
      const int kind = Store(ctx, event);
      if (kind == kEventOk) return kSaved;
      // Store has already written the rejected values to the record, so going back shows them for
      // correction: "7:05" reappears in the time field.
      return AnswerCheckError(ctx, kind, Trim(event.batch_file), kHandle) ? kBuildAgain : kNotSaved;
    }
  }
}

// Returns the number of the button chosen, counted from 1. Button 2 is Cancel for every kind
// except kNoBatch, where it is Shell and Cancel is 3.
int ErrorAlert(Context& ctx, int kind, const std::string& batch) {
  // A field's error: its alert names what is wrong and how it is written, with Ok and Cancel.
  const char* field = nullptr;
  switch (kind) {
    case kBadTime:
      field = "Error in Event Time||Format = HH:MM|Hour from 00 to 23|"
              "Minutes from 00 to 59||Please Fix the Event Time";
      break;
    case kBadSuspend:
      field = "Error in Event Suspend Time||Format = MM|Minutes from 00 to 59||"
              "Please Fix the Event Suspend Time";
      break;
    case kBadNoUpload:
      field = "Error in Dis-Allow Uploads Time||Format = MM|Minutes from 00 to 59||"
              "Please Fix the Dis-Allow Uploads Time";
      break;
    case kNoDays:
      field = "Error in Event Days||No day is ticked: the event|would never run||"
              "Please Tick the Days it Runs";
      break;
  }
  // Still null for the two batch file kinds, whose alerts need the path in their text.
  if (field) return AlertBox(ctx, field, 8, 10, 18, 70, "Ok", "Cancel");
  const std::string form =
      "Format Drive\\Path\\BatchFile.Extention|Example C:\\PCB\\EVENT1.BAT||"
      "Please Fix the Event Batch File Path\\FileName";
  if (kind == kBadBatchForm)
    return AlertBox(ctx, "Error in Event Batch File||" + batch + "|" + form, 8, 10, 18, 70, "Ok",
                    "Cancel");
  return AlertBox(ctx,
                  "Error - Event Batch File Not Found||" + batch + " Not Found|" + form +
                      "|Select Ok to fix.  Shell to create.|Cancel to exit the editor.",
                  7, 10, 19, 70, "Ok", "Shell", "Cancel");
}

// The sysop's editor on the batch file, then the main screen and the screen as it was.
void ShellToEditor(Context& ctx, const std::string& batch) {
  // A copy taken before the editor runs, since RedrawMainScreen draws over the live cells.
  const Video::Page before = ctx.video.cells();
  MouseHide(ctx);
  EditFile(ctx, batch);
  RedrawMainScreen(ctx);
  MouseShow(ctx);
  // Screen positions count from 1 and the page from 0, row by row: with 80 columns, row 2, column
  // 3 is cell 82.
  for (int r = 1; r <= Video::kRows; ++r)
    for (int c = 1; c <= Video::kCols; ++c) ctx.video.At(r, c) = before[(r - 1) * Video::kCols + c - 1];
}

}  // namespace

int CheckEventValues(Context& ctx, const std::string& time, const std::string& days,
                     std::string& suspend, std::string& no_upload, const std::string& batch) {
  // Every field as it would be written, judged as the verification report and the engine
  // judge it: a time the engine skips, no day to run on, minutes PCBoard would read as
  // something else ("1x"), a batch path DOS cannot run (C:/PCB/EVENT1.BAT) are refused here.
  LeadingZeros(suspend);
  LeadingZeros(no_upload);
  // The two flags go in as "Y" whatever the dialog holds, since this function is not given them.
  const EventFlaws bad = FlawsOf(CutEvent({time, days, suspend, "Y", "Y", no_upload, batch}));
  // Plain assignments, not else-ifs, so the last failing test wins: time "24:00" with a missing
  // batch file gives kNoBatch. The form comes last, so a path that is both malformed and missing
  // is reported for its form.
  int kind = kEventOk;
  if (bad[kFlawTime]) kind = kBadTime;
  if (bad[kFlawDays]) kind = kNoDays;
  if (bad[kFlawSuspend]) kind = kBadSuspend;
  if (bad[kFlawNoUploadMinutes]) kind = kBadNoUpload;
  if (!FileExists(ctx, batch)) kind = kNoBatch;
  if (bad[kFlawBatchForm]) kind = kBadBatchForm;
  return kind;
}

bool AnswerCheckError(Context& ctx, int kind, const std::string& batch, int handle) {
  Click(ctx);
  const int choice = ErrorAlert(ctx, kind, batch);
  if (kind != kNoBatch) return choice != 2;
  if (choice != 2) return choice == 1;
  // Closed before ShellToEditor copies the screen, so the copy it puts back is taken after the
  // dialog window is closed. The true result then makes RunDialog build the dialog anew.
  CloseWindow(ctx, handle);
  ShellToEditor(ctx, batch);
  return true;
}

void NotSavedNotice(Context& ctx, const std::string& file, const std::string& after) {
  std::string why = !ctx.lasting_denial.empty() ? ctx.lasting_denial
                          : !ctx.denial_holder.empty()
                              ? ctx.denial_holder + ": " + ctx.failed_file
                              : "Permission denied: " + ctx.failed_file;
  // Broken at a blank where it is too long for a line of the box.
  constexpr size_t kWidth = 60;
  // Finds the last blank at or before index 60, so the first line holds at most 60 characters.
  // Only one break is made, and text without such a blank stays whole.
  const size_t cut = why.size() > kWidth ? why.rfind(' ', kWidth) : std::string::npos;
  if (cut != std::string::npos) why.replace(cut, 1, "|");
  Click(ctx);
  AlertBox(ctx,
           file + " could not be written:|" + why + "||" + after,
           8, 6, 16, 74, "Ok");
}

std::string BackAsTyped(const std::string& what) {
  return what + " is NOT saved.  Select Ok to go back|to it as you typed it: Save tries again.";
}

bool AskYesNo(Context& ctx, const std::string& question) {
  return AlertBox(ctx, question, 10, 25, 12, 55, "Yes", "No") == 1;
}

void DrawLabels(Context& ctx, const std::vector<BoxedLabel>& labels) {
  for (const BoxedLabel& l : labels) {
    WindowLocate(ctx, l.row, l.col);
    WindowPrint(ctx, l.text);
    WindowBox(ctx, l.box_row1, l.box_col1, l.box_row2, l.box_col2);
  }
}

int CycleStep(Context& ctx, int& focus, int fields, int buttons, bool enter_moves,
              const std::string& what, int& acted) {
  // Focus runs from 0, fields first: with 4 fields and 12 buttons, 0 to 3 are fields 1 to 4 and 4
  // to 15 are buttons 1 to 12. Whichever of button and field lacks the focus is 0.
  const int cycle = fields + buttons;
  const int button = focus >= fields ? focus - fields + 1 : 0;
  const int field = focus < fields ? focus + 1 : 0;
  const int code = DialogStep(ctx, button, field, what);
  acted = 0;
  switch (code) {
    case kEventEnter:
      if (field && enter_moves) focus = (focus + 1) % cycle;
      // In an edit field button is 0, so Enter there acts on nothing.
      acted = button;
      break;
    case kEventSpace:
      acted = button;
      break;
    case kEventTab:
    case kEventDown:
      focus = (focus + 1) % cycle;
      break;
    case kEventShiftTab:
    case kEventUp:
      // Adding cycle first keeps the remainder from going negative: from 0 in a cycle of 16 it
      // gives 15, the last button.
      focus = (focus + cycle - 1) % cycle;
      break;
    case kEventButton:
      acted = DialogQuery(ctx, 1);
      // A click also moves the focus, so a following Tab continues from the clicked button.
      focus = fields + acted - 1;
      break;
    case kEventEditField:
      focus = DialogQuery(ctx, 2) - 1;
      break;
    default:
      break;
  }
  return code;
}

EventEntry FixedEvent(const EventEntry& e) {
  // Filled by position, so the order must follow EventEntry's members; two swapped strings would
  // still compile.
  return {Fixed(e.event_time, kTimeWidth),        Fixed(e.run_days, kDaysWidth),
          Fixed(e.suspend_minutes, kMinutesWidth), Fixed(e.slide_flag, kFlagWidth),
          Fixed(e.no_upload_flag, kFlagWidth),     Fixed(e.no_upload_minutes, kMinutesWidth),
          Fixed(e.batch_file, kBatchWidth)};
}

bool EditEvent(Context& ctx, int event_number, int record_number, EventEntry& event) {
  Routine routine(ctx, kProcEditEvent, kAreaEvents);
  // Cut to the field widths before it is shown, so a batch path over 50 characters is edited and
  // checked in its shortened form. The caller's record stays untouched if the dialog is cancelled
  // or throws.
  EventEntry stored = FixedEvent(event);
  Click(ctx);
  const bool saved = RunDialog(
      ctx, kHandle, [&] { Build(ctx, event_number, record_number, stored); },
      [&] { return Steps(ctx, stored); });
  if (saved) event = stored;
  return saved;
}

}  // namespace cronella
