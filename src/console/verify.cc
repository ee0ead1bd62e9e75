#include "console/verify.h"

namespace cronella {

// Not built yet.
void VerifyEventFiles(Context&) {}

}  // namespace cronella
