#include "platform/host.h"

#include <gtest/gtest.h>

namespace cronella {
namespace {

TEST(CommandTail, ArgumentsJoinedBySingleBlanks) {
  char prog[] = "prog", a[] = "/n3:10", b[] = "", c[] = " x ";
  char* none[] = {prog, nullptr};
  EXPECT_EQ(CommandTail(1, none), "");
  char* one[] = {prog, a, nullptr};
  EXPECT_EQ(CommandTail(2, one), "/n3:10");
  char* three[] = {prog, a, b, c, nullptr};
  EXPECT_EQ(CommandTail(4, three), "/n3:10   x ");
}

}  // namespace
}  // namespace cronella
