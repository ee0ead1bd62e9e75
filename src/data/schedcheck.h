// A schedule's events judged as the verification report judges them: every field cut to its
// width and checked on its own, so that a damaged Cronella.dat is described, not only armed or
// refused. The report (console) and the host commands (--next, --check) share this reading.
#pragma once

#include <array>
#include <string>

#include "data/schedule.h"

namespace cronella {

/// One event as the file has it: each line cut to its field width and trimmed; the time also
/// whole, as the engine takes it.
struct EventLines {
  std::string time_line;
  std::string time, days, suspend, slide, no_upload, no_upload_minutes, batch;
};

EventLines CutEvent(const EventEntry& entry);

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

/// Which fields of the event are not in their form. The time is judged as the engine arms it:
/// one it would skip is a flaw.
EventFlaws FlawsOf(const EventLines& event);

}  // namespace cronella
