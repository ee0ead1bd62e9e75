#include "eventguard/lib.h"

#include "platform/context.h"
#include "platform/failure.h"

namespace cronella {

int FileNotEmpty(Context& ctx, const std::string& path) {
  // Only read: a read-only file is tested as any other, and a missing one is not created.
  int64_t length = 0;
  try {
    length = ctx.files.Length(path);  // a FIFO or a device is no file: failure 75
  } catch (const Failure& f) {
    if (f.number != kFileNotFound) throw;
    return 0;
  }
  if (length > 0) return 1;
  ctx.files.Remove(path);
  return 0;
}

}  // namespace cronella
