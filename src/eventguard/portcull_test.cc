/*
 * Checks the event guard at two levels: EventDecision alone, by a table and by a sweep over the
 * day, and whole runs of RunPortcull against a simulated host. Each run starts from an Install,
 * which holds a test directory as drive C, a clock set to 14:20 and the captured last screen. A
 * test writes its configuration, board file and injected faults first, because Run reads them at
 * once, and then checks the exit code, screen, tones, log and seconds slept. The later groups
 * cover the failure handler with its retries, and nodes whose event comes from EVENT.DAT.
 */
#include "eventguard/portcull.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <cstdio>
#include <string>
#include <vector>

#include "data/test_eventdat.h"
#include "platform/failure.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

// Expects 0 to 1439, so 865 gives "14:25". Both fields are padded with zeros because EventDecision
// takes the fixed form "HH:MM".
std::string Hhmm(int minute_of_day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minute_of_day / 60, minute_of_day % 60);
  return buf;
}

// The rows sit on both sides of each border. From 14:20:00 to 14:30 are 10 minutes, which still
// locks with a lead of 10; 14:19:59 counts as 14:19, so 11 are left and the answer is 0. Seconds
// are dropped, not rounded. From 23:58 to 00:05 are 7 minutes across midnight.
TEST(EventDecision, Cases) {
  const struct {
    const char* now;
    const char* event;
    int lead;
    bool slide;
    int expect;
  } cases[] = {
      {"14:20:00", "14:30", 10, false, 10},  // ten minutes left
      {"14:19:59", "14:30", 10, false, 0},
      {"14:30:00", "14:30", 10, false, 10},  // this very minute
      {"14:55:00", "15:05", 10, false, 10},  // over the hour
      {"14:54:00", "15:05", 10, false, 0},
      {"23:58:00", "00:05", 10, false, 10},  // over midnight
      {"00:58:00", "01:05", 10, false, 10},  // out of hour 0
      {"23:50:00", "00:10", 20, false, 10},
      {"23:55:00", "00:00", 10, false, 10},  // the switched-off event at midnight
      {"00:00:00", "00:00", 1, false, 10},
      {"14:20:00", "15:30", 59, false, 0},   // next hour, minute not yet reached
      {"14:20:00", "16:00", 59, false, 0},
      {"14:20:00", "14:30", 10, true, 0},    // slide selected
      {"14:20:00", "10:25", 59, false, 0},   // earlier hour: tomorrow
      {"00:50:00", "23:10", 59, false, 0},   // hour 24 against 23: tomorrow
      {"14:35:00", "14:30", 59, false, 0},   // this hour's minute gone: tomorrow
      {"14:59:00", "14:00", 59, false, 0},
      {"14:20:00", "30:25", 59, false, 0},   // not a time of day
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so the message has to
  // carry the inputs of its row.
  for (const auto& c : cases)
    EXPECT_EQ(EventDecision(c.now, c.event, c.lead, c.slide), c.expect)
        << c.now << " event " << c.event << " lead " << c.lead;
}

// For every real time of day the decision is: minutes to the event's next occurrence,
// (event - now) modulo one day, at most the lead time.
TEST(EventDecision, LocksExactlyWhenTheNextOccurrenceIsWithinTheLead) {
  // 1 and 59 are the ends of the range the command line accepts. The loops make 3 * 1440 * 1440 =
  // 6,220,800 comparisons, so an ASSERT stops at the first mismatch instead of flooding the
  // output.
  for (int lead : {1, 10, 59})
    for (int now = 0; now < 1440; ++now)
      for (int event = 0; event < 1440; ++event) {
        // In C++ the remainder takes the sign of the dividend, hence the added day and the second
        // modulo. For now 23:58 (1438) and event 00:05 (5), -1433 + 1440 gives 7; for a positive
        // difference of 10, 1450 % 1440 brings it back to 10.
        const int left = ((event - now) % 1440 + 1440) % 1440;
        const int expect = left <= lead ? 10 : 0;
        // The ":30" puts the clock in the middle of a minute. An event in the current minute must
        // still lock, with 0 minutes left, although that minute began 30 seconds ago.
        ASSERT_EQ(EventDecision(Hhmm(now) + ":30", Hhmm(event), lead, false), expect)
            << Hhmm(now) << " event " << Hhmm(event) << " lead " << lead;
      }
}

// A home C:\HOME with Cronella.cfg and node 1's PCBoard.dat in C:\PCB\NODE1.
struct Install {
  // The expected results depend on this fixed clock: an event at 14:30 is exactly 10 minutes away,
  // and log entries begin with 03-15-26 14:20.
  Install() : env("03-15-2026", "14:20:00") {
    // An unrelated variable stands first, so the home directory has to be found by name and not by
    // position.
    env.ctx->environment = {"PATH=/bin", "CRONELLA=C:\\HOME"};
    env.dir.MakeDir("HOME");
    env.dir.MakeDir("PCB/NODE1");
  }

  // Builds one 170-byte record: four zero bytes, the path from offset 4, blanks to the end. The
  // replace calls put in as many bytes as they take out, which keeps the length at 170.
  // "C:\PCB\NODE1" has 12 characters and fills offsets 4 to 15; a path over 50 characters would
  // run past the NodePath field.
  static std::string Record(const std::string& node_path) {
    std::string r(170, ' ');
    r.replace(0, 4, std::string(4, '\0'));
    r.replace(4, node_path.size(), node_path);
    return r;
  }
  // Each record gets the same path, so any node from 1 to `records` leads to the one board
  // directory. Zero records writes an existing but empty file, which is a different case from not
  // calling this at all.
  void WriteConfig(int records, const std::string& node_path = "C:\\PCB\\NODE1") {
    std::string data;
    for (int i = 0; i < records; ++i) data += Record(node_path);
    env.dir.Write("HOME/Cronella.cfg", data);
  }
  void WriteBoard(const std::string& event, const std::string& slide, int lines = 198) {
    std::string data;
    for (int n = 1; n <= lines; ++n)
      data += (n == 113 ? event : n == 116 ? slide : "line " + std::to_string(n)) + "\r\n";
    env.dir.Write("PCB/NODE1/PCBoard.dat", data);
  }
  // The exit code comes back while the screen goes to `last`, which a further run on the same
  // Install overwrites. Check the screen before running again.
  int Run(const std::string& tail) { return RunPortcull(*env.ctx, tail, &last); }
  std::string Screen() const { return last.Text(); }
  // A text ending in a line break also pins the end of its row, so "->  10" followed by a break
  // does not match a longer number.
  bool Shows(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  // Keeps the order in which the tones sounded and drops their length, which the tests check
  // separately as ticks.
  std::vector<int> Tones() const {
    std::vector<int> hz;
    for (const ToneRecord& t : env.console.tones()) hz.push_back(t.hz);
    return hz;
  }
  std::string Log() const { return env.dir.Read("HOME/PORTCULL.ERR"); }

  testing::TestEnv env;
  // Kept apart from env.video because a normal run ends by clearing that one; what a reader saw
  // survives only here.
  Video last;
};

// The event is 10 minutes off and the lead is 10, so this run takes the whole normal path: title,
// reading, comparison, report, clear.
TEST(PortcullRun, LockDrawsTitleReportsAndClears) {
  Install in;
  in.WriteConfig(1);
  in.WriteBoard("14:30", "0");
  EXPECT_EQ(in.Run("1:10"), 10);
  const Video& last = in.last;
  // The title box in bright white on red.
  EXPECT_EQ(last.At(1, 1), (Cell{201, Attr(15, 4)}));
  // With the corner at row 1, column 1, this one fixes the box at 6 rows by 40 columns.
  EXPECT_EQ(last.At(6, 40), (Cell{188, Attr(15, 4)}));
  // Rows and columns count from 1 but string offsets from 0, so offset 8 is column 9.
  EXPECT_EQ(last.RowText(2).substr(8, 23), "Portcull  Version  1.3a");
  EXPECT_EQ(last.RowText(3).substr(8, 22), "A PCBoard 14.5 Utility");
  EXPECT_EQ(last.RowText(10).substr(0, 19), "Reading PCBoard.dat");
  EXPECT_TRUE(in.Shows("Event Time -> 14:30   Time Now -> 14:20\n"));
  EXPECT_TRUE(in.Shows("Slide Event -> Not Selected\n"));
  EXPECT_TRUE(in.Shows("Comparing Times\n"));
  EXPECT_TRUE(in.Shows("The DOS Errorlevel has been set to ->  10\n"));
  // The screen is then cleared, cursor at row 21.
  EXPECT_EQ(in.env.video.Text(), "");
  EXPECT_EQ(in.env.video.row(), 21);
  EXPECT_EQ(in.env.video.col(), 1);
  EXPECT_TRUE(in.Tones().empty());
  EXPECT_FALSE(in.env.dir.Exists("HOME/PORTCULL.ERR"));
  // The run has to take its failure handler out of the context before it returns, or a later
  // failure would reach a handler whose run is over.
  EXPECT_EQ(in.env.ctx->handler, nullptr);
}

TEST(PortcullRun, SlideOptionNeedsLine116Zero) {
  Install in;
  in.WriteConfig(1);
  in.WriteBoard(" 14:30 ", "0");
  EXPECT_EQ(in.Run("1:10:y"), 0);
  EXPECT_TRUE(in.Shows("Slide Event -> Selected\n"));
  in.WriteBoard("14:30", "-1");
  EXPECT_EQ(in.Run("1:10: Y "), 10);
  EXPECT_TRUE(in.Shows("Slide Event -> Not Selected\n"));
  in.WriteBoard("14:30", "0");
  EXPECT_EQ(in.Run("1:10:YES"), 10);
}

// No Cronella.cfg is written here, yet the answer is 0 and not 15: RESET is handled before any
// file is looked for. Case and surrounding blanks do not matter.
TEST(PortcullRun, ResetAnswersAtOnce) {
  for (const char* tail : {"RESET", "reset", " Reset "}) {
    SCOPED_TRACE(tail);
    Install in;
    EXPECT_EQ(in.Run(tail), 0);
    EXPECT_TRUE(in.last.RowText(2).substr(0, 26) == " Dos ErrorLevel set to 0  ");
    EXPECT_TRUE(in.Shows("1.3a"));
    EXPECT_EQ(in.env.video.At(1, 2).attr, Attr(15, 4));
    // The answer overwrites row 2 of the title box in plain colours, while row 1 keeps its white
    // on red.
    EXPECT_EQ(in.env.video.At(2, 2).attr, Attr(7, 0));
    EXPECT_FALSE(in.Shows("has been set"));
    EXPECT_EQ(in.env.video.Text(), in.Screen()) << "not cleared";
    EXPECT_TRUE(in.Tones().empty());
  }
}

// This Install has no files either, so errorlevel 1 instead of 15 shows that the command line is
// checked first. Minutes 0 and 60 lie just outside the accepted range, node 0 is refused, and
// RESET with anything after it is no longer RESET.
TEST(PortcullRun, UsageForEveryRejectedCommandLine) {
  for (const char* tail : {"0:5", "5", "5:0", "5:60", "", "1:-5", "A:B", "RESET:1"}) {
    SCOPED_TRACE(tail);
    Install in;
    EXPECT_EQ(in.Run(tail), 1);
    EXPECT_TRUE(in.Shows("Proper Syntax: Portcull ###:##\n"
                         "Node Number : Minuets Before Event Time to Lock the Door\n"));
    EXPECT_TRUE(in.Shows("The DOS Errorlevel has been set to ->  1\n"));
    EXPECT_EQ(in.Tones(), (std::vector<int>{5000, 1000, 5000}));
    for (const ToneRecord& t : in.env.console.tones()) EXPECT_EQ(t.ticks, 5);
    for (int row = 10; row <= 12; ++row) EXPECT_EQ(in.last.At(row, 1).attr, Attr(15, 0)) << row;
  }
  // The counterpart to the rejected "5:60": 59 is accepted, and an event 10 minutes off lies well
  // within it.
  Install in;
  in.WriteConfig(1);
  in.WriteBoard("14:30", "0");
  EXPECT_EQ(in.Run("1:59"), 10);
}

// Each row leaves out or cuts short one thing the guard needs, and they all end with 15, so only
// text, colours and tones tell them apart. A new installation sounds two tones, the others three.
TEST(PortcullRun, EarlyEndsWithErrorlevel15) {
  const uint8_t kWhite = Attr(15, 0), kBlinking = Attr(31, 0);
  const struct {
    const char* name;
    int records;      // -1: no Cronella.cfg
    int board_lines;  // -1: no PCBoard.dat, 0: an empty one
    const char* tail;
    const char* text;
    std::vector<int> tones;
    // Each message row from row 10 on, as the colour of its second column; 0: an empty row.
    // The report follows on the next row.
    std::vector<uint8_t> rows;
    // Last and defaulted, so that the rows which do not cut the file can leave it out.
    int cfg_bytes = 0;  // Cronella.cfg cut to this length
  } cases[] = {
      {"no config", -1, 198, "1:10",
       " ********  Cronella.cfg Not Found  ********\n"
       "Portcull can not find C:\\HOME\\Cronella.cfg\n",
       {5000, 1000, 5000}, {Attr(31, 1), 0, Attr(15, 1)}},
      {"empty config", 0, 198, "1:10", "Cronella.cfg Not Found", {5000, 1000, 5000},
       {Attr(31, 1), 0, Attr(15, 1)}},
      {"100-byte config", 1, 198, "1:10",
       "New instalation detected!  Please Configure Cronella\n"
       "BEFORE you run Portcull.\n",
       {1000, 5000}, {0, kWhite, kWhite}, 100},
      {"node 7 of 6", 6, 198, "7:10",
       " ********  Node Number Not Found  ********\n"
       "Portcull can not find the node number in Cronella.cfg\n",
       {5000, 1000, 5000}, {kBlinking, 0, kWhite}},
      {"no board", 1, -1, "1:10",
       " ********  PCBoard.dat Not Found  ********\n"
       "Portcull can not find C:\\PCB\\NODE1\\PCBoard.dat\n",
       {5000, 1000, 5000}, {kBlinking, 0, kWhite}},
      {"empty board", 1, 0, "1:10", "PCBoard.dat Not Found", {5000, 1000, 5000},
       {kBlinking, 0, kWhite}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install in;
    if (c.records >= 0) in.WriteConfig(c.records);
    // Replaces the file just written. 100 bytes are less than one 170-byte record, which is read
    // as a new installation and not as a missing node.
    if (c.cfg_bytes > 0)
      in.env.dir.Write("HOME/Cronella.cfg", Install::Record("C:\\PCB\\NODE1").substr(0, c.cfg_bytes));
    if (c.board_lines > 0) in.WriteBoard("14:30", "0", c.board_lines);
    if (c.board_lines == 0) in.env.dir.Write("PCB/NODE1/PCBoard.dat", "");
    EXPECT_EQ(in.Run(c.tail), 15);
    EXPECT_TRUE(in.Shows(c.text)) << in.Screen();
    EXPECT_TRUE(in.Shows("The DOS Errorlevel has been set to ->  15\n"));
    EXPECT_EQ(in.Tones(), c.tones);
    for (const ToneRecord& t : in.env.console.tones()) EXPECT_EQ(t.ticks, 5);
    // The messages start on row 10, so three message rows put the report on row 13. A message that
    // grew or lost a row would fail here.
    const int report = 10 + static_cast<int>(c.rows.size());
    for (int row = 10; row < report; ++row) {
      const uint8_t want = c.rows[row - 10];
      if (want == 0) {
        EXPECT_EQ(in.last.RowText(row), std::string(80, ' ')) << row;
      } else {
        EXPECT_EQ(in.last.At(row, 2).attr, want) << row << ": " << in.last.RowText(row);
      }
    }
    EXPECT_EQ(in.last.RowText(report).substr(0, 38), "The DOS Errorlevel has been set to -> ");
    EXPECT_EQ(in.last.At(report, 1).attr, kWhite);
    // Neither a missing file nor an empty one is left behind by the test for it.
    if (c.records <= 0) {
      // With zero records the file existed before the run, so its absence now shows that the run
      // deleted it. The 100-byte file is not empty and does not come under this check.
      EXPECT_FALSE(in.env.dir.Exists("HOME/Cronella.cfg"));
    }
    // An empty PCBoard.dat is treated the same way: 0 lines means the test wrote it and the run
    // removed it.
    if (c.board_lines <= 0) {
      EXPECT_FALSE(in.env.dir.Exists("PCB/NODE1/PCBoard.dat"));
    }
  }
}

TEST(PortcullRun, HomeDirectoryFromCronellaOrCurrentDirectory) {
  const struct {
    std::vector<std::string> environment;
    const char* looked_for;
  } cases[] = {
      {{"CRONELLA=NOCALL;C:\\BBS\\CTRL"}, "C:\\BBS\\CTRL\\Cronella.cfg"},
      {{"cronella= nocall ; c:\\bbs\\ctrl\\ "}, "C:\\BBS\\CTRL\\Cronella.cfg"},
      {{"CRONELLA_DRIVES=C=/x", "CRONELLA=C:\\HOME"}, "C:\\HOME\\Cronella.cfg"},
      {{"CRONELLA=A;B;C;D;C:\\FIFTH"}, "find Cronella.cfg"},  // four items at most
      {{"CRONELLA=NOCALL"}, "find Cronella.cfg"},
      {{}, "find Cronella.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.looked_for);
    Install in;
    // Makes the directory exist, so that only the file is missing and the run ends with 15 rather
    // than with a path failure.
    in.env.dir.MakeDir("BBS/CTRL");
    in.env.ctx->environment = c.environment;
    EXPECT_EQ(in.Run("1:10"), 15);
    // Rows for a bare name already begin with "find", so the word is not added twice. Either way
    // the whole sentence is compared, and a directory in front of a bare name would fail it.
    EXPECT_TRUE(in.Shows(std::string("Portcull can not ") + (c.looked_for[0] == 'f' ? "" : "find ") +
                         c.looked_for + "\n"))
        << in.Screen();
  }
  // Without the variable the file in the current directory is used.
  Install in;
  in.env.ctx->environment = {};
  in.WriteBoard("14:30", "0");
  // The root of the test directory serves as the current directory, and the record found there
  // still leads to the board in C:\PCB\NODE1.
  in.env.dir.Write("Cronella.cfg", Install::Record("C:\\PCB\\NODE1"));
  EXPECT_EQ(in.Run("1:10"), 10);
}

// 120 is the smallest length accepted; the same file with 119 lines ends with failure 62 in
// ReadingFailuresEndWithTheirNumber.
TEST(PortcullRun, BoardOfExactly120LinesIsRead) {
  Install in;
  in.WriteConfig(1);
  in.WriteBoard("14:30", "0", 120);
  EXPECT_EQ(in.Run("1:10"), 10);
  EXPECT_TRUE(in.Shows("Event Time -> 14:30   Time Now -> 14:20\n"));
  EXPECT_FALSE(in.env.dir.Exists("HOME/PORTCULL.ERR"));
}

// The failure number comes back unchanged as the errorlevel, and the handler picks the text. 75
// and 76 share one, 52 is reported as a file not found, and a number without a text of its own,
// such as 5, becomes "Misc Error". 70 has no row because it is retried; the tests below cover it.
TEST(PortcullHandler, LogLinePerFailureNumber) {
  const struct {
    int number;
    const char* line;
  } cases[] = {
      {7, "  Out of memory"},
      // 53 at the existence test is the answer "missing" (errorlevel 15, no log).
      {52, "  File not found C:\\HOME\\Cronella.cfgLoc = 0"},
      {57, "  Device i/o error"},
      {61, "  Disk full"},
      {64, "  Bad file name"},
      {67, "  Too many files"},
      {68, "  Device unavailable"},
      {69, "  Communication-buffer overflow"},
      {71, "  Disk not ready"},
      {72, "  Disk-media error"},
      {75, "  Path/file access error opening C:\\HOME\\Cronella.cfgLoc = 0"},
      {76, "  Path/file access error opening C:\\HOME\\Cronella.cfgLoc = 0"},
      {255, "  Carrier drop"},
      {5, "  Misc Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    Install in;
    in.WriteConfig(1);
    in.WriteBoard("14:30", "0");
    // An existing log shows that the entry is appended: "earlier" must still stand in front of it.
    in.env.dir.Write("HOME/Portcull.ERR", "earlier\r\n");
    in.env.files->InjectFault("C:\\HOME\\Cronella.cfg", c.number);
    EXPECT_EQ(in.Run("1:10"), c.number);
    EXPECT_EQ(in.env.dir.Read("HOME/Portcull.ERR"),
              "earlier\r\n03-15-26 14:20 Error  " + std::to_string(c.number) + "\r\n" + c.line +
                  "\r\n");
    EXPECT_TRUE(in.Shows("The DOS Errorlevel has been set to ->  " + std::to_string(c.number)));
  }
}

// These command lines pass the syntax check and fail later. Node 0 gets the usage text, but -1
// gets as far as the record access and fails with 63, and 40000 exceeds the signed 16-bit limit of
// 32767 and fails with 6.
TEST(PortcullHandler, ReadingFailuresEndWithTheirNumber) {
  const struct {
    const char* name;
    const char* tail;
    int board_lines;
    int errorlevel;
  } cases[] = {
      {"PCBoard.dat of 119 lines", "1:10", 119, 62},
      {"negative node", "-1:10", 198, 63},
      {"node beyond 16 bits", "40000:10", 198, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install in;
    in.WriteConfig(1);
    in.WriteBoard("14:30", "0", c.board_lines);
    EXPECT_EQ(in.Run(c.tail), c.errorlevel);
    EXPECT_EQ(in.Log(), "03-15-26 14:20 Error  " + std::to_string(c.errorlevel) +
                            "\r\n  Misc Error\r\n");
    // The run must stop at the failure and not go on to a decision from incomplete data.
    EXPECT_FALSE(in.Shows("Comparing Times"));
  }
}

TEST(PortcullHandler, LockThatClearsIsRetriedEveryFiveSeconds) {
  Install in;
  in.WriteConfig(1);
  in.WriteBoard("14:30", "0");
  // The last argument is how many times the fault strikes, so the fourth attempt gets through.
  // Three pauses of 5 seconds make the 15 checked below.
  in.env.files->InjectFault("C:\\PCB\\NODE1\\PCBoard.dat", kPermissionDenied, 3);
  EXPECT_EQ(in.Run("1:11"), 10);
  // The retries belong to one entry: heading and file are logged once, then one line per attempt.
  EXPECT_EQ(in.Log(),
            "03-15-26 14:20 Error  70\r\n"
            "  Permission denied opening file C:\\PCB\\NODE1\\PCBoard.dat Loc = 16\r\n"
            "  ReTry in 5 seconds \r\n"
            "  Tried  1 Times.\r\n"
            "  Tried  2 Times.\r\n"
            "  Tried  3 Times.\r\n");
  EXPECT_DOUBLE_EQ(in.env.clock.slept(), 15);
  EXPECT_TRUE(in.Shows("Event Time -> 14:30   Time Now -> 14:20"));
}

TEST(PortcullHandler, PersistentLockAbortsAfterTwentyTries) {
  Install in;
  in.WriteConfig(1);
  in.WriteBoard("14:30", "0");
  // 1000 strikes are far more than the 20 attempts, so the lock never clears during the run.
  in.env.files->InjectFault("C:\\PCB\\NODE1\\PCBoard.dat", kPermissionDenied, 1000);
  EXPECT_EQ(in.Run("1:10"), 70);
  std::string expect =
      "03-15-26 14:20 Error  70\r\n"
      "  Permission denied opening file C:\\PCB\\NODE1\\PCBoard.dat Loc = 16\r\n"
      "  ReTry in 5 seconds \r\n";
  // Attempts 1 to 19 end in a plain full stop; the twentieth line also says that the run gives up,
  // so it is added after the loop.
  for (int n = 1; n < 20; ++n) expect += "  Tried  " + std::to_string(n) + " Times.\r\n";
  expect += "  Tried  20 Times.  Aborting.\r\n";
  EXPECT_EQ(in.Log(), expect);
  // 20 attempts at 5 seconds each: the last one is paused for as well.
  EXPECT_DOUBLE_EQ(in.env.clock.slept(), 100);
  // The three lines, as the last pause showed them, then the report below them.
  EXPECT_TRUE(in.Shows("\n  File C:\\PCB\\NODE1\\PCBoard.dat Loc = 16 Locked\n"
                       "  Number of Times Tried =  20\n"
                       "  ReTry in 5 seconds\n"
                       "The DOS Errorlevel has been set to ->  70\n"))
      << in.Screen();
  EXPECT_EQ(in.env.ctx->handler, nullptr);
}

// A file the mode bits keep from the utility's user: no other node releases it, so the door
// shuts at once (errorlevel 70) with the reason logged, not after 20 tries.
TEST(PortcullHandler, ADenialNoWaitCanEndShutsTheDoorAtOnce) {
  Install in;
  in.WriteConfig(1);
  in.WriteBoard("14:30", "0");
  // The additional text marks a denial that waiting cannot end. The count would allow all 20
  // attempts, so zero seconds slept shows that none was waited for, and the screen says "Refused"
  // where a lock says "Locked".
  in.env.files->InjectFault("C:\\PCB\\NODE1\\PCBoard.dat", kPermissionDenied, 1000,
                            "No read permission (0600 bbs:bbs)");
  EXPECT_EQ(in.Run("1:10"), 70);
  EXPECT_EQ(in.Log(),
            "03-15-26 14:20 Error  70\r\n"
            "  Permission denied opening file C:\\PCB\\NODE1\\PCBoard.dat Loc = 16\r\n"
            "  No read permission (0600 bbs:bbs).  Aborting.\r\n");
  EXPECT_DOUBLE_EQ(in.env.clock.slept(), 0);
  EXPECT_TRUE(in.Shows("\n  File C:\\PCB\\NODE1\\PCBoard.dat Loc = 16 Refused\n"
                       "  No read permission (0600 bbs:bbs)\n"
                       "The DOS Errorlevel has been set to ->  70\n"))
      << in.Screen();
}

// The utility only reads: read-only copies are read as any others, a FIFO or a device under a
// file's name is a path/file access error naming the file (never taken for an empty file and
// deleted, never waited on), and a control character in NodePath is a bad file name.
TEST(PortcullRun, SpecialFilesAndReadOnlyCopies) {
  const struct {
    const char* what;
    // Runs after the ordinary files are written and spoils one of them, so each row states only
    // its difference from a working installation.
    std::function<void(Install&)> make;
    int errorlevel;
    const char* logged;  // nullptr: no failure log
  } cases[] = {
      {"read-only copies",
       [](Install& in) {
         // Without write bits, an ordinary user's open for reading and writing would be refused; a
         // lock decision of 10 needs both files opened for reading only.
         chmod(in.env.dir.Host("HOME/Cronella.cfg").c_str(), 0444);
         chmod(in.env.dir.Host("PCB/NODE1/PCBoard.dat").c_str(), 0444);
       },
       10, nullptr},
      {"PCBoard.dat a FIFO",
       [](Install& in) {
         // mkfifo fails when the name exists, so the ordinary file has to go first.
         unlink(in.env.dir.Host("PCB/NODE1/PCBoard.dat").c_str());
         mkfifo(in.env.dir.Host("PCB/NODE1/PCBoard.dat").c_str(), 0644);
       },
       75, "  Path/file access error opening C:\\PCB\\NODE1\\PCBoard.dat Loc = 16\r\n"},
      {"Cronella.cfg a device",
       [](Install& in) {
         unlink(in.env.dir.Host("HOME/Cronella.cfg").c_str());
         // /dev/null reads as zero bytes, just like the empty Cronella.cfg that a run deletes and
         // answers with 15. Here the answer must be 75 and the name must stay.
         ASSERT_EQ(symlink("/dev/null", in.env.dir.Host("HOME/Cronella.cfg").c_str()), 0);
       },
       75, "  Path/file access error opening C:\\HOME\\Cronella.cfgLoc = 0\r\n"},
      {"a control character in NodePath",
       [](Install& in) { in.WriteConfig(1, "C:\\PCB\\NODE1\r"); }, 64, "  Bad file name\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Install in;
    in.WriteConfig(1);
    in.WriteBoard("14:30", "0");
    c.make(in);
    EXPECT_EQ(in.Run("1:10"), c.errorlevel);
    if (c.logged)
      EXPECT_EQ(in.Log(), "03-15-26 14:20 Error  " + std::to_string(c.errorlevel) + "\r\n" +
                              c.logged);
    else
      EXPECT_FALSE(in.env.dir.Exists("HOME/PORTCULL.ERR"));
    struct stat st {};
    // lstat looks at the name itself, so the link is checked and not the device behind it.
    EXPECT_EQ(lstat(in.env.dir.Host("PCB/NODE1/PCBoard.dat").c_str(), &st), 0) << "not deleted";
    EXPECT_EQ(lstat(in.env.dir.Host("HOME/Cronella.cfg").c_str(), &st), 0) << "not deleted";
  }
}

// The key is waiting before the pause begins. One full pause would be 5 seconds, so less than 1
// shows that it was cut short, and the second attempt then succeeds.
TEST(PortcullHandler, KeyEndsTheRetryPauseEarly) {
  Install in;
  in.WriteConfig(1);
  in.WriteBoard("14:30", "0");
  in.env.files->InjectFault("C:\\HOME\\Cronella.cfg", kPermissionDenied, 1);
  in.env.console.ScriptKey(kKeyEnter);
  EXPECT_EQ(in.Run("1:10"), 10);
  EXPECT_LT(in.env.clock.slept(), 1);
}

// The log's own failure ends the run untrapped; the failure it was to take still reaches
// standard error, with its file and, for a refusal no wait ends, why.
TEST(PortcullHandler, FailureOfTheLogItselfIsNotTrapped) {
  // Two faults meet here: one on a file the guard reads, one on the log that should record it. The
  // first row uses 71 for the file, so the 70 that is caught can only come from the log.
  const struct {
    const char* file;
    int number;
    const char* lasting;
    const char* says;
  } kCases[] = {
      {"C:\\HOME\\Cronella.cfg", kDiskNotReady, "", "portcull: Error 71: Disk not ready\n"},
      {"C:\\PCB\\NODE1\\PCBoard.dat", kPermissionDenied, "No read permission (0600 bbs:bbs)",
       "portcull: Error 70: Permission denied opening file C:\\PCB\\NODE1\\PCBoard.dat Loc = 16: "
       "No read permission (0600 bbs:bbs)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    Install in;
    in.WriteConfig(1);
    in.WriteBoard("14:30", "0");
    in.env.files->InjectFault(c.file, c.number, 1000, c.lasting);
    in.env.files->InjectFault("C:\\HOME\\Portcull.ERR", kPermissionDenied, 1000,
                              "No write permission in its directory (2755 bbs:bbs)");
    ::testing::internal::CaptureStderr();
    // The failure has to leave RunPortcull as an exception, because main's own report is built on
    // that; a normal return counts as an error.
    try {
      in.Run("1:10");
      ADD_FAILURE() << "returned";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, kPermissionDenied);
    }
    // Fetching the text also ends the capture begun above, so it has to happen in each pass.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.says);
    EXPECT_EQ(in.env.ctx->handler, nullptr);
  }
}

// A PCBoard 15.x node: lines 113 and 116 are not its event; the first record of EVENT.DAT it
// will run is, ours or the sysop's, with its batch file in the directory of line 231.
TEST(PortcullRun, Pcb15NodeAnswersForItsFirstEventInEventDat) {
  using eventdat_test::Build;
  using eventdat_test::Rec;
  // Sunday 03-15-2026 at 14:20; line 113 says 14:30, which 15.x never runs.
  const struct {
    const char* name;
    // Record indexes count from 0 but the screen counts from 1, so index 63 is shown as record 64
    // and index 0 as record 1.
    std::vector<Rec> recs;
    // A batch file counts for node 1 as NAME.001 or as NAME without an extension. NIGHTLY.002
    // belongs to another node, so that record is passed over and no event is left.
    std::vector<const char*> files;
    const char* tail;
    int level;
    const char* shows;
  } cases[] = {
      {"ours at 14:25", {{63, true, 'E', 0x01, "14:25", "15:25", "03-15-26", "CRONL001"}},
       {"CRONL001.001"}, "1:10", 10, "record 64 CRONL001 (Cronella's)"},
      {"ours at 14:45, not within 10", {{63, true, 'E', 0x01, "14:45", "15:45", "03-15-26", "CRONL001"}},
       {"CRONL001.001"}, "1:10", 0, "Event Time -> 14:45"},
      {"the sysop's at 14:25 first",
       {{0, true, 'E', 0x7F, "14:25", "15:00", "", "NIGHTLY"},
        {63, true, 'E', 0x01, "14:45", "15:45", "03-15-26", "CRONL001"}},
       {"CRONL001.001", "NIGHTLY"}, "1:10", 10, "record 1 NIGHTLY (not ours)"},
      {"the sysop's without a batch file for the node",
       {{0, true, 'E', 0x7F, "14:25", "15:00", "", "NIGHTLY"}}, {"NIGHTLY.002"}, "1:10", 0,
       "no event today or tomorrow"},
      {"a sliding window open now, :Y does not pass it",
       {{2, true, 'S', 0x7F, "14:00", "16:00", "", "PACK"}}, {"PACK.001"}, "1:10:Y", 10,
       "Event Time -> 14:20"},
      {"a fixed one with :Y passes", {{2, true, 'E', 0x7F, "14:25", "16:00", "", "PACK"}},
       {"PACK"}, "1:10:Y", 0, "Slide Event -> Selected"},
      {"inactive", {{2, false, 'E', 0x7F, "14:25", "16:00", "", "PACK"}}, {"PACK"}, "1:10", 0,
       "Event Time -> none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install in;
    in.WriteConfig(1);
    std::string data;
    for (int n = 1; n <= 348; ++n)
      data += (n == 112   ? std::string("-1")
               : n == 113 ? std::string("14:30")
               : n == 116 ? std::string("0")
               : n == 230 ? std::string("C:\\PCB\\EVENT.DAT")
               : n == 231 ? std::string("C:\\PCB\\EVENTS")
                          : "line " + std::to_string(n)) +
              "\r\n";
    in.env.dir.Write("PCB/NODE1/PCBoard.dat", data);
    in.env.dir.MakeDir("PCB/EVENTS");
    // The files are empty because the choice of event depends on their names, not on their
    // contents.
    for (const char* f : c.files) in.env.dir.Write(std::string("PCB/EVENTS/") + f, "");
    in.env.dir.Write("PCB/EVENT.DAT", Build(64, 2, c.recs, false));
    EXPECT_EQ(in.Run(c.tail), c.level) << in.Screen();
    EXPECT_TRUE(in.Shows(c.shows)) << in.Screen();
    EXPECT_FALSE(in.Shows("Event Time -> 14:30")) << in.Screen();
  }
}

TEST(PortcullRun, Pcb15NodeWithADamagedEventDatEndsWith63) {
  Install in;
  in.WriteConfig(1);
  std::string data;
  for (int n = 1; n <= 348; ++n)
    data += (n == 230 ? std::string("C:\\PCB\\EVENT.DAT") : "line " + std::to_string(n)) + "\r\n";
  in.env.dir.Write("PCB/NODE1/PCBoard.dat", data);
  // The additional byte makes the file longer than the 64 records in its header account for, which
  // is enough to call it damaged.
  in.env.dir.Write("PCB/EVENT.DAT", eventdat_test::Build(64, 2, {}) + "x");
  EXPECT_EQ(in.Run("1:10"), 63);
  EXPECT_TRUE(in.Shows("C:\\PCB\\EVENT.DAT is damaged: its header says 64 records"));
  EXPECT_NE(in.Log().find(" Error  63"), std::string::npos);
  in.env.dir.Write("PCB/EVENT.DAT", "");
  // A missing EVENT.DAT ends with 53, unlike a missing Cronella.cfg or PCBoard.dat, which gives
  // 15.
  in.env.files->Remove("C:\\PCB\\EVENT.DAT");
  EXPECT_EQ(in.Run("1:10"), 53);
  // The log now holds the entries of both runs, so the text is searched for and not compared as a
  // whole.
  EXPECT_NE(in.Log().find("File not found C:\\PCB\\EVENT.DAT"), std::string::npos) << in.Log();
}

}  // namespace
}  // namespace cronella
