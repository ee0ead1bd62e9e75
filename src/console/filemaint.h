// File maintenance: pick files by a specification, then edit or view the chosen one.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

void FileMaintenance(Context& ctx);

/// The directory part of a file specification, which the chosen name is appended to: the
/// text up to and including its last backslash or slash, else its drive ("D:"), else empty.
std::string SpecDirectory(const std::string& spec);

/// What a specification finds: the names of the matching files in search order (directories
/// left out), or `rejected` when it is not a valid DOS file name pattern or names no directory.
struct SpecMatches {
  bool rejected = false;
  std::vector<std::string> names;
};
SpecMatches MatchSpecification(Context& ctx, const std::string& spec);

}  // namespace cronella
