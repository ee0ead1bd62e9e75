#include "engine/reset.h"

#include "data/eventdat.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "data/monthly.h"
#include "engine/activate.h"
#include "engine/status.h"
#include "engine/test_install.h"
#include "support/text.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

using engine_test::BoardLinesText;
using engine_test::Ev;

// Row and column count from 1 while the page is one flat array of 80-column rows: row 13, column
// 21 is cell 12 * 80 + 20 = 980. Keep the length within the row; a longer text runs on into the
// next one.
std::string FrameText(const Video::Page& page, int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(page[(row - 1) * 80 + col - 1 + i].ch);
  return s;
}

// Runs on a console that keeps every screen shown, so the status steps can be read back.
class Reset : public engine_test::Install {
 protected:
  // In this fixture the base class's ctx serves to build and read the install, and c is the one
  // under test. It gets the same home directory and options so that both work on the same install.
  Reset() : c(*env.files, env.clock, env.video, screen) {
    c.home = ctx.home;
    c.options = ctx.options;
  }

  // The status steps in the order shown (interior row 4 of the Status window, screen row 13).
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const Video::Page& p : screen.frames) {
      if (static_cast<uint8_t>(FrameText(p, 13, 21, 1)[0]) != 175) continue;
      std::string t = Trim(FrameText(p, 13, 22, 37));
      // One step can stay on screen for several frames, so a repeat right after itself is dropped;
      // a step that returns after another one is listed again.
      if (steps.empty() || steps.back() != t) steps.push_back(t);
    }
    return steps;
  }
  bool Shown(const std::string& text) const {
    for (const Video::Page& p : screen.frames)
      for (int row = 1; row <= 25; ++row)
        if (FrameText(p, row, 1, 80).find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<int> Tones() {
    std::vector<int> hz;
    for (const ToneRecord& t : screen.script().tones()) hz.push_back(t.hz);
    return hz;
  }

  // Must stay declared before c: members are built in the order of declaration, and c's
  // constructor is handed this console.
  toolkit_test::TestConsole screen{env.clock};
  Context c;
};

const std::string kSep(63, '*');

TEST_F(Reset, ArmsTheNextEventAndBacksUpBothFiles) {
  AddNode(1, {Ev("23:00"), Ev("04:00", "XXXXXXX", "c:\\pcb\\early.bat"), Ev("12:00")});
  const std::string schedule = Read("PCB/NODE1/CRONELLA.DAT");
  const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
  // There is no endpcb here, so the node does not count as down and this file is a left-over that
  // the pre-check deletes.
  env.dir.Write("PCB/NODE1/EVENT.BAT", "left by PCBoard");
  ResetNode(c, "1", true, false);

  NodeRecord r = Record(1);
  EXPECT_EQ(r.event_time, "04:00");
  EXPECT_EQ(RTrim(r.batch_file), "C:\\PCB\\EARLY.BAT");
  EXPECT_EQ(r.event_scheduled, "YES");
  EXPECT_EQ(r.slide_flag, "Y");
  EXPECT_EQ(Board(1)[112], "04:00");
  EXPECT_EQ(Board(1)[111], "-1");
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DA$"), board);
  EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DA$"), schedule);
  EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DAT"), schedule) << "no write-back from a batch file";
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/EVENT.BAT"));
  EXPECT_EQ(Read("PCB/NODE1/EVENT.SYS"), EventSysText(r, {}));
  EXPECT_EQ(Log(1), kSep + "\r\nWorking on Node 1 at 03:10 on 03-15-94\r\n"
                    "Set Event Status ON and Next Event to 04:00 in C:\\PCB\\NODE1\\PCBoard.dat\r\n"
                    "Updated  C:\\PCB\\NODE1\\PCBOARD.DAT For Next Event.\r\n"
                    "Updated C:\\PCB\\NODE1\\EVENT.SYS with batch file C:\\PCB\\EARLY.BAT\r\n"
                    "Node Updated Successfully\r\n");
  EXPECT_EQ(Steps(), (std::vector<std::string>{
                         "Checking For Files ......", "Reading Cronella.dat",
                         "Sorting Cronella.dat", "Reading Environment", "Reading PCBoard.dat",
                         "Writing PCBoard.dat", "Writing Event.sys", "All Done!"}));
  EXPECT_TRUE(Shown("Processing Node 1 of 1 Nodes"));
  EXPECT_TRUE(Shown(" Working on Node 1"));
  EXPECT_EQ(FrameText(screen.frames.back(), 1, 12, 13), "Cronella v3.1") << "main screen drawn";
  EXPECT_NE(env.video.At(13, 21).ch, 175) << "the Status window is closed";
}

TEST_F(Reset, ArmsTheEventFromTheRecordFieldsAtTheirWidths) {
  // 7 characters of directory, 50 of name and 4 of extension make 61; the first 50 are kept, so
  // the armed path ends inside the run of Bs.
  const std::string batch = "C:\\PCB\\" + std::string(50, 'B') + ".BAT";
  // "005" is cut to its first two characters and "Yes" to "Y": what gets armed is what the record
  // can hold, not what the schedule says.
  AddNode(1, {{"04:00", "XXXXXXX", "005", "Yes", "yes", "10", batch}});
  ResetNode(c, "1", true, false);
  const std::vector<std::string> board = Board(1);
  EXPECT_EQ(board[113], "00") << "suspend minutes cut to \"00\"";
  EXPECT_EQ(board[114], "-1") << "no-upload flag \"Y\"";
  EXPECT_EQ(board[115], "-1") << "slide flag \"Y\"";
  const std::string cut = batch.substr(0, 50);
  EXPECT_NE(Read("PCB/NODE1/EVENT.SYS").find("CALL " + cut + "\r\n"), std::string::npos);
  EXPECT_NE(Log(1).find("EVENT.SYS with batch file " + cut + "\r\n"), std::string::npos);
}

TEST_F(Reset, WriteBackSortsTheScheduleAndLogsIt) {
  for (auto events : {std::vector<EventEntry>{Ev("12:00"), Ev("02:00")},
                      std::vector<EventEntry>{Ev("12:00")}}) {
    SCOPED_TRACE(events.size());
    AddNode(1, events);
    screen.frames.clear();
    ResetNode(c, "1", false, true);
    std::vector<EventEntry> sorted = events;
    SortSchedule(sorted);
    // The reset puts flags and batch file in capitals, so the rewritten file has them that way,
    // while the backup keeps the text as it was given.
    for (auto& e : sorted) {
      e.slide_flag = Upper(e.slide_flag);
      e.no_upload_flag = Upper(e.no_upload_flag);
      e.batch_file = Upper(e.batch_file);
    }
    EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DAT"), FormatSchedule(sorted));
    EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DA$"), FormatSchedule(events));
    const std::string log = Log(1);
    EXPECT_NE(log.find("Backed Up C:\\PCB\\NODE1\\Cronella.dat AS C:\\PCB\\NODE1\\Cronella.da$\r\n"
                       "Sorted C:\\PCB\\NODE1\\Cronella.dat\r\n"),
              std::string::npos);
    const std::vector<std::string> steps = Steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Sorting Cronella.dat"),
              events.size() > 1 ? 1 : 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Writing Cronella.dat"), 1);
    env.dir.Write("CRON/CRONELLA.001", "");
  }
}

TEST_F(Reset, NoEventTurnsTheEventOffAndWritesTheRecord) {
  AddNode(1, {Ev("01:00", "X      ")});  // Monday only; today is Tuesday
  NodeRecord before = Record(1);
  // Values unlike those the switch-off writes, so that the checks below show which fields it
  // replaces (time, batch file, scheduled) and which it leaves (run days).
  before.event_time = "04:00";
  before.run_days = "XX     ";
  WriteNode(ctx, 1, before);
  const std::string sys = "earlier EVENT.SYS";
  env.dir.Write("PCB/NODE1/EVENT.SYS", sys);
  ResetNode(c, "1", true, false);
  NodeRecord r = Record(1);
  EXPECT_EQ(r.event_time, "00:00");
  EXPECT_EQ(RTrim(r.batch_file), "None");
  EXPECT_EQ(r.event_scheduled, "NO ");
  EXPECT_EQ(r.run_days, "XX     ");
  EXPECT_EQ(Board(1)[111], "0");
  EXPECT_EQ(Read("PCB/NODE1/EVENT.SYS"), sys);
  EXPECT_EQ(Read("PCB/CALLER").size(), 4 * 64u);
  EXPECT_TRUE(Shown("Turning OFF event operation"));
  EXPECT_NE(Log(1).find("Node Updated Successfully"), std::string::npos);
}

// PCBoard.dat as its versions from 14.0 to 15.x write it (150 to 348 lines), through a reset
// that arms the event and one that switches it off: every line comes back byte for byte but the
// event lines, and a file of fewer than 198 lines is padded with empty ones. (Line 230 is
// blank: one that names an EVENT.DAT makes a 15.x node, whose PCBoard.dat is not rewritten.)
TEST_F(Reset, EveryLineOfPCBoardDatIsKept) {
  for (int count : {150, 198, 199, 200, 266, 348}) {
    for (bool arm : {true, false}) {
      SCOPED_TRACE(std::to_string(count) + (arm ? " lines, armed" : " lines, switched off"));
      // Monday only is not within 24 hours of this Tuesday.
      AddNode(1, {Ev("04:00", arm ? "XXXXXXX" : "X      ")});
      std::vector<std::string> lines = BoardLinesText(count), ends(count, "\r\n");
      lines[0] = "*** PCBoard Version 15.22 ***";
      if (count >= kLineEventDat) lines[kLineEventDat - 1].clear();
      for (int i = 2; i < count; i += 17) lines[i] += "   ";  // trailing blanks
      for (int i = 5; i < count; i += 23) lines[i].clear();
      for (int i = 7; i < count; i += 31) ends[i] = "\n";    // a bare LF an editor left
      std::string text;
      for (int i = 0; i < count; ++i) text += lines[i] + ends[i];
      env.dir.Write("PCB/NODE1/PCBOARD.DAT", text);
      env.dir.Write("PCB/CALLER", "");

      ResetNode(c, "1", true, false);

      // The expected file is built from the input: a count of 150 gains 48 empty lines, each ended
      // by CR LF, and a file of 198 lines or more keeps its length.
      lines.resize(std::max(count, 198));
      ends.resize(lines.size(), "\r\n");
      const std::map<int, std::string> set =
          arm ? std::map<int, std::string>{{112, "-1"}, {113, "04:00"}, {114, "05"},
                                           {115, "0"},  {116, "-1"},    {172, "10"}}
              : std::map<int, std::string>{{112, "0"}, {113, "00:00"}};
      for (const auto& [n, value] : set) lines[n - 1] = value;
      std::string want;
      for (size_t i = 0; i < lines.size(); ++i) want += lines[i] + ends[i];
      EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), want);
      EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DA$"), text);
      EXPECT_EQ(Read("PCB/CALLER").size(), arm ? 0u : 4 * 64u);
      EXPECT_NE(Log(1).find("Node Updated Successfully"), std::string::npos);
    }
  }
}

