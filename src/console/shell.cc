#include "console/shell.h"

namespace cronella {

// Not built yet.
void Shell(Context&, const std::vector<std::string>&) {}
void EditFile(Context&, const std::string&) {}

}  // namespace cronella
