// The two ways a node takes its events, behind one interface that the reset and the node setup
// call, chosen per node by its PCBoard.dat: PCBoard 14.5 reads its one event from PCBoard.dat
// lines 112-116 and runs EVENT.SYS; PCBoard 15.x reads EVENT.DAT (line 230) and runs a batch
// file of the directory of line 231 (arm15.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "data/actlog.h"
#include "data/eventdat.h"
#include "data/nodecfg.h"
#include "engine/activate.h"
#include "platform/context.h"

namespace cronella {

class Arming {
 public:
  virtual ~Arming() = default;
  /// True for a 15.x node.
  virtual bool Pcb15() const = 0;
  /// What the activity log's header line adds for the node ("" for 14.5).
  virtual std::string HeaderNote() const = 0;
  /// Whether the reset removes the node's Event.bat: 14.5's copy of EVENT.SYS that it ran.
  /// PCBoard 15 writes EVENT.BAT itself and removes it at its next load, logging the end.
  virtual bool ResetRemovesEventBat() const = 0;
  /// Arms the record's next event. False when the node's files refuse it (logged and reported
  /// on standard error): nothing was written.
  virtual bool Activate(Context& ctx, int node, const NodeRecord& record, ActivityLog& log,
                        const StatusFn& status = {}) = 0;
  /// Switches the node's event off and clears the record's next event ("00:00", "None", "NO";
  /// the caller writes it back). False as for Activate.
  virtual bool Deactivate(Context& ctx, NodeRecord& record, int node, ActivityLog& log) = 0;
};

/// The node's way, from its PCBoard.dat read with the failure handler (file code 3).
std::unique_ptr<Arming> ArmingFor(Context& ctx, const std::string& node_path);
/// The same without the handler: null when PCBoard.dat cannot be read now. `bytes`, when
/// given, gets what was read (nothing when it could not be).
std::unique_ptr<Arming> ArmingIfReadable(Context& ctx, const std::string& node_path,
                                         std::optional<std::string>* bytes = nullptr);
/// The way a PCBoard.dat's lines give (1-based).
std::unique_ptr<Arming> ArmingOf(const BoardLines& lines);

}  // namespace cronella
