/*
 * Ends a run by exception, which RunPortcull turns into its return value.
 */
#include "eventguard/errorlvl.h"

#include "platform/failure.h"

namespace cronella {

void Errorlevel(int code) { throw ProgramEnd{code & 255}; }

}  // namespace cronella
