#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/failure.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::FailureOf;
using testing::TestEnv;

TEST(LineReader, SplitsCrLfAndBareLfAndEndsAtAClosingCtrlZ) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\r\nb\r\n\x1a"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r\nb\x1a\x1a"), (Lines{"a", "b"}));
  // A stray Ctrl-Z inside the file is a character of its line: what follows is not lost.
  EXPECT_EQ(SplitLines("a\r\nb\x1a" "c\r\nd\r\n"), (Lines{"a", "b\x1a" "c", "d"}));
  EXPECT_EQ(SplitLines("a\x1a\r\nb\r\n"), (Lines{"a\x1a", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
  LineReader r("x\r\n");
  EXPECT_EQ(r.Next(), "x");
  try {
    r.Next();
    FAIL() << "read past the end";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kInputPastEnd);
  }
}

// The whole-text splits give, line by line, what the reader gives: the line, its ending, and
// line n by itself.
TEST(LineReader, WholeTextSplitsAgreeWithTheReader) {
  const std::string texts[] = {"a\r\nb\nc",   "a\r\n\r\nb\r\n", "a\r\nb\r\n\x1a", "a\rb\r",
                               "a\r\nb\r",    "\r\n\n\r",       "x\x1a" "y\n\x1a\x1a", "\x1a",
                               "",            "\n",            "only"};
  for (const std::string& text : texts) {
    std::vector<std::string> lines{"before"}, ends{"before"};
    AppendLines(text, lines, &ends);
    LineReader r(text);
    size_t i = 1;
    for (; !r.AtEnd(); ++i) {
      std::string ending;
      const std::string line = r.Next(&ending);
      ASSERT_LT(i, lines.size()) << text;
      EXPECT_EQ(lines[i], line) << text;
      EXPECT_EQ(ends[i], ending) << text;
      EXPECT_EQ(LineOfText(text, i), line) << text;
    }
    EXPECT_EQ(lines.size(), i) << text;
    EXPECT_EQ(ends.size(), i) << text;
    EXPECT_EQ(LineOfText(text, i), "") << text;
  }
}

TEST(FileSystem, LooksNamesUpIgnoringCaseAndCreatesInUpperCase) {
  TestEnv env;
  env.dir.MakeDir("pcb/Node1");
  env.dir.Write("pcb/Node1/pcboard.dat", "x\r\n");
  FileSystem& fs = *env.files;
  EXPECT_TRUE(fs.IsFile("C:\\PCB\\NODE1\\PCBOARD.DAT"));
  EXPECT_EQ(fs.ReadAll("c:\\pcb\\node1\\PCBoard.dat"), "x\r\n");
  fs.Append("C:\\PCB\\NODE1\\Event.sys", "ECHO OFF\r\n");
  EXPECT_TRUE(env.dir.Exists("pcb/Node1/EVENT.SYS"));
  // An existing name keeps its spelling when it is rewritten whole.
  fs.Replace("C:\\PCB\\NODE1\\PCBOARD.DAT", "y\r\n");
  EXPECT_EQ(env.dir.Read("pcb/Node1/pcboard.dat"), "y\r\n");
  EXPECT_FALSE(env.dir.Exists("pcb/Node1/PCBOARD.DAT"));
}

TEST(FileSystem, DotDotStopsAtTheDriveRoot) {
  TestEnv env;
  env.dir.Write("ROOT.TXT", "r");
  EXPECT_EQ(env.files->ReadAll("C:\\..\\..\\ROOT.TXT"), "r");
}

// A directory's text is taken apart once and then found again: each spelling of a path still
// lands where its own components say, asked first or again.
TEST(FileSystem, EachSpellingOfAPathLandsWhereItsComponentsSay) {
  TestEnv env;
  env.dir.MakeDir("pcb/Node1");
  env.dir.MakeDir("pcb/Node2");
  env.dir.Write("pcb/Node1/F.TXT", "1");
  env.dir.Write("pcb/Node2/F.TXT", "2");
  env.dir.Write("pcb/F.TXT", "p");
  const struct {
    const char* dos;
    const char* holds;  // nullptr: no file there
  } cases[] = {
      {"C:\\PCB\\NODE1\\F.TXT", "1"},           {"C:\\PCB\\NODE1\\..\\NODE2\\F.TXT", "2"},
      {"c:/pcb/node2/f.txt", "2"},               {"C:\\PCB\\NODE2\\.\\F.TXT", "2"},
      {"C:\\PCB\\NODE1\\..\\F.TXT", "p"},        {"C:\\PCB\\NODE1\\F.TXT\\..", nullptr},
      {"C:\\PCB\\NODE1\\.", nullptr},            {"C:\\PCB\\NODE3\\F.TXT", nullptr},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) {
      SCOPED_TRACE(c.dos);
      EXPECT_EQ(env.files->IsFile(c.dos), c.holds != nullptr);
      if (c.holds) {
        EXPECT_EQ(env.files->ReadAll(c.dos), c.holds);
      }
    }
}

TEST(FileSystem, FailuresCarryTheirNumbers) {
  TestEnv env;
  testing::TestFileSystem& fs = *env.files;
  EXPECT_EQ(FailureOf([&] { fs.ReadAll("C:\\MISSING.TXT"); }), kFileNotFound);
  EXPECT_EQ(FailureOf([&] { fs.ReadAll("C:\\NODIR\\MISSING.TXT"); }), kPathNotFound);
  EXPECT_EQ(FailureOf([&] { fs.ReadAll("Q:\\FILE.TXT"); }), kPathNotFound);
  EXPECT_EQ(FailureOf([&] { fs.Remove("C:\\MISSING.TXT"); }), kFileNotFound);
  env.dir.Write("A.TXT", "a");
  fs.InjectFault("C:\\A.TXT", kPermissionDenied, 2);
  EXPECT_EQ(FailureOf([&] { fs.ReadAll("C:\\A.TXT"); }), kPermissionDenied);
  EXPECT_EQ(FailureOf([&] { fs.Length("C:\\A.TXT"); }), kPermissionDenied);
  EXPECT_EQ(fs.ReadAll("C:\\A.TXT"), "a");
}

// A control character (a NUL above all, which the host would take as the end of the name)
// makes no file name: climbing out of the drive through it is impossible.
TEST(FileSystem, ControlCharactersMakeABadFileName) {
  TestEnv env;
  FileSystem& fs = *env.files;
  env.dir.Write("A.TXT", "a");
  const std::string names[] = {std::string("C:\\A.TXT\0\\..\\..\\etc\\passwd", 24),
                               "C:\\A.TXT\r", "C:\\A\x1b.TXT", "C:\\A\x7f.TXT"};
  for (const std::string& name : names) {
    EXPECT_EQ(FailureOf([&] { fs.ReadAll(name); }), kBadFileName);
    EXPECT_EQ(FailureOf([&] { fs.Append(name, "x"); }), kBadFileName);
    EXPECT_EQ(FailureOf([&] { fs.Replace(name, "x"); }), kBadFileName);
    EXPECT_EQ(FailureOf([&] { fs.Locked(name, [] {}); }), kBadFileName);
    EXPECT_FALSE(fs.IsFile(name));
  }
  EXPECT_EQ(env.dir.Read("A.TXT"), "a");
}

// Replace's temporary files: an 8.3 name, none left after a rewrite, and those of a writer
// that died are swept by the next rewrite in their directory, while a live writer's stay.
TEST(FileSystem, TemporaryFilesOfDeadWritersAreSwept) {
  TestEnv env;
  FileSystem& fs = *env.files;
  env.dir.MakeDir("NODE");
  auto listing = [&] {
    std::vector<std::string> names;
    for (const DirEntry& e : env.drives->Search("C:\\NODE\\*.*")) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  // "~CR" + the process number in five base-36 digits + ".$" + two characters.
  auto temp_of = [](pid_t pid, const char* tail) {
    std::string digits;
    for (unsigned long p = static_cast<unsigned long>(pid), i = 0; i < 5; ++i, p /= 36)
      digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[p % 36]);
    return "~CR" + digits + ".$" + tail;
  };
  // A dead writer: a child that ends as a kill -9 would leave it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  env.dir.Write("NODE/" + temp_of(child, "AB"), "half");
  // A live writer: this process's parent, alive while the test runs.
  const std::string live = temp_of(getppid(), "Z9");
  env.dir.Write("NODE/" + live, "busy");
  env.dir.Write("NODE/~CRNOTUS.TXT", "not ours");
  ASSERT_EQ(listing().size(), 3u);

  fs.Replace("C:\\NODE\\PCBOARD.DAT", "new");
  EXPECT_EQ(listing(), (std::vector<std::string>{"PCBOARD.DAT", live, "~CRNOTUS.TXT"}));
  EXPECT_EQ(env.dir.Read("NODE/PCBOARD.DAT"), "new");
}

TEST(FileSystem, CopyReplacesALongerDestinationWhole) {
  TestEnv env;
  env.dir.Write("PCBOARD.DAT", "short");
  env.dir.Write("PCBOARD.DA$", "a much longer old backup");
  env.files->Copy("C:\\PCBOARD.DAT", "C:\\PCBOARD.DA$");
  EXPECT_EQ(env.dir.Read("PCBOARD.DA$"), "short");
}

// A copy onto a destination that already holds the same bytes writes nothing; whatever the
// destination held before, the backup ends as an exact copy.
TEST(FileSystem, ACopyAlwaysEndsAsAnExactCopy) {
  TestEnv env;
  FileSystem& fs = *env.files;
  env.dir.Write("PCBOARD.DAT", "settings");
  fs.Copy("C:\\PCBOARD.DAT", "C:\\PCBOARD.DA$");
  struct stat before {};
  ASSERT_EQ(stat(env.dir.Host("PCBOARD.DA$").c_str(), &before), 0);
  fs.Copy("C:\\PCBOARD.DAT", "C:\\PCBOARD.DA$");
  struct stat after {};
  ASSERT_EQ(stat(env.dir.Host("PCBOARD.DA$").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "an exact copy already: not written again";
  env.dir.Write("PCBOARD.DA$", "SETTINGS");  // changed in place, same length
  fs.Copy("C:\\PCBOARD.DAT", "C:\\PCBOARD.DA$");
  EXPECT_EQ(env.dir.Read("PCBOARD.DA$"), "settings");
  std::remove(env.dir.Host("PCBOARD.DA$").c_str());
  fs.Copy("C:\\PCBOARD.DAT", "C:\\PCBOARD.DA$");
  EXPECT_EQ(env.dir.Read("PCBOARD.DA$"), "settings");
  env.dir.Write("PCBOARD.DAT", "newer");
  fs.Copy("C:\\PCBOARD.DAT", "C:\\PCBOARD.DA$");
  EXPECT_EQ(env.dir.Read("PCBOARD.DA$"), "newer");
}

TEST(FileSystem, RecordsReadShortAtTheEnd) {
  TestEnv env;
  env.files->WriteAt("C:\\REC.DAT", 4, "xy");
  EXPECT_EQ(env.files->Length("C:\\REC.DAT"), 6);
  EXPECT_EQ(env.files->ReadAt("C:\\REC.DAT", 0, 10), std::string("\0\0\0\0xy", 6));
  EXPECT_EQ(env.files->ReadAt("C:\\REC.DAT", 6, 10), "");
}

}  // namespace
}  // namespace cronella

namespace cronella {
namespace {

// Read-modify-write under the lock from several processes at once: no update is lost, even
// though each step opens and closes the file through descriptors of its own.
TEST(FileSystem, LockedMakesReadModifyWriteOneStepAcrossProcesses) {
  testing::TestEnv env;
  const std::string path = "C:\\COUNT.DAT";
  env.files->WriteAt(path, 0, std::string(8, '\0'));
  constexpr int kProcs = 8, kRounds = 50;
  const std::vector<int> statuses = testing::InChildren(kProcs, [&](int) {
    for (int i = 0; i < kRounds; ++i) {
      env.files->Locked(path, [&] {
        std::string v = env.files->ReadAt(path, 0, 8);
        long long n = 0;
        for (int b = 0; b < 8; ++b) n |= static_cast<long long>(static_cast<unsigned char>(v[b])) << (8 * b);
        ++n;
        for (int b = 0; b < 8; ++b) v[b] = static_cast<char>(n >> (8 * b));
        env.files->WriteAt(path, 0, v);
      });
    }
  });
  for (int status : statuses) EXPECT_EQ(status, 0);
  std::string v = env.files->ReadAt(path, 0, 8);
  long long n = 0;
  for (int b = 0; b < 8; ++b) n |= static_cast<long long>(static_cast<unsigned char>(v[b])) << (8 * b);
  EXPECT_EQ(n, kProcs * kRounds);
}

}  // namespace
}  // namespace cronella

namespace cronella {
namespace {

using testing::TestEnv;

// Each directory is opened and listed once per run; what another program changes meanwhile is
// still seen: a file it made, one it removed, one it spelt anew, a directory it made again.
TEST(FileSystemListing, ChangesByAnotherProgramAreSeen) {
  TestEnv env;
  FileSystem& fs = *env.files;
  env.dir.MakeDir("NODE");
  env.dir.Write("NODE/PCBoard.dat", "one\r\n");
  EXPECT_EQ(fs.ReadAll("C:\\NODE\\PCBOARD.DAT"), "one\r\n");  // listed now
  EXPECT_FALSE(fs.IsFile("C:\\NODE\\EVENT.SYS"));
  struct Change {
    const char* what;
    std::function<void()> change;
    std::function<void()> expect;
  };
  const std::vector<Change> changes = {
      {"made", [&] { env.dir.Write("NODE/event.sys", "e"); },
       [&] {
         EXPECT_TRUE(fs.IsFile("C:\\NODE\\EVENT.SYS"));
         EXPECT_EQ(fs.ReadAll("C:\\NODE\\Event.Sys"), "e");
       }},
      {"removed", [&] { std::remove(env.dir.Host("NODE/event.sys").c_str()); },
       [&] {
         EXPECT_FALSE(fs.IsFile("C:\\NODE\\EVENT.SYS"));
         EXPECT_EQ(testing::FailureOf([&] { fs.ReadAll("C:\\NODE\\EVENT.SYS"); }), kFileNotFound);
       }},
      {"spelt anew, then rewritten",
       [&] {
         std::remove(env.dir.Host("NODE/PCBoard.dat").c_str());
         env.dir.Write("NODE/PCBOARD.DAT", "two\r\n");
       },
       [&] {
         fs.Replace("C:\\NODE\\PCBoard.dat", "three\r\n");
         EXPECT_EQ(env.dir.Read("NODE/PCBOARD.DAT"), "three\r\n");
         EXPECT_FALSE(env.dir.Exists("NODE/PCBoard.dat"));  // one file, not two spellings
       }},
      {"spelt anew, then read and copied",
       [&] {
         std::remove(env.dir.Host("NODE/PCBOARD.DAT").c_str());
         env.dir.Write("NODE/pcboard.dat", "four\r\n");
       },
       [&] {
         EXPECT_EQ(fs.ReadAll("C:\\NODE\\PCBoard.dat"), "four\r\n");
         fs.Copy("C:\\NODE\\PCBoard.dat", "C:\\NODE\\PCBOARD.DAT");  // itself: no change
         EXPECT_EQ(env.dir.Read("NODE/pcboard.dat"), "four\r\n");
         EXPECT_FALSE(env.dir.Exists("NODE/PCBOARD.DAT"));
       }},
      {"directory made again",
       [&] {
         std::filesystem::remove_all(env.dir.Host("NODE"));
         env.dir.MakeDir("NODE");
         env.dir.Write("NODE/PCBoard.dat", "five\r\n");
       },
       [&] {
         EXPECT_EQ(fs.ReadAll("C:\\NODE\\PCBoard.dat"), "five\r\n");
         fs.Append("C:\\NODE\\LOG.TXT", "x");
         EXPECT_EQ(env.dir.Read("NODE/LOG.TXT"), "x");
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    c.expect();
  }
}

// The run's own creates, renames and removes keep the listing right without a new look.
TEST(FileSystemListing, TheRunsOwnChangesAreInTheListing) {
  TestEnv env;
  FileSystem& fs = *env.files;
  env.dir.MakeDir("NODE");
  fs.Replace("C:\\NODE\\Cronella.dat", "a");
  EXPECT_TRUE(fs.IsFile("C:\\NODE\\CRONELLA.DAT"));
  fs.Copy("C:\\NODE\\Cronella.dat", "C:\\NODE\\Cronella.da$");
  EXPECT_EQ(fs.ReadAll("C:\\NODE\\cronella.da$"), "a");
  fs.Remove("C:\\NODE\\CRONELLA.DAT");
  EXPECT_FALSE(fs.IsFile("C:\\NODE\\Cronella.dat"));
  fs.Append("C:\\NODE\\Cronella.dat", "b");
  EXPECT_EQ(fs.ReadAll("C:\\NODE\\Cronella.dat"), "b");
  // Spelt as first made: no second file under another case.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(env.dir.Host("NODE")))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CRONELLA.DA$", "CRONELLA.DAT"}));
}

// A directory or a file that is a symbolic link (the sysop's layout) is used through it; a
// rewrite of a linked file replaces its target and leaves the link.
TEST(FileSystemListing, LinkedDirectoriesAndFilesAreFollowed) {
  TestEnv env;
  FileSystem& fs = *env.files;
  env.dir.MakeDir("REAL");
  env.dir.MakeDir("ELSE");
  env.dir.Write("REAL/PCBoard.dat", "real\r\n");
  env.dir.Write("ELSE/target.dat", "old\r\n");
  ASSERT_EQ(symlink(env.dir.Host("REAL").c_str(), env.dir.Host("NODE").c_str()), 0);
  ASSERT_EQ(symlink("../ELSE/target.dat", env.dir.Host("REAL/EVENT.SYS").c_str()), 0);
  EXPECT_EQ(fs.ReadAll("C:\\NODE\\PCBoard.dat"), "real\r\n");
  fs.Replace("C:\\NODE\\PCBoard.dat", "new\r\n");
  EXPECT_EQ(env.dir.Read("REAL/PCBoard.dat"), "new\r\n");
  EXPECT_TRUE(fs.IsFile("C:\\NODE\\EVENT.SYS"));
  fs.Replace("C:\\NODE\\EVENT.SYS", "sys\r\n");
  struct stat st {};
  ASSERT_EQ(lstat(env.dir.Host("REAL/EVENT.SYS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(env.dir.Read("ELSE/target.dat"), "sys\r\n");
  fs.Copy("C:\\NODE\\PCBoard.dat", "C:\\NODE\\EVENT.SYS");
  EXPECT_EQ(env.dir.Read("ELSE/target.dat"), "new\r\n");
}

}  // namespace
}  // namespace cronella
