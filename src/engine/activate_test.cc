#include "engine/activate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/callerlog.h"
#include "engine/test_install.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

using engine_test::BoardLinesText;
using engine_test::Ev;
using engine_test::Install;

// The record the expected texts are written for: its path has 12 characters and its batch file 17,
// and the blank counts in those texts follow from these lengths.
NodeRecord Armed() {
  NodeRecord r;
  r.node_number = 1;
  r.node_path = "C:\\PCB\\NODE1";
  r.event_time = "04:00";
  r.slide_flag = "Y";
  r.suspend_minutes = "05";
  r.no_upload_flag = "N";
  r.no_upload_minutes = "10";
  r.batch_file = "C:\\PCB\\EVENT1.BAT";
  r.run_days = "XXXXXXX";
  r.event_scheduled = "YES";
  return r;
}

DosInfo Dos(const char* text) { return DosInfo::FromText(text); }

TEST(EventSysText, EveryLineForm) {
  const std::string head = "ECHO OFF\r\nRem * Node 1 EVENT.SYS File\r\n"
                           "Rem * This Event Will Be Executed At 04:00\r\n";
  // The field's blanks stay on the CD line and on a batch file written as stored.
  const std::string cd = "CD \\PCB\\NODE1" + std::string(38, ' ') + "\r\n";
  // Both fields are padded to 50. The path's 12 characters leave 38 blanks, and its first two go
  // to the drive line; the batch file's 17 leave 33.
  const std::string batch = "C:\\PCB\\EVENT1.BAT" + std::string(33, ' ') + "\r\n";
  // The cases cross the three choices in EventSysText. CALL needs both use_call and major version
  // 4 or 5, and then no CD line comes before the batch file. The NOCALL remark appears for
  // versions 4 and 5 only, so 6.22 with use_call off has none. Reloading adds a CD line and the
  // board's batch file, otherwise the NOLOAD remark stands there. The minor version is a number,
  // which is why "4.01" prints as 4.1 but "3.30" keeps its 30.
  struct Case {
    const char* name;
    EventSysSettings settings;
    std::string want;
  } cases[] = {
      {"DOS 5.0 defaults: CALL", {Dos("5.0"), true, true, "BOARD"},
       head + "Rem * DOS Version 5.0 Detected By Cronella v3.1\r\n"
              "Rem * Modified Batch File Command With 'CALL'\r\n"
              "CALL C:\\PCB\\EVENT1.BAT\r\nC:\r\n" + cd + "BOARD\r\n"},
      {"DOS 4.01 with CALL, reload off", {Dos("4.01"), true, false, "BOARD"},
       head + "Rem * DOS Version 4.1 Detected By Cronella v3.1\r\n"
              "Rem * Modified Batch File Command With 'CALL'\r\n"
              "CALL C:\\PCB\\EVENT1.BAT\r\nC:\r\nREM * Environment Set = 'NOLOAD'\r\n"},
      {"DOS 5 NOCALL", {Dos("5.0"), false, true, "BOARD"},
       head + "Rem * DOS Version 5.0 Detected By Cronella v3.1\r\nC:\r\n" + cd + batch +
           "REM * Environment Set = 'NOCALL'\r\n" + cd + "BOARD\r\n"},
      {"DOS 4 NOCALL NOLOAD", {Dos("4.0"), false, false, "BOARD"},
       head + "Rem * DOS Version 4.0 Detected By Cronella v3.1\r\nC:\r\n" + cd + batch +
           "REM * Environment Set = 'NOCALL'\r\nREM * Environment Set = 'NOLOAD'\r\n"},
      {"DOS 6.22: no CALL", {Dos("6.22"), true, true, "BOARD"},
       head + "Rem * DOS Version 6.22 Detected By Cronella v3.1\r\nC:\r\n" + cd + batch + cd +
           "BOARD\r\n"},
      {"DOS 3.30: no CALL, BB:BOARD2", {Dos("3.30"), true, true, "BOARD2"},
       head + "Rem * DOS Version 3.30 Detected By Cronella v3.1\r\nC:\r\n" + cd + batch + cd +
           "BOARD2\r\n"},
      {"DOS 6.22 NOCALL NOLOAD: no NOCALL remark", {Dos("6.22"), false, false, "BOARD"},
       head + "Rem * DOS Version 6.22 Detected By Cronella v3.1\r\nC:\r\n" + cd + batch +
           "REM * Environment Set = 'NOLOAD'\r\n"},
      {"4DOS reads as 0.0: no CALL", {Dos("4DOS"), true, true, "BOARD"},
       head + "Rem * DOS Version 0.0 Detected By Cronella v3.1\r\nC:\r\n" + cd + batch + cd +
           "BOARD\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(EventSysText(Armed(), c.settings), c.want) << c.name;
}

TEST(EventSysText, DriveAndDirectoryUpperCasedBatchTrimmedForCall) {
  NodeRecord r = Armed();
  r.node_number = 12;
  r.node_path = "d:\\bbs\\node12";
  // The leading blanks tell the two forms apart: Trim removes them after CALL, while the plain
  // form keeps them and pads the 14 characters to 50 with 36 blanks.
  r.batch_file = "  D:\\BBS\\E.BAT";
  DosInfo dos;  // 5.0
  DosInfo zero;
  zero.major = 0;  // a major version 0 counts as 1
  std::vector<std::string> call = SplitLines(EventSysText(r, {dos, true, true, "BOARD"}));
  EXPECT_EQ(call[1], "Rem * Node 12 EVENT.SYS File");
  // Four heading lines and the CALL remark come first, so the command is at index 5.
  EXPECT_EQ(call[5], "CALL D:\\BBS\\E.BAT");
  EXPECT_EQ(call[6], "D:");
  EXPECT_EQ(call[7], "CD \\BBS\\NODE12" + std::string(37, ' '));
  std::vector<std::string> old = SplitLines(EventSysText(r, {zero, true, true, "BOARD"}));
  EXPECT_EQ(old[3], "Rem * DOS Version 1.0 Detected By Cronella v3.1");
  // Without CALL there is no remark, and the drive and CD lines at 4 and 5 put the batch file at
  // 6.
  EXPECT_EQ(old[6], "  D:\\BBS\\E.BAT" + std::string(36, ' '));
}

TEST(SetEventLines, TimeAsStoredLosesItsPadding) {
  NodeRecord r = Armed();
  r.event_time = "3:00 ";
  BoardLines lines(201);
  SetEventLines(lines, r);
  EXPECT_EQ(lines[113], "3:00");
  EXPECT_NE(EventSysText(r, {}).find("Executed At 3:00\r\n"), std::string::npos);
}

TEST(SetEventLines, FlagsAndMinutes) {
  struct Case {
    const char *slide, *suspend, *noup, *noup_min;
    const char *l114, *l115, *l116, *l172;
  } cases[] = {
      {"Y", "05", "N", "10", "05", "0", "-1", "10"},
      {"y", "00", "n", "00", "00", "0", "-1", "00"},
      {"N", "", "Y", "ab", "00", "-1", "0", "00"},
      {"x", "59", "y", " 7", "59", "-1", "0", " 7"},
      {"Y", "5 ", "N", "7 ", "5", "0", "-1", "7"},  // fields as stored, blank-padded
  };
  // A flag gives "-1" for Y in either case and "0" for anything else, such as "x". Empty or
  // non-numeric minutes become "00". A leading blank survives, as in " 7", but trailing ones are
  // cut before the conversion, so "5 " gives "5".
  for (const Case& c : cases) {
    NodeRecord r = Armed();
    r.slide_flag = c.slide;
    r.suspend_minutes = c.suspend;
    r.no_upload_flag = c.noup;
    r.no_upload_minutes = c.noup_min;
    BoardLines lines(201);
    SetEventLines(lines, r);
    EXPECT_EQ(lines[112], "-1");
    EXPECT_EQ(lines[113], "04:00");
    EXPECT_EQ(lines[114], c.l114);
    EXPECT_EQ(lines[115], c.l115);
    EXPECT_EQ(lines[116], c.l116);
    EXPECT_EQ(lines[172], c.l172);
  }
}

class Activation : public Install {
 protected:
  void SetUp() override { AddNode(1, {Ev("04:00")}); }
  // Every call opens its own log for node 1 and appends its status texts to steps, so a test that
  // activates twice would see both runs there.
  void Activate(const NodeRecord& r) {
    ActivityLog log(ctx, 1);
    ActivateEvent(ctx, r, log, [this](const std::string& s) { steps.push_back(s); });
  }
  std::vector<std::string> steps;
};

TEST_F(Activation, WritesBoardLinesEventSysAndLog) {
  const std::string old_board = Read("PCB/NODE1/PCBOARD.DAT");
  Activate(Armed());
  std::vector<std::string> board = Board(1);
  // The count shows that the rewrite neither dropped lines nor added any up to 172.
  ASSERT_EQ(board.size(), 198u);
  EXPECT_EQ(board[111], "-1");
  EXPECT_EQ(board[112], "04:00");
  EXPECT_EQ(board[113], "05");
  EXPECT_EQ(board[114], "0");
  EXPECT_EQ(board[115], "-1");
  EXPECT_EQ(board[171], "10");
  // The lines on either side of the block 112-116 must be untouched, which would expose an index
  // off by one.
  EXPECT_EQ(board[110], "LINE 111");
  EXPECT_EQ(board[116], "LINE 117");
  // The backup holds the file as it was before the event lines were set.
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DA$"), old_board);
  // The default settings give the expected text, so the context's own settings must match them
  // here.
  EXPECT_EQ(Read("PCB/NODE1/EVENT.SYS"), EventSysText(Armed(), {}));
  EXPECT_EQ(Log(1),
            "Set Event Status ON and Next Event to 04:00 in C:\\PCB\\NODE1\\PCBoard.dat\r\n"
            "Updated  C:\\PCB\\NODE1\\PCBOARD.DAT For Next Event.\r\n"
            "Updated C:\\PCB\\NODE1\\EVENT.SYS with batch file C:\\PCB\\EVENT1.BAT\r\n");
  EXPECT_EQ(steps, (std::vector<std::string>{"Reading Environment", "Reading PCBoard.dat",
                                             "Writing PCBoard.dat", "Writing Event.sys"}));
}

// What a rewrite does to PCBoard.dat as it stands on disk: the failure it ends with (0 for
// none), and the file afterwards.
class BoardOnDisk : public Activation {
 protected:
  // Returns 0 when the activation succeeds, so a test can compare it directly with a failure
  // number.
  int Try(const NodeRecord& r = Armed()) {
    try {
      Activate(r);
      return 0;
    } catch (const Failure& f) {
      return f.number;
    }
  }
  // Gives the path for direct system calls, which work on the directory entry itself and bypass
  // ctx.files.
  std::string Host(const std::string& rel) const { return env.dir.path() + "/" + rel; }
};

TEST_F(BoardOnDisk, AStrayCtrlZIsKeptAndNothingAfterItIsLost) {
  std::vector<std::string> lines = BoardLinesText(198);
  lines[49] += "\x1a";
  env.dir.Write("PCB/NODE1/PCBOARD.DAT", JoinLines(lines));
  ASSERT_EQ(Try(), 0);
  std::vector<std::string> board = Board(1);
  ASSERT_EQ(board.size(), 198u);
  EXPECT_EQ(board[49], "LINE 50\x1a");
  EXPECT_EQ(board[50], "LINE 51");
  EXPECT_EQ(board[197], "LINE 198");
  EXPECT_EQ(board[112], "04:00");
}

TEST_F(BoardOnDisk, AReadOnlyFileIsNotReplaced) {
  const std::string before = Read("PCB/NODE1/PCBOARD.DAT");
  // Only the file is made read-only. Its directory stays writable, so a replacement by renaming
  // would still succeed unless the file's own permission is respected.
  ASSERT_EQ(chmod(Host("PCB/NODE1/PCBOARD.DAT").c_str(), 0444), 0);
  EXPECT_EQ(Try(), kPermissionDenied);
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), before);
  // EVENT.SYS is written after PCBoard.dat, so a refused rewrite must leave none behind.
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/EVENT.SYS"));
}

