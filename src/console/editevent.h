// The Edit Event dialog: one timed event of a node (time, days, flags, minutes, batch file),
// and the store-and-check rules it shares with the monthly event editor.
#pragma once

#include <string>
#include <vector>

#include "data/schedule.h"
#include "platform/context.h"
#include "toolkit/window.h"

namespace cronella {

/// Field widths of the event record the dialog hands back.
constexpr size_t kTimeWidth = 5;
constexpr size_t kDaysWidth = 7;
constexpr size_t kMinutesWidth = 2;
constexpr size_t kFlagWidth = 1;
constexpr size_t kBatchWidth = 50;

/// Error kinds of the checks: 0 none, 1 event time, 2 suspend minutes, 3 no-upload minutes,
/// 4 batch file not found, 5 no day to run on, 6 a batch file name not in its form.
enum EventErrorKind : int {
  kEventOk = 0,
  kBadTime = 1,
  kBadSuspend = 2,
  kBadNoUpload = 3,
  kNoBatch = 4,
  kNoDays = 5,
  kBadBatchForm = 6,
};

/// The checks in order over trimmed values (time, days, suspend, no-upload minutes, the batch
/// file there, the batch file's form); a later failure replaces an earlier one. The minutes
/// are padded to two characters with leading zeros, pass or fail (blank is "00"). The checks
/// of the form are the verification report's (FlawsOf), so that an editor never writes what
/// the report calls an error. `days` is the RunDays text ("XXXXXXX" for the monthly event).
int CheckEventValues(Context& ctx, const std::string& time, const std::string& days,
                     std::string& suspend, std::string& no_upload, const std::string& batch);
/// The alert of a failed check (kinds 1-3 "Ok"/"Cancel", kind 4 "Ok"/"Shell"/"Cancel") and
/// its answer: true when the dialog is to be built again, false when it ends unsaved. "Shell"
/// closes dialog window `handle`, runs the sysop's editor on the batch file, redraws the main
/// screen and restores the screen as it was before.
bool AnswerCheckError(Context& ctx, int kind, const std::string& batch, int handle);

/// How a console save of what the sysop typed went: written; not written, since another
/// program changed the file since it was read; or not written, since the failure handler gave
/// up on it (a lock not had in all its retries, a drive without locks, a file it may not write).
enum class SaveOutcome { kSaved, kChanged, kRefused };

/// The notice after a save the handler gave up on: `file` could not be written, why (from the
/// failure), then `after` (what becomes of the sysop's change).
void NotSavedNotice(Context& ctx, const std::string& file, const std::string& after);
/// `after` for a change that goes back to the dialog as typed ("Your event" is NOT saved...).
std::string BackAsTyped(const std::string& what);

/// The pieces the Edit Event dialog and the monthly event editor share.
/// "Yes"/"No" at rows 10-12, columns 25-55: true for "Yes".
bool AskYesNo(Context& ctx, const std::string& question);
/// A text and the single-line box around its edit field, in window positions.
struct BoxedLabel {
  int row, col;
  const char* text;
  int box_row1, box_col1, box_row2, box_col2;
};
void DrawLabels(Context& ctx, const std::vector<BoxedLabel>& labels);
/// One dialog step over a focus cycle of `fields` edit fields (ids 1..fields) then `buttons`
/// buttons (ids 1..buttons); `focus` indexes the cycle and moves with Tab/Down, Shift+Tab/Up and
/// clicks (and Enter in a field when `enter_moves`). Returns the event code; `acted` is the
/// button that Enter, Space or a click acts on, else 0.
int CycleStep(Context& ctx, int& focus, int fields, int buttons, bool enter_moves,
              const std::string& what, int& acted);
/// Runs a dialog's passes in window `handle` until `pass` says it is done (closing the window
/// after each pass, and on the way out of a failure).
template <class Build, class Pass>
bool RunDialog(Context& ctx, int handle, Build build, Pass pass);

/// The event in fixed-width fields, as the dialog stores it.
EventEntry FixedEvent(const EventEntry& e);

/// Edit event: true only when "Save Changes?" got "Yes" and every value passed; `event` then
/// holds the new values. The event and record numbers only appear on the status line.
bool EditEvent(Context& ctx, int event_number, int record_number, EventEntry& event);

template <class Build, class Pass>
bool RunDialog(Context& ctx, int handle, Build build, Pass pass) {
  for (;;) {
    build();
    int outcome;  // 0: build again, 1: saved, 2: not saved
    try {
      outcome = pass();
    } catch (...) {
      CloseWindow(ctx, handle);
      throw;
    }
    CloseWindow(ctx, handle);
    if (outcome) return outcome == 1;
  }
}

}  // namespace cronella
