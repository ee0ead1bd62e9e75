#include "platform/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <vector>

namespace cronella {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Ownership follows moves: exactly one owner closes, once, whatever path the owner leaves by.
TEST(UniqueFd, ClosesOnceWhereverItWasMoved) {
  int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd a(raw);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    std::vector<UniqueFd> kept;
    kept.push_back(std::move(b));
    kept.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));  // the vector grows: moves
    EXPECT_TRUE(IsOpen(raw));
    UniqueFd c;
    c = std::move(kept[0]);
    c = std::move(c);  // self-move keeps it
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFd, AssignmentClosesTheOldOneAndCloseReportsErrors) {
  int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
  UniqueFd a(first);
  a = UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(IsOpen(first));
  EXPECT_EQ(a.Close(), 0);
  EXPECT_EQ(a.Close(), 0);  // nothing held: nothing closed
  UniqueFd bad(1000000);    // never open
  EXPECT_EQ(bad.Close(), EBADF);
}

}  // namespace
}  // namespace cronella
