// File tests of portcull's general library.
#pragma once

#include <string>

namespace cronella {

struct Context;

/// 1 when the file exists and holds at least one byte, else 0. The file is opened for random
/// access, which creates a missing one; a file of length 0 is then deleted, so neither a missing
/// nor an empty file is left behind. A bad path or a locked file throws its Failure unguarded:
/// the caller's handler decides.
int FileNotEmpty(Context& ctx, const std::string& path);

}  // namespace cronella
