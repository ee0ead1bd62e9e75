#include "console/filemaint.h"

namespace cronella {

// Not built yet.
void FileMaintenance(Context&) {}

}  // namespace cronella
