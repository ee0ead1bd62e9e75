/*
 * Exercises the answer and receipt texts, the naming and writing of spool files, node lists and
 * the claims on node directories. The text tests compare strings; the file tests use real files in
 * a temporary directory, which OpenDir opens because the spool and claim calls take a directory
 * descriptor and a name. Claim::Take gets its clock as a number, so a claim can be made old
 * without waiting. Some tests change or rely on state of the whole process (umask, user, process
 * number), so they restore it or do the work in a forked child.
 */
#include "bridge/answer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/claim.h"
#include "bridge/spool.h"
#include "tests/testutil.h"

namespace cronella {
namespace bridge {
namespace {

TEST(BridgeAnswer, HeaderThenScreenLinesInCp437WithCrLf) {
  // The three box characters take three UTF-8 bytes apiece and become one CP437 byte apiece. The
  // empty line and the line of blanks at the end are dropped.
  EXPECT_EQ(AnswerText("0012ABCD", 10, "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\nNode 2 is down.\n\n  \n"),
            "CRB 1 0012ABCD 10\r\n\xc9\xcd\xbb\r\nNode 2 is down.\r\n");
  // A CR LF in the output is not doubled, and a last line without a line end gets one.
  EXPECT_EQ(AnswerText("0012ABCD", 0, "a\r\nb"), "CRB 1 0012ABCD 0\r\na\r\nb\r\n");
  // An empty nonce is written as eight zeros, so the header keeps its fields; empty output leaves
  // the header alone.
  EXPECT_EQ(AnswerText("", 251, ""), "CRB 1 00000000 251\r\n");
}

TEST(BridgeAnswer, OnlyTheLastLinesThatFitAreKept) {
  std::string output;
  // With CR LF these lines come to 9890 bytes, more than twice what an answer may hold.
  for (int i = 0; i < 1000; ++i) output += "line " + std::to_string(i) + "\n";
  std::string answer = AnswerText("0012ABCD", 0, output);
  EXPECT_LE(answer.size(), kMaxAnswerBytes);
  EXPECT_GT(answer.size(), kMaxAnswerBytes - 20);
  EXPECT_NE(answer.find("\r\nline 999\r\n"), std::string::npos);
  EXPECT_EQ(answer.find("\r\nline 0\r\n"), std::string::npos);
  // The 19 characters are the 18 of the header and the "l" that starts the first kept line.
  EXPECT_EQ(answer.compare(0, 19, "CRB 1 0012ABCD 0\r\nl"), 0);  // whole lines only
}

TEST(BridgeAnswer, WhatCp437CannotShowBecomesAQuestionMark) {
  // One "?" stands for a whole character, whether it had three bytes or four; a stray byte that is
  // not UTF-8 gives one too.
  EXPECT_EQ(Utf8ToCp437("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xff"), "\x82t\x82 ? ? ?");
}

TEST(BridgeSpool, RequestNamesAreWhatDosMakes) {
  for (const char* ok : {"NWLRBBMQ", "A", "0A1B2C3D", "AB_$~"}) EXPECT_TRUE(IsRequestName(ok)) << ok;
  // The first long name has nine characters, one more than DOS allows. The last would lead out of
  // the node's directory.
  for (const char* bad : {"", "NWLRBBMQX", "NWLRBBMQ.ANS", "lower", ".clock", "A B", "../X"})
    EXPECT_FALSE(IsRequestName(bad)) << bad;
}

// The temporary directory opened as the service opens a node directory.
struct OpenDir {
  explicit OpenDir(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~OpenDir() { if (fd >= 0) close(fd); }
  int fd;
};

TEST(BridgeSpool, TheServiceKnowsItsOwnFilesByName) {
  EXPECT_EQ(RequestOf("NWLRBBMQ.ANS"), "NWLRBBMQ");
  EXPECT_EQ(RequestOf("A.RUN"), "A");
  // The part before the extension must itself be a request name, which rules out lower case,
  // nothing at all and eleven characters.
  for (const char* other : {"NWLRBBMQ", "README.ANS.X", "lower.ANS", ".ANS", "TOOLONGNAME.RUN"})
    EXPECT_EQ(RequestOf(other), "") << other;
  // Temporaries count with and without the host and process number, so leftovers of either form
  // are recognised.
  for (const char* own : {".NWLRBBMQ.ANS.tmp", ".A.RUN.tmp", ".A.RUN.bbs1-42.tmp", ".clock-bbs1-42",
                          ".claim", ".N12.claim"})
    EXPECT_TRUE(OwnDotFile(own)) << own;
  // What others leave (an editor's backup, a dot file in a request's form) is not removed as ours.
  for (const char* other : {".notes.tmp", ".NWLRBBMQ.tmp", ".A.RUNx.tmp", ".A.RUN.x", "NWLRBBMQ.ANS", ".profile", "claim"})
    EXPECT_FALSE(OwnDotFile(other)) << other;
}

TEST(BridgeSpool, AnAtomicWriteLeavesOnlyTheWholeFile) {
  for (Flush flush : {Flush::kNone, Flush::kFile, Flush::kFileAndName}) {
    testing::TempDir tmp;
    tmp.Write("X.ANS", "old");
    OpenDir dir(tmp.path());
    ASSERT_TRUE(WriteAtomically(dir.fd, "X.ANS", "new text", flush));
    EXPECT_EQ(tmp.Read("X.ANS"), "new text");
    EXPECT_EQ(Entries(dir.fd), std::vector<std::string>{"X.ANS"});
    // A descriptor of -1 names no directory, so the write has to fail and not fall back to the
    // current directory.
    EXPECT_FALSE(WriteAtomically(-1, "X.ANS", "text", flush));
    // A directory in the answer's place: nothing written, no temporary left.
    ASSERT_EQ(mkdir(tmp.Host("D.ANS").c_str(), 0755), 0);
    EXPECT_FALSE(WriteAtomically(dir.fd, "D.ANS", "text", flush));
    // The reason must still be in errno after the temporary was cleaned up, since callers report
    // it from there.
    EXPECT_EQ(errno, EISDIR);
    // The two entries are X.ANS and D.ANS; a third would be a temporary left behind.
    EXPECT_EQ(Entries(dir.fd).size(), 2u);
  }
}

TEST(BridgeSpool, LinksPlantedInTheSpoolAreNeitherReadNorWrittenThrough) {
  testing::TempDir tmp;
  tmp.Write("secret", "CRB 1\r\n");
  ASSERT_EQ(symlink(tmp.Host("secret").c_str(), tmp.Host("LINKED").c_str()), 0);
  ASSERT_EQ(symlink(tmp.Host("secret").c_str(), tmp.Host(".X.ANS.tmp").c_str()), 0);
  ASSERT_EQ(mkfifo(tmp.Host("FIFO").c_str(), 0600), 0);
  OpenDir dir(tmp.path());
  std::optional<FileInfo> link = StatAt(dir.fd, "LINKED");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->Regular());
  EXPECT_STREQ(KindOf(link->type), "a symbolic link");
  // The target does hold text, so an empty result shows that the link was not followed.
  EXPECT_EQ(ReadHeadAt(dir.fd, "LINKED", 100), "");
  EXPECT_EQ(ReadHeadAt(dir.fd, "FIFO", 100), "");  // and no wait for a writer
  // Under this service's own temporary name too, as one of the same number left it.
  const std::string own = ".X.ANS." + HostName() + "-" + std::to_string(getpid()) + ".tmp";
  // This name must match the one WriteAtomically builds for this process, or the link would not be
  // in its way and the test would prove nothing.
  ASSERT_EQ(symlink(tmp.Host("secret").c_str(), tmp.Host(own).c_str()), 0);
  ASSERT_TRUE(WriteAtomically(dir.fd, "X.ANS", "answer", Flush::kFileAndName));
  EXPECT_FALSE(tmp.Exists(own));
  EXPECT_EQ(tmp.Read("secret"), "CRB 1\r\n");
  EXPECT_EQ(tmp.Read("X.ANS"), "answer");
}

// Answers and receipts are read and removed by the nodes' DOS, which may run as another user
// of the BBS's group: in a group-writable spool they are the group's whatever the umask.
TEST(BridgeSpool, AnswersAreTheSpoolGroupsWhateverTheUmask) {
  testing::TempDir dir;
  // Root can give the directory a group other than its own, which shows that files take the
  // directory's group and not the process's. Another user can count only on its own group.
  const gid_t group = geteuid() == 0 ? getegid() + 4242 : getegid();
  ASSERT_EQ(chown(dir.path().c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);
  // Under this mask a plain create with mode 0660 would end up as 0600, closed to the group.
  const mode_t saved = umask(077);
  OpenDir spool(dir.path());
  const bool written = WriteAtomically(spool.fd, "A1.ANS", "answer", Flush::kFileAndName) &&
                       WriteAtomically(spool.fd, "A1.RUN", "1", Flush::kFileAndName) &&
                       WriteAtomically(spool.fd, "A1.RUN", "2", Flush::kNone);  // a beat
  // Restored before the first ASSERT below, which would leave the test and pass the mask on to
  // later tests.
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

TEST(BridgeSpool, ARequestRewrittenInPlaceIsNotTheSameFile) {
  testing::TempDir tmp;
  tmp.Write("NWLRBBMQ", "CRB 1\r\n");
  OpenDir dir(tmp.path());
  FileInfo first = *StatAt(dir.fd, "NWLRBBMQ");
  EXPECT_TRUE(first.SameAs(*StatAt(dir.fd, "NWLRBBMQ")));
  // Same name, same inode, same size, as DOSBox rewrites a name it hands out again.
  struct timespec later[2] = {{0, UTIME_OMIT}, {first.mtime, (first.mtime_ns % 1000000000 + 1000) % 1000000000}};
  // Only the modification time moves, by 1000 ns. The remainder keeps the field below a full
  // second, as the call demands: 999999500 becomes 500, which still differs.
  ASSERT_EQ(utimensat(dir.fd, "NWLRBBMQ", later, 0), 0);
  FileInfo second = *StatAt(dir.fd, "NWLRBBMQ");
  EXPECT_EQ(second.ino, first.ino);
  EXPECT_FALSE(second.SameAs(first));
}

TEST(BridgeReceipt, CountAndStateAreReadBack) {
  std::optional<Receipt> r = ParseReceipt(ReceiptText("0012ABCD", 41, "running"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nonce, "0012ABCD");
  EXPECT_EQ(r->count, 41u);
  EXPECT_EQ(r->state, "running");
  r = ParseReceipt("CRB 1 0012ABCD 7\r\n");  // an older service's receipt
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 7u);
  EXPECT_EQ(r->state, "");
  // In turn: empty text, no count, a count that is not a number, and another format number.
  for (const char* bad : {"", "CRB 1 0012ABCD\r\n", "CRB 1 0012ABCD x\r\n", "CRB 2 0012ABCD 1\r\n"})
    EXPECT_FALSE(ParseReceipt(bad)) << bad;
}

TEST(BridgeNodes, AListOfNodesAndRanges) {
  EXPECT_EQ(ParseNodeList("1-4,9"), (std::set<int>{1, 2, 3, 4, 9}));
  EXPECT_EQ(ParseNodeList("7"), (std::set<int>{7}));
  EXPECT_EQ(ParseNodeList("3-3,1"), (std::set<int>{1, 3}));
  // Sorted, the ranges are 1-6, 2-3, 5-9 and 7. The first gives 1 to 6, the second nothing new,
  // the third 7 to 9, the last nothing.
  EXPECT_EQ(ParseNodeList("5-9,1-6,7,2-3"), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The longest number cannot overflow: reading stops once the value passes 65535, here after five
  // digits.
  for (const char* bad : {"", "0", "1-", "-4", "4-1", "1,,2", "1 2", "a", "1-70000", "99999999999"})
    EXPECT_FALSE(ParseNodeList(bad)) << bad;
  EXPECT_EQ(NodeNumber("N12"), 12);
  EXPECT_EQ(NodeNumber("n3"), 3);
  // 0 means "not a node", so N0 cannot be told from a name of another form.
  for (const char* other : {"N", "NODE1", "N1A", "X1", "N0", ""}) EXPECT_EQ(NodeNumber(other), 0) << other;
}

TEST(BridgeNodes, AClaimHeldByOneServiceIsRefusedToTheNext) {
  testing::TempDir tmp;
  OpenDir dir(tmp.path());
  std::string holder;
  auto first = std::make_unique<Claim>();
  ASSERT_EQ(first->Take(dir.fd, ".N1.claim", 0, &holder), Claim::kTaken) << holder;
  EXPECT_NE(tmp.Read(".N1.claim").find(" pid=" + std::to_string(getpid()) + " "), std::string::npos);
  Claim second;
  // Both claims belong to this process, and a claim naming its own process is not refused for its
  // text. Only the lock can refuse here, which works because an OFD lock belongs to the open file
  // and not to the process.
  EXPECT_EQ(second.Take(dir.fd, ".N1.claim", 0, &holder), Claim::kHeld);
  EXPECT_NE(holder.find("pid " + std::to_string(getpid()) + " on host "), std::string::npos) << holder;
  first.reset();  // the first service ends: its lock goes with it
  Claim third;
  // The file still names this process, but the lock is free, so the claim is taken.
  EXPECT_EQ(third.Take(dir.fd, ".N1.claim", 0, &holder), Claim::kTaken) << holder;
}

TEST(BridgeSpool, AnAnswerIsWrittenThroughATemporaryOfThisServiceAlone) {
  testing::TempDir tmp;
  OpenDir dir(tmp.path());
  // Another service's temporary under the name all services once shared, mid-write.
  ASSERT_EQ(mkdir((tmp.path() + "/.A.ANS.tmp").c_str(), 0755), 0);
  // A directory cannot be opened for writing, so success shows that the temporary had another
  // name.
  ASSERT_TRUE(WriteAtomically(dir.fd, "A.ANS", "CRB 1 00000001 0\r\n", Flush::kFileAndName));
  EXPECT_EQ(tmp.Read("A.ANS"), "CRB 1 00000001 0\r\n");
  std::vector<std::string> names = Entries(dir.fd);
  // A directory is read in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".A.ANS.tmp", "A.ANS"}));
}

TEST(BridgeNodes, AClaimThatCannotBeMadeIsNeverTaken) {
  testing::TempDir tmp;
  OpenDir dir(tmp.path());
  // The link's target does not exist: a create that followed the link would make a file there.
  ASSERT_EQ(symlink("elsewhere", (tmp.path() + "/.N1.claim").c_str()), 0);
  ASSERT_EQ(mkdir((tmp.path() + "/.N2.claim").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((tmp.path() + "/.N3.claim").c_str(), 0666), 0);
  struct Case {
    const char* name;
    const char* detail;
  } cases[] = {
      {".N1.claim", "its claim file is a symbolic link"},
      {".N2.claim", "its claim file is a directory"},
      {".N3.claim", "its claim file is a FIFO"},
  };
  for (const Case& c : cases) {
    Claim claim;
    std::string detail;
    EXPECT_EQ(claim.Take(dir.fd, c.name, 0, &detail), Claim::kFailed) << c.name;
    EXPECT_EQ(detail, c.detail) << c.name;
  }
  // The rest needs root, which alone can switch to another user; root itself is not stopped by
  // file modes.
  if (geteuid() != 0) return;
  // As another user: a claim file it may not write, or not even read.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
  tmp.Write(".N4.claim", "");
  tmp.Write(".N5.claim", "");
  // The directory is open to all, so a refusal can come only from the file: .N4.claim may be read
  // but not written, .N5.claim neither.
  ASSERT_EQ(chmod((tmp.path() + "/.N4.claim").c_str(), 0644), 0);
  ASSERT_EQ(chmod((tmp.path() + "/.N5.claim").c_str(), 0), 0);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. This happens
    // in a child since there is no way back to root.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    for (const char* name : {".N4.claim", ".N5.claim"}) {
      Claim claim;
      std::string detail;
      // A failed expectation in the child would not reach the parent's test result, so the exit
      // status tells which step failed.
      if (claim.Take(dir.fd, name, 0, &detail) != Claim::kFailed) _exit(11);
      if (detail != "its claim file: Permission denied") _exit(12);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(BridgeNodes, AHolderNoticesThatItsClaimFileIsNoLongerItsOwn) {
  testing::TempDir tmp;
  OpenDir dir(tmp.path());
  const std::string path = tmp.path() + "/.N1.claim";
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* why;
  } cases[] = {
      {"removed", [&] { unlink(path.c_str()); }, "its claim file was removed"},
      {"replaced", [&] { tmp.Write(".N1.claim.new", ""); rename((path + ".new").c_str(), path.c_str()); },
       "its claim file was replaced"},
      {"replaced by a link", [&] { unlink(path.c_str()); EXPECT_EQ(symlink("x", path.c_str()), 0); },
       "its claim file was replaced"},
      {"taken by a service of another host whose lock this host does not see",
       [&] { tmp.Write(".N1.claim", "cronella-bridge host=bbs2 pid=4711 renewed=2026-03-15 03:10:00\n"); },
       "its claim file names cronella-bridge pid 4711 on host bbs2"},
  };
  for (const Case& c : cases) {
    // Clears what the case before left: its link or foreign text would make this Take fail or be
    // refused.
    unlink(path.c_str());
    Claim claim;
    std::string why;
    ASSERT_EQ(claim.Take(dir.fd, ".N1.claim", 0, &why), Claim::kTaken) << why;
    EXPECT_TRUE(claim.Renew(&why)) << c.what;
    c.change();
    // Renew checks before it writes, so another service's name is not overwritten. Removal and
    // replacement show in the device and inode of the name; in the last case only the text gives
    // the other service away.
    EXPECT_FALSE(claim.Renew(&why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
  // A clean stop leaves a claim that names nobody, for the next service to take at once.
  unlink(path.c_str());
  {
    Claim claim;
    std::string why;
    ASSERT_EQ(claim.Take(dir.fd, ".N1.claim", 0, &why), Claim::kTaken) << why;
    // Release empties the file but keeps it, so the next Take finds no name and need not ask how
    // old the claim is.
    claim.Release();
  }
  EXPECT_EQ(tmp.Read(".N1.claim"), "");
}

TEST(BridgeNodes, AFreshClaimOfAnotherLiveServiceCountsWhateverTheLockSays) {
  testing::TempDir tmp;
  OpenDir dir(tmp.path());
  char self[256] = "";
  gethostname(self, sizeof self - 1);
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  // Until it is waited for, an ended child still answers kill(pid, 0) and would pass for alive.
  waitpid(dead, nullptr, 0);
  // Process 1 counts as alive even when this user may not signal it, because EPERM also means that
  // it exists. The limit itself is still fresh: 20 seconds are held, 21 are taken.
  struct Case {
    const char* what;
    std::string host;
    long pid;
    long long age;  // seconds since the claim was renewed
    Claim::Outcome outcome;
  } cases[] = {
      {"a live process here, renewed just now", self, 1, 0, Claim::kHeld},
      {"another host, renewed just now", "bbs2", 4711, 0, Claim::kHeld},
      {"another host, renewed within the limit", "bbs2", 4711, kClaimStale, Claim::kHeld},
      {"another host, not renewed for too long", "bbs2", 4711, kClaimStale + 1, Claim::kTaken},
      {"a process here that has ended", self, dead, 0, Claim::kTaken},
      {"this very process", self, getpid(), 0, Claim::kTaken},
  };
  // Without locks, and with a lock that is granted (sshfs and bindfs keep locks local to a host).
  for (bool locks : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(locks ? "the lock granted" : "no locks");
      // Written anew for every case, since a claim that was taken now names this process.
      tmp.Write(".N1.claim", "cronella-bridge host=" + c.host + " pid=" + std::to_string(c.pid) +
                                 " renewed=2026-03-15 03:10:00\n");
      long long mtime = StatAt(dir.fd, ".N1.claim")->mtime;
      Claim claim;
      if (!locks) claim.SimulateNoLocks();
      std::string holder;
      // Age is the given clock less the file's modification time; the "renewed=" text is for
      // people and is not compared.
      EXPECT_EQ(claim.Take(dir.fd, ".N1.claim", mtime + c.age, &holder), c.outcome) << c.what;
      if (c.outcome == Claim::kHeld) {
        EXPECT_EQ(holder, "cronella-bridge pid " + std::to_string(c.pid) + " on host " + c.host) << c.what;
      } else {
        EXPECT_NE(tmp.Read(".N1.claim").find(" pid=" + std::to_string(getpid()) + " "), std::string::npos)
            << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace bridge
}  // namespace cronella
