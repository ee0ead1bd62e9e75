// One judgement of a node: is it armed as it should be, will the re-arming run put it right,
// or is it wrong in a way no automatic step mends? The re-arming run acts on it; the host's
// check and preview report it. Everything here reads, nothing writes.
//
// The selection against the absolute clock lives here too (PlanArming): the Part of the
// engine that knows a time of day only as text cannot tell a skipped or a repeated hour, and
// PCBoard, which fires an event whenever its clock shows the armed time, cannot either.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/schedule.h"
#include "engine/preview.h"
#include "platform/context.h"

namespace cronella {

// ---------------------------------------------------------------------------------------------
// The schedule as a reset takes it

/// What a reset makes of a schedule's text. A refusal is what a reset fails on: kTooShort is
/// the format error that ends a reset, kFailed a file failure (`failure`, for example 62 for a
/// count line above the entries the file holds).
struct TakenSchedule {
  enum Refusal { kTaken, kTooShort, kFailed } refusal = kTaken;
  int failure = 0;
  Schedule read;                   // as parsed (empty when refused before parsing)
  std::vector<EventEntry> entries;  // sorted, as the selection takes them
  std::vector<size_t> skipped;      // 1-based numbers (file order) of events not HH:MM
  std::vector<std::string> skipped_times;  // their times as the file has them
  bool count_agrees = false;        // the count line names the entries the file holds
};
/// `keep_read_entries` false: the entries move from `read` into `entries` instead of being
/// copied (a reset wants only the sorted ones); `read` keeps its count and its leftovers.
TakenSchedule TakeSchedule(const std::string& text, bool keep_read_entries = true);

// ---------------------------------------------------------------------------------------------
// The arming a reset makes now

/// What a reset at an instant arms.
struct ArmingPlan {
  enum Kind {
    kOff,   // no event within 24 hours: event operation off
    kArm,   // `event` is armed; PCBoard runs it at `fires`
    kHold,  // the clock shows again, before the event meant, the time a reset would arm:
            // event operation off until `until`, when a reset arms it safely
  } kind = kOff;
  NodeRecord event;        // kArm: the record's next-event fields as a reset records them
  bool monthly = false;    // kArm: the once-a-month event
  int64_t fires = 0;       // kArm: when PCBoard runs it
  int64_t until = 0;       // kHold
  std::string moved_from;  // kArm: the schedule's time, when the clock skips it that day (the
                           // event is armed for a free minute after the jump: DayView)
};

/// True when the monthly event is armed in place of `regular` (the regular selection's time;
/// nullopt: none) at `now` ("HH:MM"): on its day, for its node, still ahead, and either the
/// earliest event still ahead or in the hour of the regular event it replaces.
bool MonthlyArms(const MonthlyEvent& monthly, const std::string& now, int day_of_month, int node,
                 const std::optional<std::string>& regular);
/// The same, told whether the two are of one hour (by the schedule's times, on the day the
/// clock shows a skipped time elsewhere).
bool MonthlyArms(const MonthlyEvent& monthly, const std::string& now, int day_of_month, int node,
                 const std::optional<std::string>& regular, bool same_hour);

/// True when, on `date` ("MM-DD-YYYY"), the monthly event of `node` takes the place of a regular
/// event at `time` ("HH:MM"): an earlier time of its hour.
bool MonthlyReplaces(const std::optional<MonthlyEvent>& monthly, int node, const std::string& date,
                     const std::string& time);

/// The selection of a reset at `now` (seconds since the epoch) against the local clock.
/// On a day without a clock change it arms what the text comparison of the selection gives.
ArmingPlan PlanArming(const std::vector<EventEntry>& entries,
                      const std::optional<MonthlyEvent>& monthly, int node, int64_t now);

// ---------------------------------------------------------------------------------------------
// The judgement

/// The event lines of PCBoard.dat as read.
struct ArmedLines {
  bool on = false;  // line 112 not 0
  std::string time, suspend, no_upload, slide, no_upload_minutes;  // 113, 114, 115, 116, 172
};

/// PCBoard's marker files in a node directory. PCBoard leaves endpcb and Event.bat (its copy of
/// EVENT.SYS) while the node is out in its event, and deletes endpcb when it loads again. The
/// node's own reset at the end of the event leaves the Event.bat that DOS is still running (a
/// DOS, DOSBox included, reads a batch file anew for each line: deleted, it ends there and
/// BOARD is never loaded again); its arming rewrites PCBoard.dat after it, which makes that
/// Event.bat spent.
struct EventMarkers {
  bool endpcb = false;
  bool event_bat = false;
  bool spent = false;  // Event.bat older than PCBoard.dat: left from an event already re-armed
  /// Down in its event: what /WAITDOWN waits for, and what no reset disturbs.
  bool Down() const { return endpcb && event_bat && !spent; }
  /// Up again: what /WAITUP waits for.
  bool Up() const { return !endpcb && (!event_bat || spent); }
};
EventMarkers ReadEventMarkers(Context& ctx, const std::string& node_path);

/// What is read of a node for its judgement.
struct NodeFacts {
  int node = 0;
  std::string path;  // the node directory (DOS)
  /// Not empty: a file a reset refuses or cannot read, named with the reason. The node
  /// cannot be judged further.
  std::string problem;
  std::vector<EventEntry> entries;
  Schedule schedule;  // the schedule as parsed, for a report of its damage
  std::optional<MonthlyEvent> monthly;
  bool pcb15 = false;  // a PCBoard 15.x node: its events are in EVENT.DAT (arming.h)
  ArmedEvent armed15;  // 15.x: our record of EVENT.DAT as the armed event (arm15.h)
  ArmedLines armed;
  int board_lines = 0;  // the lines PCBoard.dat holds
  std::optional<std::string> event_sys;  // EVENT.SYS's text; nullopt when there is none
  std::optional<int64_t> armed_at;       // when EVENT.SYS was written: the arming
  std::optional<int64_t> event_bat;      // when Event.bat was written; nullopt: none
  EventMarkers markers;                  // endpcb and Event.bat
};

/// Cronella.mth as every reset takes it: `problem` names a file a reset ends on.
struct MonthlyFacts {
  std::optional<MonthlyEvent> event;
  std::string problem;
};
MonthlyFacts ReadMonthlyFacts(Context& ctx);

/// Reads node n (record from Cronella.cfg) as a reset would: throws nothing, calls no
/// failure handler.
NodeFacts ReadNodeFacts(Context& ctx, const NodeRecord& record, int n,
                        const MonthlyFacts& monthly);

/// A node still counts as in its event this long after its Event.bat was written; an older
/// one is a left-over of an event whose batch file never re-armed the node.
inline constexpr int64_t kLongestEventSeconds = 12 * 3600;
/// An armed event due this minute or the next is left alone.
inline constexpr int64_t kDueSeconds = 120;

/// In its event: down as /WAITDOWN sees it (endpcb and a live Event.bat; for 15.x its
/// EVENT.BAT), and that Event.bat written less than kLongestEventSeconds ago, or (a copy that
/// kept EVENT.SYS's time) written before the armed time last came, and that came that recently.
bool InItsEvent(const NodeFacts& facts, int64_t now);

enum class NodeOutcome {
  kArmed,   // armed as it should be: a future occurrence, in its event, or rightly off
  kRearm,   // wrong, and the re-arming run puts it right (at `rearm_at`)
  kBroken,  // wrong in a way that no automatic step mends (`reason`)
};

struct NodeState {
  NodeOutcome outcome = NodeOutcome::kArmed;
  std::string reason;        // what was found, for a person (empty when all is well)
  ArmingPlan wanted;         // what a reset now arms (meaningless when `problem` was set)
  bool in_event = false;     // InItsEvent
  bool rearm_now = false;    // the re-arming run re-arms it now
  int64_t rearm_at = 0;      // kRearm: the first instant the re-arming run may act
};

/// The judgement at `now`. A PCBoard 15.x node is judged by our record of EVENT.DAT (its
/// time, date and slide) instead of its lines and EVENT.SYS. `batch_exists`, when given, tells
/// whether the batch file of the event a reset arms is there: a missing one is kBroken.
NodeState JudgeNode(const NodeFacts& facts, int64_t now,
                    const std::function<bool(const std::string&)>& batch_exists = {});

/// What an EVENT.SYS runs, read back as EventSysText writes it: its batch file (the CALL line,
/// or the line after the drive and the CD), and the time of its comment line ("" when it has
/// none). nullopt when it names no batch file.
struct EventSysCall {
  std::string time, batch;
};
std::optional<EventSysCall> ReadEventSysText(const std::string& text);

/// True when EVENT.SYS's text runs the event armed at `time` with `batch` (its comment line
/// names the time, and it calls or runs the batch file).
bool EventSysRuns(const std::string& text, const std::string& time, const std::string& batch);

/// "HH:MM BATCH" of a record's next event, as the texts of the judgement name it.
std::string EventText(const NodeRecord& event);

}  // namespace cronella