TEST_F(Reset, NoBoardFileLeavesTheBackupAsItWas) {
  std::vector<std::string> nul = BoardLinesText(198);
  // The length is given because a string built from the literal alone would end at the NUL.
  nul[20] = std::string("LINE\0 21", 9);
  for (const std::string& bad : {JoinLines(BoardLinesText(kBoardMaxLines + 1)), JoinLines(nul)}) {
    AddNode(1, {Ev("04:00")});
    env.dir.Write("PCB/NODE1/PCBOARD.DAT", bad);
    env.dir.Write("PCB/NODE1/PCBOARD.DA$", "the last good copy");
    try {
      ResetNode(c, "1", true, false);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      // No handler is set on c here, so the Failure comes out of ResetNode itself. It is thrown by
      // the check on the board's bytes, which runs before the board's backup is written, so both
      // board files stay as they were.
      EXPECT_EQ(f.number, kSubscriptOutOfRange);
    }
    EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DA$"), "the last good copy");
    EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), bad);
  }
}

TEST_F(Reset, MissingScheduleRetriesTwentyTimesThenReports) {
  AddNode(1, {Ev("04:00")});
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", "");
  std::remove(env.dir.Host("PCB/NODE1/CRONELLA.DAT").c_str());
  const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
  const std::string record = Record(1).Encode();
  ResetNode(c, "1", true, false);

  std::vector<std::string> want = {"Checking For Files ......"};
  for (int i = 2; i <= 20; ++i) want.push_back("File Access Error. RETRY " + std::to_string(i));
  EXPECT_EQ(Steps(), want);
  // 19 waits between the attempts, one after the last and one while the error window is shown: 21
  // * 5 = 105 seconds. The first 100 of them have passed when the error is logged, which is why
  // the log says 03:11 there and not 03:10.
  EXPECT_DOUBLE_EQ(env.clock.slept(), 19 * 5 + 5 + 5);
  EXPECT_EQ(Log(1), kSep + "\r\nWorking on Node 1 at 03:10 on 03-15-94\r\n" + kSep +
                        "\r\n* File Error * 03:11 on 03-15-94\r\n*** Update NOT Successful ***\r\n" +
                        kSep + "\r\n");
  EXPECT_TRUE(Shown("* Restore Failed *"));
  EXPECT_TRUE(Shown("exist.  Please replace these files and try again."));
  EXPECT_EQ(Tones(), std::vector<int>{1000});
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), board);
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/PCBOARD.DA$"));
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/EVENT.SYS"));
  EXPECT_EQ(Record(1).Encode(), record);
}

