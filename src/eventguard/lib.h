// File tests of portcull's general library.
#pragma once

#include <string>

namespace cronella {

struct Context;

/// 1 when the file exists and holds at least one byte, else 0. Neither a missing nor an empty
/// file is left behind: a file of length 0 is deleted, a missing one is not created (the file
/// is only looked at, so a read-only one is tested as any other). A FIFO or a device is no
/// file (failure 75) and is never deleted. A bad path or a locked file throws its Failure
/// unguarded: the caller's handler decides.
int FileNotEmpty(Context& ctx, const std::string& path);

}  // namespace cronella
