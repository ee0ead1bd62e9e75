// What the parts of the file system (files.cc, replace.cc) share and nobody else uses.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/failure.h"
#include "platform/files.h"

namespace cronella {
namespace files_detail {

/// Writes all of it; false in `ok` (errno set) when a write fails.
void WriteAllFd(int fd, const char* p, size_t n, bool* ok);
/// The directory of a host path.
std::string DirOf(const std::string& host);
/// "0644 bbs:bbs": what a sysop needs to see to mend a refusal.
std::string Permissions(const struct stat& st);
/// Gives a file just made (open as `fd`) the group access of its directory (`dir`), or the
/// exact mode and group of the file it replaces (`replaced`).
void ShareWith(int fd, const struct stat* dir, const struct stat* replaced);

/// Names the file of a failure that escapes `op`, unless a deeper call named its own.
template <class F>
auto OnFile(const std::string& dos, F&& op) -> decltype(op()) {
  try {
    return op();
  } catch (Failure& f) {
    if (f.file.empty()) f.file = dos;
    throw;
  }
}

}  // namespace files_detail

template <class F>
auto FileSystem::At(const std::string& dos, F&& op) -> decltype(op(std::declval<Place&>())) {
  return files_detail::OnFile(dos, [&] {
    Place place = Locate(dos);
    return op(place);
  });
}

}  // namespace cronella