// A disk too full for the backups is reported as what it is, at once, naming the backup.
TEST_F(Reset, ABackupOnAFullDiskGoesToTheHandler) {
  struct Recorder : FailureHandler {
    void Handle(Context& ctx, int number) override {
      // Notes the failure and ends the program in place of a retry. ResetNode lets that ProgramEnd
      // through, where ResetAllNodes would catch it.
      seen = number;
      code = ctx.file_code;
      throw ProgramEnd{0};
    }
    void HandleMinimal(Context&, int) override {}
    void HandleDateTime(Context&, int) override {}
    int seen = 0, code = 0;
  };
  const std::pair<const char*, int> backups[] = {
      {"C:\\PCB\\NODE1\\Cronella.da$", kFileScheduleBackup},
      {"C:\\PCB\\NODE1\\PCBoard.da$", kFileBoardBackup}};
  for (const auto& [backup, code] : backups) {
    SCOPED_TRACE(backup);
    AddNode(1, {Ev("04:00")});
    const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
    Recorder recorder;
    c.handler = &recorder;
    // A full disk is not among the failures that the pre-check takes as passing, so the first
    // failed copy goes straight to the handler with the backup's file code instead of counting as
    // a failed attempt.
    testing::TestFiles(c).InjectFault(backup, kDiskFull, 1);
    EXPECT_THROW(ResetNode(c, "1", true, false), ProgramEnd);
    EXPECT_EQ(recorder.seen, kDiskFull);
    EXPECT_EQ(recorder.code, code);
    EXPECT_DOUBLE_EQ(env.clock.slept(), 0) << "no retries";
    EXPECT_FALSE(Shown("* Restore Failed *"));
    EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), board);
  }
}

