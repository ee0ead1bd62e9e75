// File maintenance: pick files by a specification, then edit or view the chosen one.
#pragma once

#include "platform/context.h"

namespace cronella {

void FileMaintenance(Context& ctx);

}  // namespace cronella