TEST_F(BoardOnDisk, ALinkedFileIsWrittenThroughItsLink) {
  env.dir.MakeDir("SHARED");
  env.dir.Write("SHARED/BOARD.DAT", Read("PCB/NODE1/PCBOARD.DAT"));
  ASSERT_EQ(unlink(Host("PCB/NODE1/PCBOARD.DAT").c_str()), 0);
  // The target is relative to the link's directory, PCB/NODE1, hence the two steps up to SHARED.
  ASSERT_EQ(symlink("../../SHARED/BOARD.DAT", Host("PCB/NODE1/PCBOARD.DAT").c_str()), 0);
  ASSERT_EQ(Try(), 0);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and could not show that the link is still
  // there.
  ASSERT_EQ(lstat(Host("PCB/NODE1/PCBOARD.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(SplitLines(Read("SHARED/BOARD.DAT"))[112], "04:00");
}

TEST_F(BoardOnDisk, SpecialFilesAreNoFilesAndHugeOnesNoBoardFile) {
  ASSERT_EQ(unlink(Host("PCB/NODE1/PCBOARD.DAT").c_str()), 0);
  // Opening a FIFO to read normally waits for a writer, so a plain open would hang the test.
  ASSERT_EQ(mkfifo(Host("PCB/NODE1/PCBOARD.DAT").c_str(), 0644), 0);
  EXPECT_EQ(Try(), kPathFileAccessError) << "a FIFO, without blocking";
  ASSERT_EQ(unlink(Host("PCB/NODE1/PCBOARD.DAT").c_str()), 0);
  // This device never reaches an end of file, so it has to be refused by its type and not after
  // reading it.
  ASSERT_EQ(symlink("/dev/zero", Host("PCB/NODE1/PCBOARD.DAT").c_str()), 0);
  EXPECT_EQ(Try(), kPathFileAccessError) << "a device";
  ASSERT_EQ(unlink(Host("PCB/NODE1/PCBOARD.DAT").c_str()), 0);
  // The call must fail because the name is gone. Were the link still there, the next write would
  // go to the device and not create an ordinary file.
  ASSERT_EQ(truncate(Host("PCB/NODE1/PCBOARD.DAT").c_str(), 0), -1);
  env.dir.Write("PCB/NODE1/PCBOARD.DAT", "");
  // Extends the empty file to one byte above the limit without writing that much data.
  ASSERT_EQ(truncate(Host("PCB/NODE1/PCBOARD.DAT").c_str(), kTextFileLimit + 1), 0);
  EXPECT_EQ(Try(), kOutOfMemory) << "bigger than any PCBoard.dat";
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/EVENT.SYS"));
}

TEST_F(BoardOnDisk, AControlCharacterInTheBatchFileIsABadFileName) {
  const std::string before = Read("PCB/NODE1/PCBOARD.DAT");
  // A carriage return, a line feed and another control character: each is refused, not only those
  // that would end a line in EVENT.SYS.
  for (const char* batch : {"C:\\PCB\\EVENT1.BAT\rDEL *.*", "C:\\PCB\\EV\nX.BAT", "C:\\A\x01.BAT"}) {
    NodeRecord r = Armed();
    r.batch_file = batch;
    EXPECT_EQ(Try(r), kBadFileName);
    // The failure names the schedule as its file, since the check runs under that code before
    // PCBoard.dat is opened.
    EXPECT_EQ(ctx.file_code, kFileSchedule);
  }
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), before);
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/EVENT.SYS"));
}

TEST_F(Activation, EventSysIsWrittenFromEmptyWithSettingsOfContext) {
  // Longer than the new text, so a write over the old content would leave some of it at the end.
  env.dir.Write("PCB/NODE1/EVENT.SYS", std::string(5000, 'x'));
  // The settings are taken from ctx at each activation, so changing them here is enough. Version
  // 6.22 gives the plain form even though use_call is on.
  ctx.dos = DosInfo::FromText("6.22");
  ctx.reload_board = false;
  Activate(Armed());
  EXPECT_EQ(Read("PCB/NODE1/EVENT.SYS"),
            EventSysText(Armed(), {ctx.dos, true, false, "BOARD"}));
}

// A file far longer than any PCBoard.dat, or one holding a NUL, is no PCBoard.dat: neither
// the arming nor the switch-off writes anything.
TEST_F(Activation, NoBoardFileIsRefusedBeforeAnythingIsWritten) {
  // Well below the line limit, so the NUL alone must cause the refusal.
  std::vector<std::string> nul = BoardLinesText(348);
  // The length is given because a string made from the literal alone would end at the NUL.
  nul[199] = std::string("LINE\0 200", 10);
  const struct {
    const char* name;
    std::string text;
  } files[] = {{"4097 lines", JoinLines(BoardLinesText(kBoardMaxLines + 1))},
               {"a NUL in line 200", JoinLines(nul)}};
  for (const auto& f : files) {
    for (bool arm : {true, false}) {
      SCOPED_TRACE(std::string(f.name) + (arm ? ", arming" : ", switching off"));
      // Written anew for each pass, so that arming and switching off start from the same file.
      env.dir.Write("PCB/NODE1/PCBOARD.DAT", f.text);
      NodeRecord r = Armed();
      try {
        if (arm)
          Activate(r);
        else
          DeactivateEvent(ctx, r, 1);
        // Reached only if the call returns normally, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no failure";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.number, kSubscriptOutOfRange);
        EXPECT_EQ(ctx.file_code, kFileBoard);
      }
      EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), f.text);
      EXPECT_FALSE(env.dir.Exists("PCB/NODE1/PCBOARD.DA$"));
      EXPECT_FALSE(env.dir.Exists("PCB/NODE1/EVENT.SYS"));
      EXPECT_EQ(Log(1), "");
      EXPECT_EQ(Read("PCB/CALLER"), "");
      // DeactivateEvent changes the record only after the board file has been read, so a caller
      // that catches the failure still holds the scheduled event.
      EXPECT_EQ(r.event_time, "04:00") << "the record is left as it was";
    }
  }
}

