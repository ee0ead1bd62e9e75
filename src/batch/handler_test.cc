#include "batch/handler.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>

#include "data/actlog.h"
#include "support/text.h"
#include "tests/testutil.h"
#include "toolkit/test_console.h"
#include "toolkit/window.h"

namespace cronella {
namespace {

using testing::TestEnv;

class HandlerTest : public ::testing::Test {
 protected:
  HandlerTest() {
    env.dir.MakeDir("CRONELLA");
    env.dir.Write("CRONELLA/Cronella.opt", std::string(29, 'x'));
    ctx().home = "C:\\CRONELLA\\";
    handler.memory = [] { return MemoryFigures{100, 50, 2048}; };
    ctx().handler = &handler;
  }
  Context& ctx() { return *env.ctx; }

  // Runs one guarded read of the options file with a fault injected; the exit code, or -1
  // when the operation went through.
  int FailRead(int number, int times = 1) {
    const std::string path = "C:\\CRONELLA\\Cronella.opt";
    testing::TestFiles(ctx()).InjectFault(path, number, times);
    try {
      Guarded(ctx(), kFileOptions, [&] { return ctx().files.ReadAll(path); });
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }
  std::string Log(const std::string& rel = "CRONELLA.ERR") { return env.dir.Read(rel); }
  std::string Screen(int row, int col, size_t n) { return env.video.RowText(row).substr(col - 1, n); }

  TestEnv env;
  ErrorHandler handler;
};

const std::string kHeader = std::string(63, '*') + "\r\n03-15-94 (03:10) Cronella v3.1\r\n";

// When CRONELLA.ERR cannot be written, the failure still reaches the screen and standard
// error, and the run ends through the handler, not on a failure of its own.
TEST_F(HandlerTest, AnErrorLogOutOfReachStillShowsTheFailure) {
  const struct {
    const char* what;
    const char* node_path;
    bool full;  // the log's disk is full (else its directory is missing)
  } cases[] = {{"missing node directory", "C:\\NOWHERE", false},
               {"full disk", "C:\\NODE1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.dir.MakeDir("NODE1");
    ctx().node_path = c.node_path;
    if (c.full) testing::TestFiles(ctx()).InjectFault("C:\\NODE1\\CRONELLA.ERR", kDiskFull, 100);
    Routine r(ctx(), 6, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(FailRead(kDiskFull), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Disk full: C:\\CRONELLA\\Cronella.opt (Error Code 0:6)"), std::string::npos)
        << err;
    EXPECT_EQ(Screen(12, 12, 9), "Disk full");
    EXPECT_FALSE(env.dir.Exists("NODE1/CRONELLA.ERR"));
  }
}

TEST_F(HandlerTest, FileNotFoundNamesTheOptionsFileAndEndsWithTheErrorBox) {
  Routine r(ctx(), 6, 1);
  EXPECT_EQ(FailRead(kFileNotFound), 0);
  EXPECT_EQ(Log(), kHeader + "File not found:C:\\CRONELLA\\Cronella.opt\r\n  Error Code 0:6\r\n");

  // The box: a 60-column frame at rows 10-17 from column 10, the two lines inside.
  std::string top = env.video.RowText(10).substr(9, 60);
  EXPECT_EQ(top.substr(0, 1), "\xDA");
  EXPECT_EQ(top.substr(25, 8), " Error! ");
  EXPECT_EQ(top.substr(59, 1), "\xBF");
  EXPECT_EQ(env.video.RowText(17).substr(9, 60), "\xC0" + std::string(58, '\xC4') + "\xD9");
  EXPECT_EQ(Screen(12, 12, 15), "File not found:");
  EXPECT_EQ(Screen(15, 12, 24), "C:\\CRONELLA\\Cronella.opt");
  EXPECT_EQ(env.video.At(12, 12).attr, Attr(0, 7));
  EXPECT_EQ(env.video.At(10, 10).attr, Attr(4, 7));
  EXPECT_EQ(env.video.foreground(), 15);
  EXPECT_EQ(env.video.row(), 23);

  ASSERT_EQ(env.console.tones().size(), 3u);
  EXPECT_EQ(env.console.tones()[0].hz, 1000);
  EXPECT_EQ(env.console.tones()[0].ticks, 2);
  EXPECT_EQ(env.console.tones()[1].hz, 300);
  EXPECT_EQ(env.console.tones()[2].ticks, 3);
}

TEST_F(HandlerTest, LinesByFailureNumber) {
  const struct {
    int number;
    const char* line1;
    const char* line2;  // "" for an empty second line; "CODE" for the error code line
    const char* log;
  } cases[] = {
      {kFileNotFound, "File not found:", "C:\\CRONELLA\\Cronella.opt",
       "File not found:C:\\CRONELLA\\Cronella.opt"},
      {kBadFileNumber, "File not found:", "C:\\CRONELLA\\Cronella.opt",
       "File not found:C:\\CRONELLA\\Cronella.opt"},
      {kDiskFull, "Disk full", "CODE", "Disk full"},
      {kDeviceIoError, "Device i/o error", "CODE", "Device i/o error"},
      {kBadFileName, "Bad file name: ", "C:\\CRONELLA\\Cronella.opt",
       "Bad file name: C:\\CRONELLA\\Cronella.opt"},
      {kTooManyFiles, "Too many files", "CODE", "Too many files"},
      {kDeviceUnavailable, "Device unavailable", "", "Device unavailable"},
      {kCommBufferOverflow, "Communication-buffer overflow", "", "Communication-buffer overflow"},
      {kDiskNotReady, "Disk not ready", "CODE", "Disk not ready"},
      {kDiskMediaError, "Disk-media error", "CODE", "Disk-media error"},
      {kPathNotFound, "Path/file access error opening:", "C:\\CRONELLA\\Cronella.opt",
       "  Path/file access error opening C:\\CRONELLA\\Cronella.opt"},
      {kPathFileAccessError, "Path/file access error opening:", "C:\\CRONELLA\\Cronella.opt",
       "  Path/file access error opening C:\\CRONELLA\\Cronella.opt"},
      {kOutOfMemory, "Out of memory", "Str=100*Left=50*Stack=2048",
       "Out of memoryStr=100*Left=50*Stack=2048"},
      {kIllegalFunctionCall, "Misc Error =  5", "CODE", "Misc Error =  5"},
      {kInputPastEnd, "Misc Error =  62", "CODE", "Misc Error =  62"},
      {999, "Misc Error =  999", "CODE", "Misc Error =  999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    TestEnv fresh;
    fresh.dir.MakeDir("CRONELLA");
    fresh.dir.Write("CRONELLA/Cronella.opt", "x");
    Context& x = *fresh.ctx;
    x.home = "C:\\CRONELLA\\";
    x.handler = &handler;
    Routine r(x, 21, 7);
    testing::TestFiles(x).InjectFault("C:\\CRONELLA\\Cronella.opt", c.number);
    EXPECT_THROW(Guarded(x, kFileOptions, [&] { x.files.ReadAll("C:\\CRONELLA\\Cronella.opt"); }),
                 ProgramEnd);
    EXPECT_EQ(fresh.dir.Read("CRONELLA.ERR"),
              kHeader + c.log + "\r\n  Error Code 0:21\r\n");
    std::string line2 = std::string(c.line2) == "CODE" ? "Error Code 0:21" : c.line2;
    EXPECT_EQ(RTrim(fresh.video.RowText(12).substr(11, 57)), RTrim(c.line1));
    EXPECT_EQ(RTrim(fresh.video.RowText(15).substr(11, 57)), line2);
  }
}

TEST_F(HandlerTest, ErrorLogGoesToTheNodeDirectoryOrTheRoot) {
  const struct {
    const char* node_path;
    const char* log;
  } cases[] = {
      {"C:\\PCB\\NODE1      ", "C:\\PCB\\NODE1\\CRONELLA.ERR"},
      {"  C:", "\\CRONELLA.ERR"},
      {"", "\\CRONELLA.ERR"},
  };
  for (const auto& c : cases) {
    ctx().node_path = c.node_path;
    EXPECT_EQ(ErrorLogPath(ctx()), c.log);
  }
  env.dir.MakeDir("PCB/NODE1");
  ctx().node_path = "C:\\PCB\\NODE1";
  testing::TestFiles(ctx()).InjectFault("C:\\PCB\\NODE1\\PCBoard.dat", kFileNotFound);
  EXPECT_THROW(Guarded(ctx(), kFileBoard, [&] { ctx().files.ReadAll("C:\\PCB\\NODE1\\PCBoard.dat"); }),
               ProgramEnd);
  EXPECT_NE(Log("PCB/NODE1/CRONELLA.ERR").find("File not found:C:\\PCB\\NODE1\\PCBoard.dat\r\n"),
            std::string::npos);
  EXPECT_FALSE(env.dir.Exists("CRONELLA.ERR"));
}

TEST_F(HandlerTest, FileCodeNames) {
  ctx().node_path = "C:\\PCB\\NODE2 ";
  ctx().home = " C:\\CR\\ ";
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {1, "C:\\PCB\\NODE2\\Cronella.dat"}, {2, "C:\\PCB\\NODE2\\Cronella.da$"},
      {4, "C:\\PCB\\NODE2\\PCBoard.da$"},  {5, "C:\\CR\\Cronella.cfg"},
      {7, "C:\\PCB\\NODE2\\Event.bat"},    {13, " C:\\CR\\ Cronella.mth"},
      {14, "Caller Log"},                  {17, " C:\\CR\\ QConfig.Hlp"},
      {12, "????????.???"},                {0, "????????.???"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileCodeName(ctx(), c.code), c.name) << c.code;
  // The caller log named by the node's PCBoard.dat: the path looked for follows.
  ctx().caller_log = "C:\\PCB\\MAIN\\CALLER";
  EXPECT_EQ(FileCodeName(ctx(), 14), "Caller Log C:\\PCB\\MAIN\\CALLER");
}

TEST_F(HandlerTest, TheBoxNamesTheNodeAndTheFileWhereItHasRoom) {
  // "Misc Error = 62 / Error Code 0:30" alone does not say which of twelve nodes it was.
  env.dir.MakeDir("PCB/NODE4");
  const std::string longdir = "C:\\" + std::string(30, 'D') + "\\" + std::string(8, 'E');
  env.dir.MakeDir(std::string(30, 'D'));
  env.dir.MakeDir(std::string(30, 'D') + "/" + std::string(8, 'E'));
  const struct {
    int code;
    std::string node_path;
    int failure;
    std::string row13, row14;
    std::string log;  // the error log, relative
  } cases[] = {
      {kFileSchedule, "C:\\PCB\\NODE4", kInputPastEnd, "Node 4: C:\\PCB\\NODE4\\Cronella.dat", "",
       "PCB/NODE4/CRONELLA.ERR"},
      // The file is already the second line: the node only.
      {kFileBoard, "C:\\PCB\\NODE4", kFileNotFound, "Node 4", "", "PCB/NODE4/CRONELLA.ERR"},
      // Too long for one row with the node: on a row of its own.
      {kFileSchedule, longdir, kDiskFull, "Node 4", longdir + "\\Cronella.dat",
       std::string(30, 'D') + "/" + std::string(8, 'E') + "/CRONELLA.ERR"},
      // A home file has no node.
      {kFileNodeConfig, "C:\\PCB\\NODE4", kInputPastEnd, "C:\\CRONELLA\\Cronella.cfg", "",
       "PCB/NODE4/CRONELLA.ERR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row13);
    env.video.Clear();
    ctx().node_path = c.node_path;
    ctx().node = 4;
    Routine r(ctx(), 30, 3);
    try {
      Guarded(ctx(), c.code, [&] { throw Failure{c.failure}; });
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(RTrim(Screen(13, 12, 57)), c.row13);
    EXPECT_EQ(RTrim(Screen(14, 12, 57)), c.row14);
    EXPECT_EQ(env.video.RowText(13).substr(68, 1), "\xB3") << "inside the frame";
    ASSERT_TRUE(env.dir.Exists(c.log)) << "CRONELLA.ERR in that node's directory";
  }
}

TEST_F(HandlerTest, PermissionDeniedRetriesFortyTimesFiveSecondsApart) {
  Routine r(ctx(), 6, 1);
  // Each conflict: the header, the file and its code line, then one line per retry; the
  // operation runs again after each.
  const std::string l123 =
      "  Permission denied opening file :\r\n  C:\\CRONELLA\\Cronella.opt\r\n  Error Code 0:6\r\n";
  auto retry = [](int n) { return "  ReTry #" + std::to_string(n) + " in 5 Seconds\r\n"; };
  EXPECT_EQ(FailRead(kPermissionDenied, 1), -1);
  std::string expected = kHeader + l123 + retry(1);
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(ctx().retries[1], 1);
  EXPECT_DOUBLE_EQ(env.clock.slept(), 5);
  EXPECT_EQ(CurrentWindow(ctx()), 0);

  // A second conflict on its own: its own entry, and its retry once.
  EXPECT_EQ(FailRead(kPermissionDenied, 1), -1);
  expected += kHeader + l123 + retry(2);
  EXPECT_EQ(Log(), expected);

  // A conflict that persists: retries 3-40 in one entry, then the 41st gives up.
  EXPECT_EQ(FailRead(kPermissionDenied, 1000), 0);
  expected += kHeader + l123;
  for (int n = 3; n <= 40; ++n) expected += retry(n);
  expected += "  Tried 40 Times.  Aborting.\r\n";
  EXPECT_EQ(Log(), expected);
  EXPECT_DOUBLE_EQ(env.clock.slept(), 40 * 5);
  ASSERT_EQ(env.console.tones().size(), 2u);
  EXPECT_EQ(env.console.tones()[0].hz, 1000);
  EXPECT_DOUBLE_EQ(env.console.tones()[0].ticks, 1.5);
  EXPECT_EQ(env.console.tones()[1].hz, 100);
  EXPECT_EQ(env.video.row(), 23);
}

// The mode bits or a read-only file: no other node releases it, so there is no retry. The
// retry lines with the reason in place of the count, in the log at once, and the run ends.
TEST_F(HandlerTest, ADenialNoWaitCanEndIsReportedAtOnceWithItsReason) {
  const std::string owner = getpwuid(getuid())->pw_name;
  const std::string path = "C:\\CRONELLA\\Cronella.opt";
  const struct {
    const char* what;
    bool read_only;  // a real read-only file, else a denial injected with its reason
    std::string reason;
  } cases[] = {
      {"no write permission", false, "No write permission (0644 bbs:bbs)"},
      {"read-only file", true, "Read-only file (0444 " + owner + ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnv env;
    env.dir.MakeDir("CRONELLA");
    env.dir.Write("CRONELLA/Cronella.opt", std::string(29, 'x'));
    Context& ctx = *env.ctx;
    ctx.home = "C:\\CRONELLA\\";
    ErrorHandler handler;
    ctx.handler = &handler;
    if (c.read_only) chmod(env.dir.Host("CRONELLA/Cronella.opt").c_str(), 0444);
    else testing::TestFiles(ctx).InjectFault(path, kPermissionDenied, 1000, c.reason);
    Routine r(ctx, 6, 1);
    ::testing::internal::CaptureStderr();
    int code = -1;
    try {
      Guarded(ctx, kFileOptions, [&] { ctx.files.WriteAt(path, 0, "y"); });
    } catch (const ProgramEnd& end) {
      code = end.code;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_DOUBLE_EQ(env.clock.slept(), 0);
    EXPECT_EQ(ctx.retries[1], 0);
    const std::string log = env.dir.Read("CRONELLA.ERR");
    const std::string head = kHeader +
                             "  Permission denied opening file :\r\n  C:\\CRONELLA\\Cronella.opt\r\n"
                             "  Error Code 0:6\r\n  " + c.reason;
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_EQ(log.substr(log.size() - 15), ").  Aborting.\r\n");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6);
    EXPECT_NE(err.find("cronella: permission denied: C:\\CRONELLA\\Cronella.opt: " + c.reason),
              std::string::npos) << err;
    ASSERT_EQ(env.console.tones().size(), 2u);
    EXPECT_EQ(env.console.tones()[1].hz, 100);
    EXPECT_EQ(env.dir.Read("CRONELLA/Cronella.opt"), std::string(29, 'x'));
  }
}

// A refusal's reason stays inside the retry window (interior columns 12-68), whole: one that
// does not fit its row also takes the empty row above, broken at a blank.
TEST(HandlerRefusal, TheReasonStaysInsideTheRetryWindow) {
  const struct {
    const char* reason;
    int first_row;  // the screen row the reason starts on
  } kCases[] = {
      {"Read-only file (0444 bbs:bbs)", 19},
      {"No write permission in its directory (2755 bbs:bbs)", 18},
      {"Read-only file (0444 sysopwithalongname:bbsusers)", 18},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    toolkit_test::Env env;
    env.base.dir.MakeDir("CRONELLA");
    env.base.dir.Write("CRONELLA/Cronella.opt", std::string(29, 'x'));
    Context& ctx = env.ctx;
    ctx.home = "C:\\CRONELLA\\";
    ErrorHandler handler;
    ctx.handler = &handler;
    const std::string path = "C:\\CRONELLA\\Cronella.opt";
    testing::TestFiles(ctx).InjectFault(path, kPermissionDenied, 1000, c.reason);
    Routine r(ctx, 6, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(Guarded(ctx, kFileOptions, [&] { ctx.files.WriteAt(path, 0, "y"); }), ProgramEnd);
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(env.console.frames.empty());
    const Video::Page& shown = env.console.frames.back();
    auto at = [&](int row, int col) { return shown[(row - 1) * Video::kCols + col - 1].ch; };
    auto text_at = [&](int row) {
      std::string s;
      for (int col = 12; col <= 68; ++col) s += static_cast<char>(at(row, col));
      return s;
    };
    std::string text;
    for (int row = c.first_row; row <= 19; ++row) {
      EXPECT_EQ(at(row, 69), 0xB3) << "the right frame on row " << row;
      const std::string part = Trim(text_at(row));
      if (!part.empty()) text += (text.empty() ? "" : " ") + part;
    }
    // Words and their order; the blanks at the break are the window's.
    auto words = [](std::string s) {
      s.erase(std::unique(s.begin(), s.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
              s.end());
      return s;
    };
    EXPECT_EQ(words(text), words(std::string(c.reason) + ".  Aborting."));
    if (c.first_row == 19) {
      EXPECT_EQ(text_at(18), std::string(57, ' '));
    }
  }
}

// With a terminal showing the screen, the failure that CRONELLA.ERR could not take waits for
// the terminal to be given back: written at once it would scroll the screen under the error
// window. Without one it goes to standard error at once.
TEST(HandlerUnlogged, HeldUntilTheScreenIsGivenBack) {
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "terminal" : "no terminal");
    toolkit_test::Env env(interactive);
    env.base.dir.MakeDir("CRONELLA");
    env.base.dir.Write("CRONELLA/Cronella.opt", std::string(29, 'x'));
    Context& ctx = env.ctx;
    ctx.home = "C:\\CRONELLA\\";
    ctx.node_path = "C:\\NOWHERE";  // CRONELLA.ERR's directory is missing
    ErrorHandler handler;
    ctx.handler = &handler;
    testing::TestFiles(ctx).InjectFault("C:\\CRONELLA\\Cronella.opt", kDiskFull, 1);
    env.script().ScriptKey(kKeyEnter);  // ends the error box's wait
    Routine r(ctx, 6, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(Guarded(ctx, kFileOptions, [&] { return ctx.files.ReadAll("C:\\CRONELLA\\Cronella.opt"); }),
                 ProgramEnd);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line =
        "cronella: Disk full: C:\\CRONELLA\\Cronella.opt (Error Code 0:6) "
        "(C:\\NOWHERE\\CRONELLA.ERR could not be written: failure 76)";
    if (interactive) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(ctx.stderr_after_screen, std::vector<std::string>{line});
    } else {
      EXPECT_EQ(err, line + "\n");
      EXPECT_TRUE(ctx.stderr_after_screen.empty());
    }
  }
}

// The file the failure was on: the code's name when it is that file, its own path when it
// is another one or has no code.
TEST_F(HandlerTest, AFailureNamesTheFileItWasOn) {
  ctx().node_path = "C:\\PCB\\NODE1";
  const struct {
    int code;
    const char* failed;
    const char* named;
  } cases[] = {
      // The activity log while the code of Cronella.cfg is in force.
      {kFileNodeConfig, "C:\\CRONELLA\\Cronella.001", "C:\\CRONELLA\\Cronella.001"},
      {kFileNodeConfig, "C:\\CRONELLA\\CRONELLA.CFG", "C:\\CRONELLA\\Cronella.cfg"},
      {kFileScheduleBackup, "C:\\PCB\\NODE1\\Cronella.dat", "C:\\PCB\\NODE1\\Cronella.dat"},
      {kFileBoard, "", "C:\\PCB\\NODE1\\PCBoard.dat"},  // a read past the end: on no file
      {kFileByPath, "C:\\PCB\\NODE1\\EVENT.SYS", "C:\\PCB\\NODE1\\EVENT.SYS"},
      {30, "C:\\DOCS\\README.TXT", "C:\\DOCS\\README.TXT"},  // the viewer's own files
      {kFileByPath, "", "????????.???"},
      {kFileCallerLog, "C:\\PCB\\CALLER1", "Caller Log"},  // its name is PCBoard.dat's
  };
  for (const auto& c : cases) {
    ctx().file_code = c.code;
    ctx().failed_file = c.failed;
    EXPECT_EQ(FailedFileName(ctx()), c.named) << c.code << " " << c.failed;
  }
}

// What was seen on a real host: the sysop may not write the activity log that the BBS's
// user made. The error log names the activity log, not Cronella.cfg, and the run ends at once.
TEST_F(HandlerTest, AnActivityLogRefusedNamesTheLog) {
  ctx().options.log_max_kbytes = 100;
  ctx().file_code = kFileNodeConfig;
  ActivityLog log(ctx(), 1);
  testing::TestFiles(ctx()).InjectFault(log.path(), kPermissionDenied, 1, "No write permission (0644 bbs:bbs)");
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(log.Line("Working on Node 1"), ProgramEnd);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Log(), kHeader +
                       "  Permission denied opening file :\r\n  C:\\CRONELLA\\Cronella.001\r\n"
                       "  Error Code 0:0\r\n  No write permission (0644 bbs:bbs).  Aborting.\r\n");
  EXPECT_DOUBLE_EQ(env.clock.slept(), 0);
}

TEST_F(HandlerTest, EachAreaHasItsOwnRetryCount) {
  ctx().retries[1] = 40;
  {
    Routine r(ctx(), 6, 1);
    EXPECT_EQ(FailRead(kPermissionDenied, 1), 0);  // area 1 has none left
  }
  const std::string opt = "  Permission denied opening file :\r\n  C:\\CRONELLA\\Cronella.opt\r\n";
  const std::string first = kHeader + opt + "  Error Code 0:6\r\n  Tried 40 Times.  Aborting.\r\n";
  EXPECT_EQ(Log(), first);
  Routine r(ctx(), 9, 4);
  EXPECT_EQ(FailRead(kPermissionDenied, 1), -1);
  EXPECT_EQ(ctx().retries[4], 1);
  EXPECT_EQ(Log(), first + kHeader + opt + "  Error Code 0:9\r\n  ReTry #1 in 5 Seconds\r\n");
}

TEST_F(HandlerTest, MinimalHandlerClearsToBlue) {
  env.video.PutText(5, 5, "old text", Attr(7, 0));
  EXPECT_THROW(handler.HandleMinimal(ctx(), kFileNotFound), ProgramEnd);
  EXPECT_EQ(env.video.RowText(1).substr(0, 9), "Error  53");
  EXPECT_EQ(env.video.At(1, 1).attr, Attr(14, 1));
  EXPECT_EQ(env.video.At(5, 5).attr, Attr(14, 1));
  EXPECT_EQ(env.video.RowText(5), std::string(80, ' '));
  EXPECT_EQ(env.video.foreground(), 15);
  EXPECT_EQ(env.video.background(), 1);
  EXPECT_FALSE(env.dir.Exists("CRONELLA.ERR"));
}

TEST_F(HandlerTest, DateTimeTrapWritesThreeRecords) {
  env.dir.Write("CRONELLA.ERR", "earlier\r\n");
  try {
    handler.HandleDateTime(ctx(), kOverflow);
    FAIL() << "returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  const std::string log = Log();
  ASSERT_EQ(log.size(), 9u + 3 * 64);
  EXPECT_EQ(log.substr(9, 64), std::string(62, '*') + "\r\n");
  EXPECT_EQ(log.substr(73, 64), Fixed("03-15-94 (03:10) Cronella v3.0\xE1", 62) + "\r\n");
  EXPECT_EQ(log.substr(137, 64), Fixed("  Error in DATE/TIME (Event4) =  6", 62) + "\r\n");
  EXPECT_EQ(env.video.foreground(), 15);
  EXPECT_EQ(env.video.background(), 0);
  EXPECT_EQ(env.video.row(), 23);
  EXPECT_EQ(env.video.col(), 1);
}

TEST(HostMemory, FiguresAreReadFromTheHost) {
  char base = 0;
  MemoryFigures m = HostMemoryFigures(&base);
  EXPECT_GT(m.string_kb, 0);
  EXPECT_GT(m.largest_kb, 0);
  EXPECT_LE(m.largest_kb, m.string_kb);
  EXPECT_GT(m.stack_bytes, 0);
}

}  // namespace
}  // namespace cronella
