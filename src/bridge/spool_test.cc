#include "bridge/spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/testutil.h"

namespace cronella {
namespace bridge {
namespace {

// Answers and receipts are read and removed by the nodes' DOS, which may run as another user
// of the BBS's group: in a group-writable spool they are the group's whatever the umask.
TEST(Spool, AnswersAreTheSpoolGroupsWhateverTheUmask) {
  testing::TempDir dir;
  const gid_t group = geteuid() == 0 ? getegid() + 4242 : getegid();
  ASSERT_EQ(chown(dir.path().c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);
  const mode_t saved = umask(077);
  const bool written = WriteAtomically(dir.path(), "A1.ANS", "answer") &&
                       WriteAtomically(dir.path(), "A1.RUN", "1") &&
                       WriteAtomically(dir.path(), "A1.RUN", "2");  // a receipt beats again
  umask(saved);
  ASSERT_TRUE(written);
  for (const char* name : {"A1.ANS", "A1.RUN"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir.Host(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
    EXPECT_EQ(st.st_gid, group) << name;
  }
  EXPECT_EQ(dir.Read("A1.RUN"), "2");
}

}  // namespace
}  // namespace bridge
}  // namespace cronella