TEST_F(Reset, ScheduleAppearingDuringTheRetriesIsTaken) {
  AddNode(1, {Ev("04:00")});
  const std::string schedule = Read("PCB/NODE1/CRONELLA.DAT");
  std::remove(env.dir.Host("PCB/NODE1/CRONELLA.DAT").c_str());
  // The waits run this hook. Attempts fall at 0, 5, 10 and 15 seconds of sleep, and the file is
  // written once 12 have passed, so the fourth attempt is the first to see it.
  c.idle = [&] {
    if (env.clock.slept() >= 12 && !env.dir.Exists("PCB/NODE1/CRONELLA.DAT"))
      env.dir.Write("PCB/NODE1/CRONELLA.DAT", schedule);
  };
  ResetNode(c, "1", true, false);
  const std::vector<std::string> steps = Steps();
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(steps[3], "File Access Error. RETRY 4");
  EXPECT_EQ(steps[4], "Reading Cronella.dat");
  EXPECT_DOUBLE_EQ(env.clock.slept(), 15);
  EXPECT_EQ(Board(1)[112], "04:00");
  EXPECT_NE(Log(1).find("Node Updated Successfully"), std::string::npos);
}

TEST_F(Reset, ShortScheduleEndsTheProgram) {
  AddNode(1, {});
  // A count line and three lines of an event: too short to hold one whole entry, which ends the
  // program instead of being retried.
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", "1\r\n04:00\r\nXXXXXXX\r\n05\r\n");  // 29 bytes
  const std::string board = Read("PCB/NODE1/PCBOARD.DAT");
  try {
    ResetNode(c, "1", true, false);
    FAIL() << "the program goes on";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_NE(Log(1).find("*** ERROR Can not continue. C:\\PCB\\NODE1\\Cronella.dat NOT in Proper "
                        "FORMAT!\r\n"),
            std::string::npos);
  const std::string text = env.video.Text();
  // 81 characters: the text wraps as PRINT wraps it.
  EXPECT_EQ(text, " ERROR\n   Can not continue. C:\\PCB\\NODE1\\Cronella.dat NOT in Proper "
                  "FORMAT or no events\n!\n   See Cronella.doc for the file format.\n");
  EXPECT_EQ(env.video.At(1, 2).attr, Attr(20, 0));
  EXPECT_EQ(Tones(), (std::vector<int>{1800, 1000}));
  EXPECT_EQ(Read("PCB/NODE1/PCBOARD.DAT"), board);
}

TEST_F(Reset, BadScheduleCountIsReadPastTheEnd) {
  AddNode(1, {Ev("04:00")});
  std::string text = Read("PCB/NODE1/CRONELLA.DAT");
  // The count now claims three entries where one is there, so the read runs off the end of the
  // file. The opposite, a count that is too low, is accepted, as the next test shows.
  text[0] = '3';
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", text);
  try {
    ResetNode(c, "1", true, false);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, kInputPastEnd);
    EXPECT_EQ(c.file_code, kFileSchedule);
  }
  EXPECT_EQ(Board(1)[112], "LINE 113");
}

