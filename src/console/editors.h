// The editors of the console's Applications menu: node setup, a node's event list, the
// monthly event.
#pragma once

#include "platform/context.h"

namespace cronella {

void NodeSetup(Context& ctx);
void ConfigureNodeEvents(Context& ctx);
void MonthlyEventEditor(Context& ctx);

}  // namespace cronella
