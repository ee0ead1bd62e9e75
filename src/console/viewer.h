// The built-in viewer, which also shows the help files.
#pragma once

#include <string>

#include "platform/context.h"

namespace cronella {

/// View(name): a help file name ("Menu.Hlp", ...) is looked up in the home directory; any
/// other name is a full DOS path.
void View(Context& ctx, const std::string& name);

}  // namespace cronella
