// Checks a DOS file specification and expands it to a full path: drive, every directory from
// the root, 8.3 names, upper case.
#pragma once

#include <string>

#include "platform/drives.h"

namespace cronella {

enum FileSpecCode : int {
  kSpecValid = 0,
  kSpecInvalid = -1,
  kSpecNoDrive = 1,   // the drive cannot be selected
  kSpecNoDirectory = 2,
};

/// Sets `full` and `code` on every call; `full` is meaningful for codes 0 and 2.
void ExpandFileSpec(DriveServices& dos, const std::string& spec, const std::string& default_ext,
                    std::string& full, int& code);

}  // namespace cronella
