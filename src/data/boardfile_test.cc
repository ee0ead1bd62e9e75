/*
 * Checks the reading, rewriting and copying of PCBoard.dat against real bytes in a test directory,
 * then the small text rules for single lines. Each fixture test writes a file through the host
 * name, calls the routine with the DOS path, and compares what is left on disk byte for byte.
 * Failures are judged in two ways: the guarded readers must throw with the board's file code set,
 * while the flag routines must return their value and leave that code alone. The tests at the end
 * work on line arrays in memory and need no directory.
 */
#include "data/boardfile.h"

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace cronella {
namespace {

std::string Numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class BoardFileTest : public ::testing::Test {
 protected:
  // The node directory must exist before a test writes into it; the file itself is left out, so a
  // test can start from a missing PCBoard.dat.
  BoardFileTest() { env.dir.MakeDir("PCB/NODE1"); }
  testing::TestEnv env;
  // Refers into `env`, so it has to be declared after it: members are initialised in order of
  // declaration.
  Context& ctx = *env.ctx;
  // The trailing blank is deliberate input: BoardPath has to trim it before it adds the file name.
  const std::string path = BoardPath("C:\\PCB\\NODE1 ");
  const std::string host = "PCB/NODE1/PCBOARD.DAT";
  const std::string backup = "PCB/NODE1/PCBOARD.DA$";

  // Gives the number of the Failure that `fn` throws, or 0 when it returns normally. The file code
  // is checked only on a failure, since only then does it say which file was at fault.
  int FailureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const Failure& f) {
      EXPECT_EQ(ctx.file_code, kFileBoard);
      return f.number;
    }
    return 0;
  }
};

TEST_F(BoardFileTest, Paths) {
  EXPECT_EQ(path, "C:\\PCB\\NODE1\\PCBoard.dat");
  EXPECT_EQ(BoardBackupPath("C:\\PCB\\NODE1"), "C:\\PCB\\NODE1\\PCBoard.da$");
}

TEST_F(BoardFileTest, ReadExactlyLimitLines) {
  env.dir.Write(host, Numbered(120));
  BoardLines lines = ReadBoardLines(ctx, path, 98);
  ASSERT_EQ(lines.size(), 99u);
  EXPECT_EQ(lines[1], "line 1");
  EXPECT_EQ(lines[98], "line 98");
  EXPECT_EQ(ReadBoardLines(ctx, path, 120)[120], "line 120");
  // One line more than the 120 in the file: a missing line is a failure here, not an empty string.
  EXPECT_EQ(FailureOf([&] { ReadBoardLines(ctx, path, 121); }), kInputPastEnd);
  EXPECT_EQ(FailureOf([&] { ReadBoardLines(ctx, "C:\\PCB\\NODE9\\PCBoard.dat", 1); }),
            kPathNotFound);
}

// Lines as a later PCBoard writes them, with the odd ends an editor leaves: trailing blanks,
// empty lines, a bare LF, and for some lengths no line end after the last line.
std::string Varied(int count, bool last_without_end) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string line = i == 1 ? "*** PCBoard Version 15.22 data file ***"
                              : i % 11 == 0 && i < count ? "" : "value " + std::to_string(i) + (i % 7 ? "" : "  ");
    text += line + (i == count && last_without_end ? "" : i % 13 == 0 ? "\n" : "\r\n");
  }
  return text;
}

TEST_F(BoardFileTest, ReadToTheEndKeepsEveryLineAndItsEnd) {
  // The counts lie on both sides of the 198-line minimum and go up to the largest file accepted.
  for (int count : {0, 150, 198, 199, 200, 266, 348, kBoardMaxLines}) {
    for (bool open_end : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (open_end ? " lines, the last without an end" : " lines"));
      const std::string text = Varied(count, open_end);
      env.dir.Write(host, text);
      BoardFile file = ReadBoardFile(ctx, path);
      const std::vector<std::string> expect = SplitLines(text);
      ASSERT_EQ(file.lines.size(), expect.size() + 1);
      ASSERT_EQ(file.ends.size(), file.lines.size());
      for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(file.lines[i + 1], expect[i]) << i + 1;
      // Unchanged, the rewrite gives the file back byte for byte, padded to 198 lines.
      RewriteBoardFile(ctx, path, file);
      std::string want = text;
      if (count < kBoardRewriteLines) {
        // An open last line is no longer last once padding follows, so it gains a CR LF first.
        // With 150 lines, 48 empty ones then follow; an empty file has no line to close.
        if (open_end && count > 0) want += "\r\n";
        for (int i = count; i < kBoardRewriteLines; ++i) want += "\r\n";
      }
      EXPECT_EQ(env.dir.Read(host), want);
      // The backup holds the bytes as read, without the padding.
      EXPECT_EQ(env.dir.Read(backup), text);
    }
  }
}