TEST_F(Reset, ACountLineBelowTheEntriesLosesNoEntry) {
  // Count "1" over three whole entries: every reset, with write-back or without, arms from all
  // three and a write-back writes the true count; two resets in a row keep all three in the
  // backup too.
  const std::vector<EventEntry> three{Ev("05:00"), Ev("04:00"), Ev("06:00")};
  for (const bool write_back : {true, false}) {
    SCOPED_TRACE(write_back);
    AddNode(1, three);
    std::string text = Read("PCB/NODE1/CRONELLA.DAT");
    text[0] = '1';
    env.dir.Write("PCB/NODE1/CRONELLA.DAT", text);
    env.dir.Write("CRON/CRONELLA.001", "");
    ResetNode(c, "1", false, write_back);
    // The count of 1 covers only the first entry, 05:00; arming 04:00 shows that the entries after
    // it were read as well.
    EXPECT_EQ(Board(1)[112], "04:00") << "the earliest of the three, not the counted one";
    // The second reset copies the result of the first over the backup, so an entry lost by the
    // first would now be gone from both files.
    ResetNode(c, "1", false, write_back);
    for (const char* file : {"PCB/NODE1/CRONELLA.DAT", "PCB/NODE1/CRONELLA.DA$"})
      EXPECT_EQ(ParseSchedule(Read(file)).entries.size(), 3u) << file;
    if (write_back) {
      EXPECT_EQ(Lines("PCB/NODE1/CRONELLA.DAT")[0], "3");
      EXPECT_NE(Log(1).find("Count line of C:\\PCB\\NODE1\\Cronella.dat was 1, now 3\r\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DAT"), text) << "no write-back, no change";
    }
  }
}

TEST_F(Reset, AFileEndingInsideAnEventIsNotWrittenBack) {
  AddNode(1, {Ev("05:00"), Ev("04:00")});
  // Two lines of a third event follow two whole ones. The whole ones still take part in the
  // selection, but a rewrite from them would drop the extra lines, so the file is left alone.
  const std::string text = Read("PCB/NODE1/CRONELLA.DAT") + "07:00\r\nXXXXXXX\r\n";
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", text);
  ResetNode(c, "1", false, true);
  EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DAT"), text);
  EXPECT_EQ(Board(1)[112], "04:00");
  EXPECT_NE(Log(1).find("NOT Sorted C:\\PCB\\NODE1\\Cronella.dat: it ends inside an event"),
            std::string::npos);
}

