#include "bridge/answer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/spool.h"
#include "tests/testutil.h"

namespace cronella {
namespace bridge {
namespace {

TEST(BridgeAnswer, HeaderThenScreenLinesInCp437WithCrLf) {
  EXPECT_EQ(AnswerText("0012ABCD", 10, "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\nNode 2 is down.\n\n  \n"),
            "CRB 1 0012ABCD 10\r\n\xc9\xcd\xbb\r\nNode 2 is down.\r\n");
  EXPECT_EQ(AnswerText("0012ABCD", 0, "a\r\nb"), "CRB 1 0012ABCD 0\r\na\r\nb\r\n");
  EXPECT_EQ(AnswerText("", 251, ""), "CRB 1 00000000 251\r\n");
}

TEST(BridgeAnswer, OnlyTheLastLinesThatFitAreKept) {
  std::string output;
  for (int i = 0; i < 1000; ++i) output += "line " + std::to_string(i) + "\n";
  std::string answer = AnswerText("0012ABCD", 0, output);
  EXPECT_LE(answer.size(), kMaxAnswerBytes);
  EXPECT_GT(answer.size(), kMaxAnswerBytes - 20);
  EXPECT_NE(answer.find("\r\nline 999\r\n"), std::string::npos);
  EXPECT_EQ(answer.find("\r\nline 0\r\n"), std::string::npos);
  EXPECT_EQ(answer.compare(0, 19, "CRB 1 0012ABCD 0\r\nl"), 0);  // whole lines only
}

TEST(BridgeAnswer, WhatCp437CannotShowBecomesAQuestionMark) {
  EXPECT_EQ(Utf8ToCp437("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xff"), "\x82t\x82 ? ? ?");
}

TEST(BridgeSpool, RequestNamesAreWhatDosMakes) {
  for (const char* ok : {"NWLRBBMQ", "A", "0A1B2C3D", "AB_$~"}) EXPECT_TRUE(IsRequestName(ok)) << ok;
  for (const char* bad : {"", "NWLRBBMQX", "NWLRBBMQ.ANS", "lower", ".clock", "A B", "../X"})
    EXPECT_FALSE(IsRequestName(bad)) << bad;
}

TEST(BridgeSpool, AnAtomicWriteLeavesOnlyTheWholeFile) {
  testing::TempDir tmp;
  tmp.Write("X.ANS", "old");
  ASSERT_TRUE(WriteAtomically(tmp.path(), "X.ANS", "new text"));
  EXPECT_EQ(tmp.Read("X.ANS"), "new text");
  EXPECT_FALSE(tmp.Exists(".X.ANS.tmp"));
  EXPECT_FALSE(WriteAtomically(tmp.Host("missing"), "X.ANS", "text"));
}

TEST(BridgeSpool, LinksPlantedInTheSpoolAreNeitherReadNorWrittenThrough) {
  testing::TempDir tmp;
  tmp.Write("secret", "CRB 1\r\n");
  ASSERT_EQ(symlink(tmp.Host("secret").c_str(), tmp.Host("LINKED").c_str()), 0);
  ASSERT_EQ(symlink(tmp.Host("secret").c_str(), tmp.Host(".X.ANS.tmp").c_str()), 0);
  EXPECT_FALSE(Stat(tmp.Host("LINKED")));
  EXPECT_EQ(ReadHead(tmp.Host("LINKED"), 100), "");
  ASSERT_TRUE(WriteAtomically(tmp.path(), "X.ANS", "answer"));
  EXPECT_EQ(tmp.Read("secret"), "CRB 1\r\n");
  EXPECT_EQ(tmp.Read("X.ANS"), "answer");
}

// Answers and receipts are read and removed by the nodes' DOS, which may run as another user
// of the BBS's group: in a group-writable spool they are the group's whatever the umask.
TEST(BridgeSpool, AnswersAreTheSpoolGroupsWhateverTheUmask) {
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