TEST_F(BoardFileTest, RewriteChangesOnlyTheLinesSetAndKeepsTheirEnds) {
  std::string text = Varied(348, false) + "\x1a";
  env.dir.Write(host, text);
  BoardFile file = ReadBoardFile(ctx, path);
  EXPECT_EQ(file.tail, "\x1a");
  file.lines[113] = "-1";
  file.lines[117] = "";     // line 117 ends with a bare LF, and keeps it
  file.lines[348] = "last";
  RewriteBoardFile(ctx, path, file);
  std::string want = text;
  want.replace(want.find("value 113\r\n"), 9, "-1");
  want.replace(want.find("value 117\n"), 9, "");
  want.replace(want.find("value 348\r\n"), 9, "last");
  EXPECT_EQ(env.dir.Read(host), want);
}

// A file far longer than any PCBoard.dat, or one holding a NUL, is no PCBoard.dat: refused as
// the line array's bound, and nothing is read.
TEST_F(BoardFileTest, NoBoardFileIsRefused) {
  const std::string with_nul = Numbered(120).replace(50, 1, std::string(1, '\0'));
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"4097 lines", Numbered(kBoardMaxLines + 1)},
               {"20000 lines", Numbered(20000)},
               {"a NUL in line 7", with_nul},
               {"a NUL on the last line", Numbered(300) + std::string("x\0y", 3)}};
  for (const Case& c : cases) {
    env.dir.Write(host, c.text);
    EXPECT_EQ(FailureOf([&] { ReadBoardFile(ctx, path); }), kSubscriptOutOfRange) << c.name;
    EXPECT_EQ(FailureOf([&] { CheckedBoardBytes(ctx, c.text); }), kSubscriptOutOfRange) << c.name;
  }
  EXPECT_EQ(FailureOf([&] { ReadBoardFile(ctx, "C:\\PCB\\NODE9\\PCBoard.dat"); }), kPathNotFound);
}

// The pre-check's look at the bytes takes what the parse takes, at the bound of the line count
// too, and hands them on untouched.
TEST_F(BoardFileTest, CheckedBytesAgreeWithTheParse) {
  const std::string most = Numbered(kBoardMaxLines);
  const std::string cases[] = {most,
                               most + "\x1a\x1a",
                               most.substr(0, most.size() - 2),       // last line without CR LF
                               most.substr(0, most.size() - 1),       // last line ends in CR
                               most + "x",                            // one line more
                               most + "\n",                           // an empty line more
                               Numbered(3) + "\x1a" + Numbered(2),    // Ctrl-Z inside
                               std::string("a\0", 2) + "\x1a",
                               "\x1a\x1a",
                               ""};
  for (const std::string& text : cases) {
    // The parse gives the expected result for each text, so the two routines are held to each
    // other and not to a table of numbers.
    const int parse = FailureOf([&] { BoardFileOf(ctx, text); });
    int check = 0;
    std::string kept;
    try {
      kept = CheckedBoardBytes(ctx, text);
    } catch (const Failure& f) {
      check = f.number;
    }
    EXPECT_EQ(check, parse) << text.size();
    if (!check) {
      EXPECT_EQ(kept, text);
    }
  }
}

// A refusal that the handler retries looks at the same bytes again: it is refused again, not
// taken as an empty file (whose backup would replace the sysop's last good copy).
TEST_F(BoardFileTest, RetriedRefusalSeesTheSameBytes) {
  // Returns from the first call, which asks for another try, and ends the program on the second.
  // Two calls therefore prove that the retry was refused as well.
  struct RetryOnce : FailureHandler {
    int calls = 0;
    void Handle(Context&, int) override {
      if (++calls > 1) throw ProgramEnd{9};
    }
    void HandleMinimal(Context&, int) override {}
    void HandleDateTime(Context&, int) override {}
  };
  const std::string bad = Numbered(5) + std::string(1, '\0');
  for (int parse = 0; parse < 2; ++parse) {
    RetryOnce retry;
    ctx.handler = &retry;
    bool ended = false;
    try {
      if (parse)
        BoardFileOf(ctx, bad);
      else
        CheckedBoardBytes(ctx, bad);
    } catch (const ProgramEnd&) {
      ended = true;
    }
    // `retry` goes out of scope at the end of this round, so the context must not keep pointing to
    // it.
    ctx.handler = nullptr;
    EXPECT_TRUE(ended) << parse;
    EXPECT_EQ(retry.calls, 2) << parse;
  }
}

