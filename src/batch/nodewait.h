// The node waits: block a batch file until another node has dropped to its event or loaded
// PCBoard again, seen through its marker files or its bit in PCBoard's USERNET file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/context.h"

namespace cronella {

enum class WaitKind { kMarkerFile, kUserNet };
enum class Direction { kDown, kUp };

/// Exit codes: the node reached the wanted state, or the wait was aborted or timed out.
constexpr int kWaitReached = 0;
constexpr int kWaitAborted = 10;

/// Never returns: ends the run with kWaitReached only when the node reached the wanted state;
/// every other end (a key, the time limit, no node, arguments out of range, no PCBoard.dat, a
/// UserNet node beyond the file's nodes, a failure) gives kWaitAborted. A UserNet wait notes
/// in the node's activity log how it reads the file.
[[noreturn]] void WaitForNode(Context& ctx, double max_seconds, int node, Direction direction,
                              WaitKind kind);

/// Where a USERNET file keeps the nodes' up flags. From PCBoard 15.0 on the file begins with
/// three 16-bit words (version, node count, record size), then the attention flags and the up
/// flags, one bit per node in ceil(count / 8) bytes each, then one record per node.
struct UserNetLayout {
  bool by_header = false;
  int version = 0, count = 0, record_size = 0;  // as the header gives them
  int nodes = 10;                               // the nodes that can be watched
  int64_t up_flags = 9;                         // 1-based byte of nodes 1-8
  /// The 1-based byte holding node n's up bit.
  int64_t Byte(int node) const { return up_flags + (node - 1) / 8; }
};
/// The layout the file's header gives, when it holds up: version 150 or more, at least one node
/// and a record size, and a file long enough for its flags and records. Otherwise the fixed
/// places of the oldest files: bytes 9 and 10, nodes 1-10.
UserNetLayout UserNetLayoutOf(const std::string& head, int64_t length);
/// The BitGet bit number of node n's bit in its byte (bit 8 is the least significant).
int UserNetBit(int node);

}  // namespace cronella
