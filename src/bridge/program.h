// One program run for a request: started as a child in its own process group, in a directory
// held open, with no terminal and no shell, its output collected from a pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/fd.h"

namespace cronella {
namespace bridge {

struct Started {
  pid_t pid = -1;       // -1: not started, and `failure` says why
  UniqueFd out;         // the read ends of its standard output and error, non-blocking: the
  UniqueFd err;         // screen, and the reasons a program gives for failing
  std::string failure;  // "cannot enter the directory: Permission denied", ...
};

/// Runs `args` (args[0] the program's path) in the directory `dir` (a descriptor, O_PATH is
/// enough) with standard input from /dev/null and the service's environment. A directory
/// that cannot be entered or a program that cannot be run is told here, not by an exit status.
Started StartProgram(const std::vector<std::string>& args, int dir);

/// Reads what `*out` holds now into `output`, of which the last `keep` bytes are kept; closes
/// `*out` at its end.
void DrainOutput(UniqueFd* out, std::string* output, size_t keep);

}  // namespace bridge
}  // namespace cronella