TEST_F(Reset, ATimeThatIsNotHHMMIsSkippedAndLogged) {
  // Only 05:00 is usable. The numbers in the log are positions in the file as it was read, before
  // sorting: 1, 2 and 4.
  AddNode(1, {Ev("ab:cd"), Ev("7:05"), Ev("05:00"), Ev("24:00")});
  ResetNode(c, "1", false, true);
  EXPECT_EQ(Board(1)[112], "05:00");
  EXPECT_EQ(Record(1).event_time, "05:00");
  const std::string log = Log(1);
  for (const char* line : {"Skipped Event 1 of C:\\PCB\\NODE1\\Cronella.dat: its time ab:cd is not HH:MM",
                           "Skipped Event 2 of C:\\PCB\\NODE1\\Cronella.dat: its time 7:05 is not HH:MM",
                           "Skipped Event 4 of C:\\PCB\\NODE1\\Cronella.dat: its time 24:00 is not HH:MM"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The skipped entries stay in the file: the sysop mends them.
  EXPECT_EQ(ParseSchedule(Read("PCB/NODE1/CRONELLA.DAT")).entries.size(), 4u);
  // Only bad times: nothing is armed, the event is switched off.
  AddNode(1, {Ev("ab:cd")});
  ResetNode(c, "1", false, true);
  EXPECT_EQ(Board(1)[111], "0");
}

TEST_F(Reset, AWriteBackWaitsForAnotherWritersLock) {
  // Another writer (a console saving) holds Cronella.dat's lock for longer than the wait: the
  // write-back writes nothing and fails with 70, for the handler's retries.
  AddNode(1, {Ev("05:00"), Ev("04:00")});
  const std::string before = Read("PCB/NODE1/CRONELLA.DAT");
  env.files->set_write_lock_wait(0.05);
  FileSystem other(env.files->drives());
  int failure = 0;
  // The lock is held for as long as this callback runs, so the reset inside it meets it. The
  // Failure is caught in here, so that it does not leave through the other writer's own call.
  other.CheckAndWrite("C:\\PCB\\NODE1\\Cronella.dat", [&] {
    try {
      ResetNode(c, "1", false, true);
    } catch (const Failure& f) {
      failure = f.number;
    }
  });
  EXPECT_EQ(failure, kPermissionDenied);
  EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DAT"), before);
  // Once it is free the write-back goes through.
  ResetNode(c, "1", false, true);
  EXPECT_EQ(Lines("PCB/NODE1/CRONELLA.DAT")[1], "04:00");
}

TEST_F(Reset, AFailureOnOneNodeOfAllNamesThatNode) {
  // Every node reset after a save on node 2; node 4's Cronella.dat is cut off. The handler
  // is told node 4 and its directory (the box and CRONELLA.ERR name them), not node 2's.
  struct Noting : FailureHandler {
    void Handle(Context& ctx, int number) override {
      seen = {number, ctx.file_code, ctx.node, ctx.node_path};
      throw ProgramEnd{0};
    }
    void HandleMinimal(Context&, int) override { throw ProgramEnd{0}; }
    void HandleDateTime(Context&, int) override { throw ProgramEnd{0}; }
    std::tuple<int, int, int, std::string> seen;
  } handler;
  for (int n = 1; n <= 5; ++n) AddNode(n, {Ev("04:00")});
  std::string text = Read("PCB/NODE4/CRONELLA.DAT");
  text[0] = '3';
  env.dir.Write("PCB/NODE4/CRONELLA.DAT", text);
  c.handler = &handler;
  // Leaves node 2 as the last one read in the context; the reset has to replace that before a
  // failure on node 4 is reported.
  ReadNode(c, 2);
  // The handler ends the run; the reset of all nodes goes on with node 5 all the same.
  const ResetRun run = ResetAllNodes(c, true);
  EXPECT_EQ(handler.seen, std::make_tuple(static_cast<int>(kInputPastEnd), static_cast<int>(kFileSchedule), 4,
                                          std::string("C:\\PCB\\NODE4")));
  // The handler's ProgramEnd is caught for each node, so the loop goes on to node 5 and node 4 is
  // only noted as failed.
  EXPECT_EQ(run.failed, std::vector<int>{4});
  EXPECT_EQ(run.first_failed, 4);
  EXPECT_EQ(Board(4)[111], "LINE 112");
  EXPECT_EQ(Board(5)[111], "-1");
  EXPECT_EQ(Board(5)[112], "04:00");
}

class Monthly : public Reset {
 protected:
  void SetUp() override {
    AddNode(1, {Ev("04:00")});
    AddNode(2, {Ev("04:00")});
  }
  void WriteMonthlyFile(const std::string& text) { env.dir.Write("CRON/CRONELLA.MTH", text); }
};

TEST_F(Monthly, ReplacesTheRegularEventOnItsDayAndNode) {
  // Node 2 on day 15, which is today. The regular event would be 04:00, and 04:30 takes its place
  // although it is later.
  WriteMonthlyFile(JoinLines({"2", "15", "04:30", "03", "n", "y", "07", "c:\\pcb\\month.bat"}));
  ResetNode(c, "2", true, false);
  NodeRecord r = Record(2);
  EXPECT_EQ(r.event_time, "04:30");
  EXPECT_EQ(r.run_days, "XXXXXXX");
  EXPECT_EQ(RTrim(r.batch_file), "C:\\PCB\\MONTH.BAT");
  EXPECT_EQ(Board(2)[112], "04:30");
  EXPECT_EQ(Board(2)[113], "03");
  EXPECT_NE(Read("PCB/NODE2/EVENT.SYS").find("CALL C:\\PCB\\MONTH.BAT\r\n"), std::string::npos);
  EXPECT_NE(Log(2).find("** Special Once A Month Event Will Be The Next Event. **\r\n"),
            std::string::npos);
  const std::vector<std::string> steps = Steps();
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Cronella.mth Next Event"), steps.end());

  ResetNode(c, "1", true, false);
  EXPECT_EQ(Record(1).event_time, "04:00") << "another node keeps its event";
}

TEST_F(Monthly, ShortFileEndsTheProgram) {
  // The file is cut after its node line. Node 2 is named there, yet the reset of node 1 ends too:
  // the form of the file is judged before whose event it is.
  WriteMonthlyFile("2\r\n");
  EXPECT_THROW(ResetNode(c, "1", true, false), ProgramEnd);
  EXPECT_NE(Log(1).find("*** ERROR Can not continue. C:\\CRON\\CRONELLA.MTH NOT in Proper "
                        "FORMAT!\r\n"),
            std::string::npos);
  EXPECT_EQ(Board(1)[112], "LINE 113") << "nothing armed";
}

TEST_F(Reset, NodeOutsideTheRangeShowsTheSyntaxWindow) {
  AddNode(1, {Ev("04:00")});
  AddNode(2, {Ev("04:00")});
  // With two nodes the range is 1 to 2. The designation is turned into a number first, and text
  // without digits falls to 0, outside the range.
  for (const char* designation : {"0", "3", "-1", "abc", "Menu"}) {
    SCOPED_TRACE(designation);
    screen.frames.clear();
    ResetNode(c, designation, true, false);  // "Menu" from a batch file is node 0
    EXPECT_TRUE(Shown(" Cronella v3.1  Syntax Information "));
    EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.001"));
    EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.002"));
  }
  ResetNode(c, " 2.4 ", true, false);
  EXPECT_TRUE(env.dir.Exists("CRON/CRONELLA.002")) << "designation rounded";
}

TEST_F(Reset, MenuChoosesTheNodeInAListBox) {
  AddNode(1, {Ev("04:00")});
  AddNode(2, {Ev("04:00")});
  screen.script().ScriptKey(kKeyEscape);
  ResetNode(c, "Menu", false, true);
  EXPECT_TRUE(Shown(std::string("Select Node to Reset   [TAB], [\x18], [\x19], [Enter] or [ESC]")));
  EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.001"));
  EXPECT_FALSE(env.dir.Exists("PCB/NODE1/CRONELLA.DA$"));

  // The list starts on node 1, so one step down and Enter choose node 2.
  screen.script().ScriptKey(kKeyDown);
  screen.script().ScriptKey(kKeyEnter);
  ResetNode(c, " Menu ", false, true);
  EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.001"));
  EXPECT_NE(Log(2).find("Sorted C:\\PCB\\NODE2\\Cronella.dat"), std::string::npos);
  EXPECT_EQ(Board(2)[112], "04:00");
}

TEST_F(Reset, AllNodesEachOnItsOwnPassesBehindTheProgressBar) {
  AddNode(1, {Ev("01:00"), Ev("02:00"), Ev("05:00"), Ev("09:00")});  // third: 05:00 today
  // From Tuesday 03:10 the 02:00 on Wednesday is 22 hours 50 minutes away and is found; 06:00 is
  // more than 24 hours away.
  AddNode(2, {Ev("02:00", "  X    "), Ev("06:00", "  X    ")});      // Wednesday only: 02:00
  AddNode(3, {Ev("04:00")});
  std::remove(env.dir.Host("PCB/NODE3/PCBOARD.DAT").c_str());  // fails its pre-check
  const ResetRun run = ResetAllNodes(c, false);
  EXPECT_EQ(run.nodes, 3);
  EXPECT_EQ(run.first_failed, 3);
  EXPECT_EQ(Record(1).event_time, "05:00");
  EXPECT_EQ(Record(2).event_time, "02:00");
  EXPECT_EQ(Board(2)[112], "02:00");
  EXPECT_NE(Log(3).find("*** Update NOT Successful ***"), std::string::npos);
  EXPECT_EQ(Read("PCB/NODE1/CRONELLA.DAT"), FormatSchedule({Ev("01:00"), Ev("02:00"),
                                                            Ev("05:00"), Ev("09:00")}));
  std::vector<int> runs;
  for (const Video::Page& p : screen.frames) {
    // Character 213 at row 19, column 14 marks a frame with the progress bar. The filled cells,
    // character 219, are then counted on row 20 from column 17, up to 49.
    if (static_cast<uint8_t>(FrameText(p, 19, 14, 1)[0]) != 213) continue;
    int n = 0;
    while (n < 49 && static_cast<uint8_t>(p[19 * 80 + 16 + n].ch) == 219) ++n;
    if (runs.empty() || runs.back() != n) runs.push_back(n);
  }
  // 49 cells over three nodes: 49 / 3 = 16.3 gives 16, 98 / 3 = 32.7 gives 33, and the last node
  // fills all 49.
  EXPECT_EQ(runs, (std::vector<int>{16, 33, 49}));
}

TEST_F(Reset, AllNodesWithoutNodesShowsTheNotice) {
  EXPECT_EQ(ResetAllNodes(c, false).nodes, 0);
  EXPECT_TRUE(Shown("NEW Instalation Detected!"));
  EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.CFG"));
}

}  // namespace
}  // namespace cronella

