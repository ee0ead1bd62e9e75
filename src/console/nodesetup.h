// Node setup's save of one node, as the console's node setup writes it.
#pragma once

#include <string>

#include "console/editevent.h"
#include "data/nodecfg.h"
#include "data/schedule.h"
#include "platform/context.h"

namespace cronella {

/// Writes node `node` with the directory `path` (a new node also gets `event` as its next event
/// and as the only entry of the directory's Cronella.dat), the check and the writes in one step
/// under the check-and-write lock of Cronella.cfg. Nothing is written when another writer
/// added the node meanwhile (`new_node`: the file no longer ends just before it) or gave it
/// another directory than `record` holds: the result is then kChanged and `record` is the node
/// as the file now holds it. A reset's next event armed meanwhile is kept. kRefused when the
/// failure handler gave up on the writes.
SaveOutcome SaveNodeSetup(Context& ctx, int node, bool new_node, const std::string& path,
                   const EventEntry& event, NodeRecord& record);

}  // namespace cronella