TEST_F(Activation, DeactivationTurnsEventOffNotesCallerLogAndWarns) {
  // A separate context with a console that keeps the frames shown, because the warning window is
  // closed again before DeactivateEvent returns. Files, clock and video are still those of env.
  toolkit_test::TestConsole screen(env.clock);
  Context c(*env.files, env.clock, env.video, screen);
  c.home = ctx.home;
  env.dir.Write("PCB/NODE1/EVENT.SYS", "old");
  NodeRecord r = Armed();
  DeactivateEvent(c, r, 1);

  std::vector<std::string> board = Board(1);
  ASSERT_EQ(board.size(), 198u);
  EXPECT_EQ(board[111], "0");
  EXPECT_EQ(board[112], "00:00");
  EXPECT_EQ(board[113], "LINE 114");
  EXPECT_EQ(r.event_time, "00:00");
  EXPECT_EQ(r.batch_file, "None");
  EXPECT_EQ(r.event_scheduled, "NO");
  EXPECT_EQ(r.run_days, "XXXXXXX");  // the other fields stay
  EXPECT_EQ(r.slide_flag, "Y");
  // Switching off does not touch EVENT.SYS; the event line in PCBoard.dat is what disables it.
  EXPECT_EQ(Read("PCB/NODE1/EVENT.SYS"), "old");

  const std::string stars(62, '*');
  EXPECT_EQ(Read("PCB/CALLER"),
            CallerLogRecord(stars) + CallerLogRecord("03-15-94 (03:10) Cronella") +
                CallerLogRecord("    No Available Event - Shut down Event Activity") +
                CallerLogRecord(stars));

  // The warning as shown before the window closed: interior rows 8-13 from column 12.
  ASSERT_FALSE(screen.frames.empty());
  const Video::Page& shown = screen.frames.back();
  auto text = [&](int row, int col, size_t n) {
    std::string s;
    // Rows and columns count from 1 on a page of 80 columns, so row 8, column 35 is cell 7 * 80 +
    // 34.
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(shown[(row - 1) * 80 + col - 1 + i].ch);
    return s;
  };
  // The window starts at column 12, so its column 24 is screen column 35. The word at window
  // column 26 starts at 37 and the closing mark at 34 falls on 45, which makes 11 characters with
  // the blanks.
  EXPECT_EQ(text(8, 35, 11), "\xae WARNING \xaf");
  // This cell is row 8, column 37, the first letter of the word, which has its own colour.
  EXPECT_EQ(shown[7 * 80 + 36].attr, Attr(12, 7));
  EXPECT_EQ(text(10, 14, 52), "Cronella.dat does not contain at least one event for");
  // The message starts at window row 3, screen row 10, so its third line, with the node number, is
  // on row 12.
  EXPECT_EQ(text(12, 14, 10), "on Node 1.");
  EXPECT_EQ(env.video.At(8, 37).ch, ' ') << "the window is closed afterwards";
}

}  // namespace
}  // namespace cronella
