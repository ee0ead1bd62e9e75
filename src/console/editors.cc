#include "console/editors.h"

namespace cronella {

// Not built yet: the menu items show nothing and return to the console.
void NodeSetup(Context&) {}
void ConfigureNodeEvents(Context&) {}
void MonthlyEventEditor(Context&) {}

}  // namespace cronella
