// The node reset run: brings one node, or every node, up to date — reads the node's schedule,
// picks the next event and arms it in PCBoard, or switches PCBoard's event off.
#pragma once

#include <string>

#include "platform/context.h"

namespace cronella {

/// `designation` is a node number, or "Menu" to choose the node in a list box. Batch mode: the
/// call comes from a batch file (the main screen is drawn first). Write-back: the sorted
/// schedule is written back to Cronella.dat. On return every file it opened is closed.
void ResetNode(Context& ctx, const std::string& designation, bool batch_mode, bool write_back);
/// Nodes 1..N in turn behind a progress bar.
void ResetAllNodes(Context& ctx, bool write_back);

}  // namespace cronella
