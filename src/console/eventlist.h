// A node's event list as the console's event editor loads and writes it.
#pragma once

#include <string>
#include <vector>

#include "console/editevent.h"
#include "data/schedule.h"
#include "platform/context.h"

namespace cronella {

/// The list line of one event, 72 characters.
std::string EventListLine(int number, const EventEntry& e);
/// A save of the event list, under the check-and-write lock of Cronella.dat: when the file
/// still holds what `s` was read from, it is rewritten (atomically) with the count and
/// `events` in order, BatchFile trimmed (kSaved). Otherwise another console (or an editor)
/// changed it since: nothing is written, `s` becomes the schedule as it now is (kChanged).
/// kRefused when the failure handler gave up on the write.
SaveOutcome SaveEventList(Context& ctx, const std::string& path, Schedule& s,
                          const std::vector<EventEntry>& events);

}  // namespace cronella