TEST_F(BoardFileTest, RewriteOfAShortArrayWritesEmptyLines) {
  env.dir.Write(host, "old\r\n");
  // With no ends given, each line is closed with CR LF, and with no raw bytes the backup is copied
  // from the file on disk. Element 0 is not written.
  RewriteBoardFile(ctx, path, BoardFile{{"", "first", "second"}, {}, {}, {}});
  std::string expect = "first\r\nsecond\r\n";
  for (int i = 3; i <= 198; ++i) expect += "\r\n";
  EXPECT_EQ(env.dir.Read(host), expect);
}

TEST_F(BoardFileTest, RewriteGoesOnWhenTheBackupFails) {
  // No PCBoard.dat to copy: the backup fails quietly and the file is written.
  RewriteBoardFile(ctx, path, BoardFile{BoardLines(201, "x"), {}, {}, {}});
  EXPECT_FALSE(env.dir.Exists(backup));
  EXPECT_EQ(env.dir.Read(host).size(), 200u * 3);
}

TEST_F(BoardFileTest, CopyReplacesALongerBackupWhole) {
  env.dir.Write(host, "short\r\n");
  env.dir.Write(backup, std::string(100000, 'o'));
  EXPECT_EQ(CopyFile(ctx, path, BoardBackupPath("C:\\PCB\\NODE1")), 0);
  EXPECT_EQ(env.dir.Read(backup), "short\r\n");
  std::string big(100000, '\0');
  // Multiples of 7 run through all 256 byte values, so NUL, CR, LF and Ctrl-Z must all survive the
  // copy.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  env.dir.Write(host, big);
  EXPECT_EQ(CopyFile(ctx, path, BoardBackupPath("C:\\PCB\\NODE1")), 0);
  EXPECT_EQ(env.dir.Read(backup), big);
}

TEST_F(BoardFileTest, CopyDeleteExistsReportThroughTheirFlags) {
  // A marker that the calls below must leave as it is: they go to the file layer directly and not
  // through Guarded, which works with a file code.
  ctx.file_code = 42;
  EXPECT_EQ(CopyFile(ctx, "C:\\PCB\\NODE1\\NONE.DAT", "C:\\PCB\\NODE1\\NONE.DA$"), -1);
  EXPECT_EQ(CopyFile(ctx, "Q:\\X.DAT", "C:\\X.DA$"), -1);
  EXPECT_EQ(DeleteFile(ctx, "C:\\PCB\\NODE1\\NONE.DAT"), -1);
  EXPECT_EQ(DeleteFile(ctx, "C:\\PCB\\NODE1\\BAD|NAME"), -1);
  EXPECT_EQ(FileExists(ctx, path), 0);
  env.dir.Write(host, "x");
  // -1 means "present" here, whereas from CopyFile and DeleteFile it means failure.
  EXPECT_EQ(FileExists(ctx, path), -1);
  EXPECT_EQ(FileExists(ctx, "c:/pcb/node1/pcboard.dat"), -1);
  EXPECT_EQ(FileExists(ctx, "C:\\PCB\\NODE1"), 0) << "a directory is no file";
  EXPECT_EQ(FileExists(ctx, "C:\\PCB\\NODE1\\PCBOARD.DAT\"x"), 0);
  EXPECT_EQ(FileExists(ctx, "Q:\\PCBOARD.DAT"), 0);
  EXPECT_EQ(DeleteFile(ctx, path), 0);
  EXPECT_FALSE(env.dir.Exists(host));
  EXPECT_EQ(ctx.file_code, 42) << "flag routines report nothing";
}

