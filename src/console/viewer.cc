#include "console/viewer.h"

namespace cronella {

// Not built yet.
void View(Context&, const std::string&) {}

}  // namespace cronella
