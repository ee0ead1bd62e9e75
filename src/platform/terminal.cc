// Placeholder until the ncurses backend lands.
#include "platform/console.h"

namespace cronella {

std::unique_ptr<Console> OpenTerminalConsole() { return nullptr; }

}  // namespace cronella
