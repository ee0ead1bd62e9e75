// Arming a PCBoard 15.x node: one record of EVENT.DAT of our own per node (eventdat.h), and its
// batch file NAME.NNN in the directory of line 231 with the text EVENT.SYS would have. Line
// 112, 15.x's master switch for all of the node's events, and the sysop's own records are never
// touched. Lines 114, 115 and 172 hold for every event of a 15.x node: they are written only
// when CRONELLA holds NODEWIDE.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/actlog.h"
#include "data/boardfile.h"
#include "data/eventdat.h"
#include "data/nodecfg.h"
#include "engine/activate.h"
#include "engine/preview.h"
#include "platform/context.h"

namespace cronella {

/// How long PCBoard may still start an 'E' event after its begin time (a node busy or down at
/// that minute); a sliding event may wait for an idle moment to the end of its day.
inline constexpr int kFixedEventWindow = 60;

/// Our record for the record's next event, on `date` (today, or tomorrow when its time is not
/// after `now` "HH:MM", as PCBoard 14.5 fires a line-113 time). nullopt when its time is not
/// HH:MM. The batch name and node are filled in by PlanArm.
std::optional<EventRecord> EventRecordFor(const NodeRecord& record, const CivilDate& today,
                                          const std::string& now);

bool Activate15(Context& ctx, const Pcb15Files& where, int node, const NodeRecord& record,
                ActivityLog& log, const StatusFn& status);
bool Deactivate15(Context& ctx, const Pcb15Files& where, NodeRecord& record, int node,
                  ActivityLog& log);

/// EVENT.DAT as a 15.x node sees it now: our record and the sysop's records it will run.
struct Pcb15View {
  std::string event_dat;
  int failure = 0;            // the file could not be read: the failure number
  std::string damage;         // not empty: its length does not agree with its header
  bool master_on = false;     // line 112
  int our_record = -1;        // 0-based, -1: the node has none
  EventRecord ours;
  bool our_active = false;
  std::vector<EventRun> runs; // within the days asked for, in time order, ours included
};
/// Reads without the failure handler (for the reports and the displays); `lines` are the
/// node's PCBoard.dat.
Pcb15View ViewPcb15(Context& ctx, const BoardLines& lines, int node, int days);
/// ViewPcb15 of a node whose PCBoard.dat, read here without the failure handler, names an
/// EVENT.DAT; nullopt for a 14.5 node (or a PCBoard.dat that cannot be read).
std::optional<Pcb15View> ViewIfPcb15(Context& ctx, const std::string& node_path, int node,
                                     int days);
/// Our record as the armed event: on while its active bit is (line 112 is the sysop's); the
/// record's batch file as the 14.5 reading takes it; lines 114 and 115 its own only with
/// NODEWIDE.
ArmedEvent ArmedFrom15(const Pcb15View& view, const BoardLines& lines, const NodeRecord& record,
                       bool node_wide);

}  // namespace cronella
