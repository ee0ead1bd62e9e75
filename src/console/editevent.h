// The Edit Event dialog: one timed event of a node (time, days, flags, minutes, batch file),
// and the store-and-check rules it shares with the monthly event editor.
#pragma once

#include <string>

#include "data/schedule.h"
#include "platform/context.h"

namespace cronella {

/// Field widths of the event record the dialog hands back.
constexpr size_t kTimeWidth = 5;
constexpr size_t kDaysWidth = 7;
constexpr size_t kMinutesWidth = 2;
constexpr size_t kFlagWidth = 1;
constexpr size_t kBatchWidth = 50;

/// Error kinds of the checks: 0 none, 1 event time, 2 suspend minutes, 3 no-upload minutes,
/// 4 batch file not found.
enum EventErrorKind : int { kEventOk = 0, kBadTime = 1, kBadSuspend = 2, kBadNoUpload = 3, kNoBatch = 4 };

/// The checks in order over trimmed values; a later failure replaces an earlier one. The
/// minutes get a leading "0" when shorter than two characters, pass or fail.
int CheckEventValues(Context& ctx, const std::string& time, std::string& suspend,
                     std::string& no_upload, const std::string& batch);
/// The alert of an error kind: kinds 1-3 "Ok"/"Cancel", kind 4 "Ok"/"Shell"/"Cancel". Returns
/// the button (Escape gives the "Cancel" button).
int EventErrorAlert(Context& ctx, int kind, const std::string& batch);
/// The sysop's editor on the batch file, then the main screen redrawn and the screen as it
/// was before restored.
void ShellToEditor(Context& ctx, const std::string& batch);

/// The event in fixed-width fields, as the dialog stores it.
EventEntry FixedEvent(const EventEntry& e);

/// Edit event: true only when "Save Changes?" got "Yes" and every value passed; `event` then
/// holds the new values. The event and record numbers only appear on the status line.
bool EditEvent(Context& ctx, int event_number, int record_number, EventEntry& event);

}  // namespace cronella
