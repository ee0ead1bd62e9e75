// The node reset run: brings one node, or every node, up to date — reads the node's schedule,
// picks the next event and arms it in PCBoard, or switches PCBoard's event off.
#pragma once

#include <string>

#include "platform/context.h"

namespace cronella {

/// `designation` is a node number, or "Menu" to choose the node in a list box. Batch mode: the
/// call comes from a batch file (the main screen is drawn first). Write-back: the sorted
/// schedule is written back to Cronella.dat. On return every file it opened is closed. True
/// when the node was brought up to date (false: cancelled, no such node, or its files missing).
bool ResetNode(Context& ctx, const std::string& designation, bool batch_mode, bool write_back);

/// How a reset of all nodes went.
struct ResetRun {
  int nodes = 0;         // nodes configured (0: none, the no-node notice was shown)
  int first_failed = 0;  // the first node not brought up to date, 0 when every one was
};
/// Nodes 1..N in turn behind a progress bar.
ResetRun ResetAllNodes(Context& ctx, bool write_back);

}  // namespace cronella
