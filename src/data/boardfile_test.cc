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
  BoardFileTest() { env.dir.MakeDir("PCB/NODE1"); }
  testing::TestEnv env;
  Context& ctx = *env.ctx;
  const std::string path = BoardPath("C:\\PCB\\NODE1 ");
  const std::string host = "PCB/NODE1/PCBOARD.DAT";
  const std::string backup = "PCB/NODE1/PCBOARD.DA$";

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
  EXPECT_EQ(FailureOf([&] { ReadBoardLines(ctx, path, 121); }), kInputPastEnd);
  EXPECT_EQ(FailureOf([&] { ReadBoardLines(ctx, "C:\\PCB\\NODE9\\PCBoard.dat", 1); }),
            kPathNotFound);
}

TEST_F(BoardFileTest, ReadToEndHoldsAtMostTwoHundredLines) {
  struct Case {
    int lines;
    int failure;
  } cases[] = {{0, 0}, {199, 0}, {200, 0}, {201, kSubscriptOutOfRange}, {250, kSubscriptOutOfRange}};
  for (const Case& c : cases) {
    env.dir.Write(host, Numbered(c.lines));
    BoardLines got;
    EXPECT_EQ(FailureOf([&] { got = ReadBoardToEnd(ctx, path); }), c.failure) << c.lines;
    if (c.failure) continue;
    ASSERT_EQ(got.size(), 201u);
    for (int i = 1; i <= 200; ++i)
      EXPECT_EQ(got[i], i <= c.lines ? "line " + std::to_string(i) : "") << i;
  }
}

TEST_F(BoardFileTest, RewriteKeepsLinesOneTo198AndBacksUpFirst) {
  env.dir.Write(host, Numbered(199));
  BoardLines lines = ReadBoardToEnd(ctx, path);
  lines[112] = "-1";
  RewriteBoardFile(ctx, path, lines);
  EXPECT_EQ(env.dir.Read(backup), Numbered(199));
  std::string expect = Numbered(198);
  expect.replace(expect.find("line 112\r\n"), 8, "-1");
  EXPECT_EQ(env.dir.Read(host), expect);
}

TEST_F(BoardFileTest, RewriteOfAShortArrayWritesEmptyLines) {
  env.dir.Write(host, "old\r\n");
  RewriteBoardFile(ctx, path, BoardLines{"", "first", "second"});
  std::string expect = "first\r\nsecond\r\n";
  for (int i = 3; i <= 198; ++i) expect += "\r\n";
  EXPECT_EQ(env.dir.Read(host), expect);
}

TEST_F(BoardFileTest, RewriteGoesOnWhenTheBackupFails) {
  // No PCBoard.dat to copy: the backup fails quietly and the file is written.
  RewriteBoardFile(ctx, path, BoardLines(201, "x"));
  EXPECT_FALSE(env.dir.Exists(backup));
  EXPECT_EQ(env.dir.Read(host).size(), 198u * 3);
}

TEST_F(BoardFileTest, CopyReplacesALongerBackupWhole) {
  env.dir.Write(host, "short\r\n");
  env.dir.Write(backup, std::string(100000, 'o'));
  EXPECT_EQ(CopyFile(ctx, path, BoardBackupPath("C:\\PCB\\NODE1")), 0);
  EXPECT_EQ(env.dir.Read(backup), "short\r\n");
  std::string big(100000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  env.dir.Write(host, big);
  EXPECT_EQ(CopyFile(ctx, path, BoardBackupPath("C:\\PCB\\NODE1")), 0);
  EXPECT_EQ(env.dir.Read(backup), big);
}

TEST_F(BoardFileTest, CopyDeleteExistsReportThroughTheirFlags) {
  ctx.file_code = 42;
  EXPECT_EQ(CopyFile(ctx, "C:\\PCB\\NODE1\\NONE.DAT", "C:\\PCB\\NODE1\\NONE.DA$"), -1);
  EXPECT_EQ(CopyFile(ctx, "Q:\\X.DAT", "C:\\X.DA$"), -1);
  EXPECT_EQ(DeleteFile(ctx, "C:\\PCB\\NODE1\\NONE.DAT"), -1);
  EXPECT_EQ(DeleteFile(ctx, "C:\\PCB\\NODE1\\BAD|NAME"), -1);
  EXPECT_EQ(FileExists(ctx, path), 0);
  env.dir.Write(host, "x");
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
  EXPECT_EQ(FileExists(ctx, std::string("C:\\PCB\\NODE1\\PCBOARD.DAT\0X", 27)), 0);
  EXPECT_EQ(FileExists(ctx, "C:\\PCB\\NODE1\\PCB\rOARD.DAT"), 0);
}

TEST_F(BoardFileTest, FlagRoutinesIgnoreAnInstalledHandler) {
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

TEST(BoardLinesText, MinutesAndFlagLines) {
  struct Case {
    std::string in, out;
  } minutes[] = {{"05", "05"}, {"00", "00"}, {"", "00"}, {"ab", "00"}, {"  ", "00"},
                 {"-5", "00"}, {"59", "59"}, {"5", "5"}};
  for (const Case& c : minutes) EXPECT_EQ(MinutesLine(c.in), c.out) << '"' << c.in << '"';
  Case flags[] = {{"Y", "-1"}, {"y", "-1"}, {"N", "0"}, {"", "0"}, {"\xd9", "0"}};
  for (const Case& c : flags) EXPECT_EQ(FlagLine(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
}  // namespace cronella
