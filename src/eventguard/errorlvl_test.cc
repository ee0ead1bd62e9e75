/*
 * Checks the code carried by the exception, including values above 255: 266 is 256 + 10, so it
 * ends with 10.
 */
#include "eventguard/errorlvl.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace cronella {
namespace {

TEST(Errorlevel, EndsWithTheLowEightBits) {
  const struct {
    int code;
    int exit;
  } cases[] = {{0, 0}, {10, 10}, {70, 70}, {255, 255}, {256, 0}, {266, 10}};
  for (const auto& c : cases) {
    try {
      Errorlevel(c.code);
      // Reached only when the call comes back without throwing.
      ADD_FAILURE() << "Errorlevel(" << c.code << ") returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, c.exit) << c.code;
    }
  }
}

}  // namespace
}  // namespace cronella
