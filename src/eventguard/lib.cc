#include "eventguard/lib.h"

#include "platform/context.h"

namespace cronella {

int FileNotEmpty(Context& ctx, const std::string& path) {
  if (ctx.files.OpenRandom(path) > 0) return 1;
  ctx.files.Remove(path);
  return 0;
}

}  // namespace cronella
