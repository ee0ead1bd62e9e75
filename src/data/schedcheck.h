// A schedule read as the verification report reads it: line by line, every field cut to its
// width and judged on its own, so that a damaged Cronella.dat is described rather than armed.
// The report (console) and the host commands (--next, --check) share this reading.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace cronella {

/// One event as the file has it: each line cut to its field width and trimmed.
struct EventLines {
  std::string time, days, suspend, slide, no_upload, no_upload_minutes, batch;
};

/// The flaws an event can have, in the order the report names them.
enum EventFlaw {
  kFlawTime,
  kFlawDays,
  kFlawSuspend,
  kFlawSlide,
  kFlawNoUpload,
  kFlawNoUploadMinutes,
  kFlawBatchForm,
  kEventFlaws
};

/// The report's text of each flaw ("Error in event time format.").
extern const char* const kEventFlawTexts[kEventFlaws];

using EventFlaws = std::array<bool, kEventFlaws>;

/// Which fields of the event are not in their form.
EventFlaws FlawsOf(const EventLines& event);

/// The count line (numeric value, rounded) and every whole event after it. `cut_inside` is
/// set when the file ends in the middle of an event (that event is not in `events`).
struct ScheduleLines {
  double count = 0;
  std::vector<EventLines> events;
  bool cut_inside = false;
};

/// Reads the text of a Cronella.dat; an empty text has no count line (failure 62).
ScheduleLines ReadScheduleLines(const std::string& text);

}  // namespace cronella
