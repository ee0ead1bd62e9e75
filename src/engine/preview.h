// What the engine will arm, worked out without arming anything: the selection of the reset
// run stepped through a window of hours, as a node's batch files would step it by calling /N
// in each event's minute, and the event a node has armed now held against the schedule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/boardfile.h"
#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/schedule.h"

namespace cronella {

/// A minute of local time: its day number (as Date2Julian gives it) and the minute of that day.
struct Minute {
  int32_t day = 0;
  int minute = 0;
  int64_t Total() const { return static_cast<int64_t>(day) * 1440 + minute; }
  bool operator<(const Minute& o) const { return Total() < o.Total(); }
  bool operator==(const Minute& o) const { return Total() == o.Total(); }
};

/// From the date text "MM-DD-YYYY" and a time text "HH:MM" or "HH:MM:SS".
Minute MinuteOf(const std::string& date, const std::string& time);
Minute AddMinutes(Minute m, int64_t minutes);
/// "YYYY-MM-DDTHH:MM".
std::string IsoMinute(const Minute& m);
/// "MM-DD-YYYY" and "HH:MM", as the clock gives them to the selection.
std::string DateTextOf(const Minute& m);
std::string TimeTextOf(const Minute& m);
/// The minute of the day of a well-formed "HH:MM" (00:00-23:59), else nullopt.
std::optional<int> ClockMinute(const std::string& time);
/// A record's text field as the engine reads it back: without padding or zero bytes.
std::string FieldText(const std::string& field);

/// One event the engine arms, and when it fires.
struct Occurrence {
  Minute at;
  NodeRecord event;  // the record's next event as the reset records it
  bool monthly = false;
};

struct NodePreview {
  /// What a reset now would arm (nullopt: it switches the node's event off).
  std::optional<NodeRecord> armed_now;
  bool armed_now_monthly = false;
  /// The occurrences within the window, in time order.
  std::vector<Occurrence> next;
  /// Why the steps stopped before the window's end.
  enum Stop { kWindowEnd, kSwitchedOff, kNeverFires } stop = kWindowEnd;
  Minute stopped_at;  // kSwitchedOff: the reset that finds nothing; kNeverFires: the arming
};

/// Steps the selection from `from` for `minutes`: select at `from`, take the occurrence, select
/// again in its minute, until the window ends. `entries` are as the reset reads them (sorted).
NodePreview PreviewNode(const std::vector<EventEntry>& entries,
                        const std::optional<MonthlyEvent>& monthly, int node, Minute from,
                        int64_t minutes);

/// The event a node has armed: PCBoard.dat's lines 112-116 and the record's batch file; on a
/// PCBoard 15.x node our record of EVENT.DAT (arm15.h).
struct ArmedEvent {
  bool on = false;
  std::string time, suspend, no_upload, slide, batch;
  /// 15.x: the record's date "MM-DD-YY", which must be the next occurrence of its time.
  std::string date;
  /// False where lines 114 and 115 are not the event's own (a 15.x node without NODEWIDE).
  bool node_wide = true;
};
ArmedEvent ArmedFrom(const BoardLines& lines, const NodeRecord& record);

enum class Agreement { kAgrees, kInEvent, kDiffers };

/// Holds the armed event against what a reset now would arm. A node whose armed time came
/// less than `event_minutes` ago is in its event: its batch file re-arms it when it ends.
Agreement Compare(const ArmedEvent& armed, const std::optional<NodeRecord>& expected, Minute now,
                  int event_minutes);

}  // namespace cronella
