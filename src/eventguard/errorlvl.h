// Ending portcull with a DOS errorlevel.
#pragma once

namespace cronella {

/// Ends the run with `code` as exit status: throws ProgramEnd with the low eight bits, as DOS
/// keeps them (256 ends with 0). Every open lasts one operation, so no file is left open.
[[noreturn]] void Errorlevel(int code);

}  // namespace cronella
