// A node's event list as the console's event editor loads and writes it.
#pragma once

#include <string>
#include <vector>

#include "data/schedule.h"
#include "platform/context.h"

namespace cronella {

/// Cronella.dat as the event editor sees it: every whole entry in the file (the list shows
/// them all, whatever the count line says), and the text it was read from.
struct LoadedSchedule {
  std::string text;             // the file as read: a later save checks it is unchanged
  int count_line = 0;           // the count line's value, rounded
  std::vector<EventEntry> events;
  bool partial = false;         // the file ends inside an entry (non-empty lines left over)
};

/// Reads the node's schedule (shared input). File code 1.
LoadedSchedule LoadEventList(Context& ctx, const std::string& path);
/// The list line of one event, 72 characters.
std::string EventListLine(int number, const EventEntry& e);
/// Rewrites the schedule (atomically) with the count and the events in order, BatchFile
/// trimmed — but only when the file still holds `loaded`: true when written. Otherwise
/// the sysop is told that another console changed it, and nothing is written.
bool SaveEventList(Context& ctx, const std::string& path, const std::string& loaded,
                   const std::vector<EventEntry>& events, int node);

}  // namespace cronella