namespace cronella {
namespace engine_test {

// A save in the console resets every node: one down in its event (PCBoard's endpcb and its
// Event.bat, newer than the arming) keeps its Event.bat, its PCBoard.dat and its schedule as
// they are, so that the waits still see it down; its own /N at the event's end re-arms it.
class ResetInEvent : public Install {};

TEST_F(ResetInEvent, AllNodesSpareANodeInItsEventAndItsOwnResetKeepsItsEventBat) {
  AddNode(1, {Ev("04:00")});
  AddNode(2, {Ev("05:00"), Ev("04:30")});
  // endpcb and the Event.bat together make the node count as down. The reset of all nodes then
  // passes it over and reports it as done, so it is not in `failed`.
  env.dir.Write(Dir(2) + "/endpcb", "");
  env.dir.Write(Dir(2) + "/Event.bat", "ECHO OFF\r\n");
  const std::string board = Read(Dir(2) + "/PCBOARD.DAT");
  const std::string schedule = Read(Dir(2) + "/CRONELLA.DAT");
  const ResetRun run = ResetAllNodes(ctx, true);
  EXPECT_TRUE(run.failed.empty());
  EXPECT_EQ(Board(1)[112], "04:00");
  EXPECT_EQ(Read(Dir(2) + "/PCBOARD.DAT"), board);
  EXPECT_EQ(Read(Dir(2) + "/CRONELLA.DAT"), schedule) << "not sorted while in its event";
  EXPECT_TRUE(env.dir.Exists(Dir(2) + "/Event.bat"));
  EXPECT_NE(Log(2).find("Node 2 is in its event: left as it is"), std::string::npos);

  // Its own reset at the end of the event arms it and leaves the Event.bat DOS still runs.
  EXPECT_TRUE(ResetNode(ctx, "2", true, false));
  // A batch-mode reset does not spare the node: it arms 04:30, but since the node is down the
  // pre-check skips the deletion of Event.bat.
  EXPECT_EQ(Board(2)[112], "04:30");
  EXPECT_TRUE(env.dir.Exists(Dir(2) + "/Event.bat"));
  // Once PCBoard is loaded again (endpcb gone) a reset deletes the left-over file.
  env.files->Remove("C:\\PCB\\NODE2\\endpcb");
  EXPECT_TRUE(ResetNode(ctx, "2", true, false));
  EXPECT_FALSE(env.dir.Exists(Dir(2) + "/Event.bat"));
}

}  // namespace engine_test
}  // namespace cronella
