// Verification of every node's Cronella.dat, line by line; changes nothing on disk.
#pragma once

#include "platform/context.h"

namespace cronella {

void VerifyEventFiles(Context& ctx);

}  // namespace cronella
