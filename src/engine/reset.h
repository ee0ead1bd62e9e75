// The node reset run: brings one node, or every node, up to date — reads the node's schedule,
// picks the next event and arms it in PCBoard, or switches PCBoard's event off.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

/// The exit status of a reset run (/Nn, /R, the re-arming run) that left a node not armed: its
/// failure is in CRONELLA.ERR and the node's activity log. DOS sees it as the errorlevel.
inline constexpr int kNodeNotArmedExit = 2;

/// `designation` is a node number, or "Menu" to choose the node in a list box. Batch mode: the
/// call comes from a batch file (the main screen is drawn first), the node's own at the end of
/// its event: a left-over Event.bat goes, but not the one DOS is still running (EventMarkers).
/// Otherwise a node down in its event is left as it is. Write-back: the sorted
/// schedule is written back to Cronella.dat. On return every file it opened is closed. True
/// when the node was brought up to date (false: cancelled, no such node, or its files missing).
bool ResetNode(Context& ctx, const std::string& designation, bool batch_mode, bool write_back);

/// The re-arming run's reset of node n: as the reset of a node from a batch file, but its
/// Event.bat is never deleted (the caller has judged the node not in its event).
bool RearmNode(Context& ctx, int n);

/// How a reset of all nodes went.
struct ResetRun {
  int nodes = 0;         // nodes configured (0: none, the no-node notice was shown)
  std::vector<int> failed;  // the nodes not brought up to date, in order
  int first_failed = 0;     // the first of them, 0 when every node was
};
/// Nodes 1..N in turn behind a progress bar. A node that fails (its failure logged and shown
/// by the handler, which would end the run) does not stop the others. A node in its event
/// (endpcb and a live Event.bat, EventMarkers::Down) is left as it is.
ResetRun ResetAllNodes(Context& ctx, bool write_back);

}  // namespace cronella
