// The node waits: block a batch file until another node has dropped to its event or loaded
// PCBoard again, seen through its marker files or its bit in PCBoard's USERNET file.
#pragma once

#include "platform/context.h"

namespace cronella {

enum class WaitKind { kMarkerFile, kUserNet };
enum class Direction { kDown, kUp };

/// Exit codes: the node reached the wanted state, or the wait was aborted or timed out.
constexpr int kWaitReached = 0;
constexpr int kWaitAborted = 10;

/// Never returns: ends the run with kWaitReached only when the node reached the wanted state;
/// every other end (a key, the time limit, no node, arguments out of range, no PCBoard.dat, a
/// UserNet node above 10, a failure) gives kWaitAborted.
[[noreturn]] void WaitForNode(Context& ctx, double max_seconds, int node, Direction direction,
                              WaitKind kind);

/// The byte (9 or 10, 1-based) and the BitGet bit number that hold node n's UserNet bit.
int UserNetByte(int node);
int UserNetBit(int node);

}  // namespace cronella
