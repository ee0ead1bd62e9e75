// The one table from host errors to failure numbers.
#include <cerrno>

#include "platform/failure.h"

namespace cronella {

// Looks only at the value passed in, not at errno itself, so a later call cannot disturb the
// result. Zero is no success here: it takes the default and gives 75.
int FailureFromErrno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    // Lasting refusals (EROFS) and passing ones (EBUSY, EAGAIN) all become 70, so the number alone
    // cannot tell whether waiting helps.
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EROFS:
    case EAGAIN: return kPermissionDenied;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EIO: return kDeviceIoError;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENAMETOOLONG:
    case EINVAL: return kBadFileName;
    case ENOMEM: return kOutOfMemory;
    case ENXIO:
    case ENODEV: return kDeviceUnavailable;
    case EISDIR: return kPathFileAccessError;
    default: return kPathFileAccessError;
  }
}

}  // namespace cronella
