// The re-arming run, `cronella --rearm`: safe to repeat every few minutes. It judges every
// node (JudgeNode) and re-arms, as /Nn does, only a node that is off, armed for a time that
// has passed, or armed with what its schedule no longer holds. It never touches a node in its
// event or due this minute or the next, never deletes an Event.bat, and when nothing needs
// doing it writes nothing and prints nothing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/host.h"

namespace cronella {

/// What one run did.
struct RearmRun {
  std::vector<int> rearmed;  // nodes re-armed
  std::vector<int> failed;   // nodes whose re-arming failed, or that no reset can arm
  std::vector<std::string> lines;  // one per node acted on or found wrong, for the run's output
};

/// The run on an installation already read (home directory, options, handler in ctx).
RearmRun RearmNodes(Context& ctx);

/// `cronella --rearm`: 0 when every node is armed as it should be (or was put right), 2
/// (kNodeNotArmedExit) when a node could not be, 1 when there is no installation or the drive
/// map is refused. Prints a line for each node it changed, and on standard error each node
/// that it could not put right.
int RearmCommand(const ProgramInfo& info, const std::vector<std::string>& options,
                 std::FILE* out);

}  // namespace cronella