// The presence test sees the file the open sees, whatever the host name looks like.
TEST_F(BoardFileTest, ExistsTestsTheNameTheOpenTakes) {
  // Directory names that do not fit 8.3: too long, with characters DOS names exclude, or with more
  // than one dot.
  for (const char* dir : {"PCB/NODELONGNAME", "PCB/NODE+1", "PCB/N,;=[1]", "PCB/N.EXTRA.DIR"}) {
    SCOPED_TRACE(dir);
    env.dir.MakeDir(dir);
    std::string dos = std::string("C:\\") + dir + "\\PCBOARD.DAT";
    for (char& c : dos)
      if (c == '/') c = '\\';
    EXPECT_EQ(FileExists(ctx, dos), 0);
    env.dir.Write(std::string(dir) + "/PCBOARD.DAT", "x");
    EXPECT_EQ(FileExists(ctx, dos), -1);
    EXPECT_EQ(ctx.files.ReadAll(dos), "x");
    EXPECT_EQ(DeleteFile(ctx, dos), 0);
    EXPECT_EQ(FileExists(ctx, dos), 0);
  }
  // The explicit length carries the string past its NUL; built from the plain literal it would
  // stop after ".DAT" and test an ordinary name.
  EXPECT_EQ(FileExists(ctx, std::string("C:\\PCB\\NODE1\\PCBOARD.DAT\0X", 27)), 0);
  EXPECT_EQ(FileExists(ctx, "C:\\PCB\\NODE1\\PCB\rOARD.DAT"), 0);
}

TEST_F(BoardFileTest, FlagRoutinesIgnoreAnInstalledHandler) {
  // Every entry throws ProgramEnd, which the flag routines do not catch, so a single call to the
  // handler would break the test.
  struct Refuse : FailureHandler {
    void Handle(Context&, int) override { throw ProgramEnd{99}; }
    void HandleMinimal(Context&, int) override { throw ProgramEnd{99}; }
    void HandleDateTime(Context&, int) override { throw ProgramEnd{99}; }
  } refuse;
  ctx.handler = &refuse;
  env.dir.Write(host, "x");
  env.files->InjectFault(path, kPermissionDenied);
  EXPECT_EQ(CopyFile(ctx, path, "C:\\PCB\\NODE1\\COPY.DAT"), -1);
  EXPECT_EQ(DeleteFile(ctx, "C:\\PCB\\NODE1\\NONE.DAT"), -1);
}

BoardLines With(std::initializer_list<std::pair<int, std::string>> set) {
  BoardLines lines(201);
  for (const auto& [n, text] : set) lines[n] = text;
  return lines;
}

TEST(BoardLinesText, CallerLogName) {
  struct Case {
    BoardLines lines;
    std::string name;
  } cases[] = {
      {With({{30, "C:\\PCB\\CALLER  "}, {90, "0"}, {91, "2"}}), "C:\\PCB\\CALLER"},
      {With({{30, "C:\\PCB\\CALLER"}, {90, "-1"}, {91, " 2 "}}), "C:\\PCB\\CALLER2"},
      {With({{30, "CALLER"}, {90, " -1 "}, {91, ".N01"}}), "CALLER.N01"},
      {With({{30, "CALLER"}, {90, ""}, {91, "2"}}), "CALLER"},
      {With({{30, "CALLER"}, {90, "-0.4"}, {91, "2"}}), "CALLER2"},  // value below 0, not rounded
      {BoardLines(31), ""},  // a short array reads as empty lines
  };
  for (const Case& c : cases) EXPECT_EQ(CallerLogName(c.lines), c.name);
}

TEST(BoardLinesText, UserNetName) {
  struct Case {
    std::string line41, name;
  } cases[] = {
      {"C:\\PCB\\USERNET.DAT", "C:\\PCB\\USERNET.XXX"},
      {"  C:\\PCB\\USERNET  ", "C:\\PCB\\USERNET.XXX"},
      {"C:\\PCB.V15\\USERNET.DAT", "C:\\PCB.XXX"},  // cut at the first "."
      {"", ".XXX"},
  };
  for (const Case& c : cases) EXPECT_EQ(UserNetName(With({{41, c.line41}})), c.name);
}

// A value above 0 gives back the text itself, not a reformatted number: "05" keeps its zero and
// "5" stays one digit.
TEST(BoardLinesText, MinutesAndFlagLines) {
  struct Case {
    std::string in, out;
  } minutes[] = {{"05", "05"}, {"00", "00"}, {"", "00"}, {"ab", "00"}, {"  ", "00"},
                 {"-5", "00"}, {"59", "59"}, {"5", "5"}};
  for (const Case& c : minutes) EXPECT_EQ(MinutesLine(c.in), c.out) << '"' << c.in << '"';
  // 0xD9 is "Y" (0x59) with the top bit set, and must not pass for it.
  Case flags[] = {{"Y", "-1"}, {"y", "-1"}, {"N", "0"}, {"", "0"}, {"\xd9", "0"}};
  for (const Case& c : flags) EXPECT_EQ(FlagLine(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
}  // namespace cronella
