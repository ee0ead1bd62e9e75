// The node status display: each node's armed event and PCBoard's event switch; reads only.
#pragma once

#include "platform/context.h"

namespace cronella {

void ShowNodeStatus(Context& ctx);

}  // namespace cronella
