// The editors of the console's Applications menu: node setup, a node's event list, the
// monthly event.
#pragma once

#include "platform/context.h"

namespace cronella {

/// nodesetup.cc: add or edit a node; the automatic installation on an empty configuration.
void NodeSetup(Context& ctx);
/// eventlist.cc: a node's events, with Next, Edit, Del, Add, Quit and Help.
void ConfigureNodeEvents(Context& ctx);
/// monthlyedit.cc: the once-a-month event.
void MonthlyEventEditor(Context& ctx);

}  // namespace cronella
