#include "console/nodestatus.h"

namespace cronella {

// Not built yet.
void ShowNodeStatus(Context&) {}

}  // namespace cronella
