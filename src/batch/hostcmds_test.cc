#include "batch/hostcmds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include "batch/handler.h"
#include "data/eventdat.h"
#include "data/test_eventdat.h"
#include "engine/activate.h"
#include "engine/reset.h"
#include "engine/test_install.h"
#include "support/text.h"

namespace cronella {
namespace {

using engine_test::Ev;

TEST(ParseHostCommandOptions, WordsAndValues) {
  struct Case {
    std::vector<std::string> words;
    bool next;
    std::string error;  // a part of it; "" for good words
    int node, hours, event_minutes;
    bool json;
  };
  const Case cases[] = {
      {{}, true, "", 0, 24, 60, false},
      {{"--json"}, false, "", 0, 24, 60, true},
      {{"--node", "3", "--hours=168", "--json"}, true, "", 3, 168, 60, true},
      {{"--event-minutes", "0"}, false, "", 0, 24, 0, false},
      {{"--hours", "0"}, true, "--hours takes 1-168", 0, 24, 60, false},
      {{"--hours", "169"}, true, "--hours takes 1-168", 0, 24, 60, false},
      {{"--hours", "24"}, false, "unknown option \"--hours\"", 0, 24, 60, false},
      {{"--node"}, true, "--node needs", 0, 24, 60, false},
      {{"--node", "x"}, false, "--node takes a node number, not \"x\"", 0, 24, 60, false},
      {{"--node", "-1"}, false, "--node takes", 0, 24, 60, false},
      {{"--json=1"}, false, "unknown option", 0, 24, 60, false},
      {{"/R"}, true, "unknown option \"/R\"", 0, 24, 60, false},
      {{"--Node", "1"}, false, "unknown option \"--Node\"", 0, 24, 60, false},
      {{"-t", "30"}, false, "", 0, 24, 60, false},
      {{"--timeout=0"}, false, "--timeout takes 1-3600 seconds", 0, 24, 60, false},
      {{"--node=2", "--timeout", "5", "--json"}, false, "", 2, 24, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    HostCommandOptions o;
    const std::string error = ParseHostCommandOptions(c.words, c.next, o);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(o.node, c.node);
      EXPECT_EQ(o.hours, c.hours);
      EXPECT_EQ(o.event_minutes, c.event_minutes);
      EXPECT_EQ(o.json, c.json);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  HostCommandOptions o;
  EXPECT_EQ(ParseHostCommandOptions({"-t", "30"}, false, o), "");
  EXPECT_EQ(o.timeout, 30);
  // --json is taken from a bad line too: the error must come as JSON.
  EXPECT_NE(ParseHostCommandOptions({"--bogus", "--json"}, false, o), "");
  EXPECT_TRUE(o.json);
}

// What a monitor sees of a first word meant as --check: never the DOS syntax and exit 0.
TEST(CheckNearMiss, AnythingButTheExactCommandIsUnknown) {
  struct Case {
    std::vector<std::string> words;
    std::optional<int> code;
    const char* starts;
  };
  const Case cases[] = {
      {{"--Check"}, 3, "CRONELLA UNKNOWN - unknown command \"--Check\""},
      {{"-check"}, 3, "CRONELLA UNKNOWN - unknown command \"-check\""},
      {{"--checkx", "--node", "1"}, 3, "CRONELLA UNKNOWN"},
      {{"--check=1"}, 3, "CRONELLA UNKNOWN"},
      {{"--CHECK", "--json"}, 3, "{\n  \"status\": \"UNKNOWN\",\n  \"exit\": 3"},
      {{"/CHECK"}, std::nullopt, ""},  // a DOS keyword, if a wrong one
      {{"--NEXT"}, std::nullopt, ""},
      {{"/R"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    EXPECT_EQ(CheckNearMiss(c.words, out), c.code);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size).rfind(c.starts, 0), 0u) << text;
    std::free(text);
  }
}

TEST(LastLoggedFailure, TheLastBlockOfTheLog) {
  const std::string stars(63, '*');
  struct Case {
    std::vector<std::string> lines;
    const char* stamp;  // nullptr: none
    const char* text;
  };
  const Case cases[] = {
      {{stars, "01-02-27 (00:05) Cronella v3.1", "  Disk full", "  Error Code 0:12"},
       "01-02-27 (00:05)", "Disk full / Error Code 0:12"},
      {{stars, "01-01-27 (10:00) Cronella v3.1", "  first", stars,
        "01-02-27 (11:00) Cronella v3.1", "  Path/file access error opening C:\\PCB\\X", ""},
       "01-02-27 (11:00)", "Path/file access error opening C:\\PCB\\X"},
      {{"garbage"}, nullptr, ""},
      {{stars, "01-02-27 (00:05) Cronella v3.1"}, nullptr, ""},
      {{}, nullptr, ""},
  };
  for (const Case& c : cases) {
    const std::optional<LoggedFailure> last = LastLoggedFailure(JoinLines(c.lines));
    if (!c.stamp) {
      EXPECT_FALSE(last.has_value()) << last->text;
      continue;
    }
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->stamp, c.stamp);
    EXPECT_EQ(last->text, c.text);
  }
}

// Every file under the drive, with its bytes and its modification time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    stat(e.path().c_str(), &st);
    // Nanoseconds are kept so that rewriting a file with the same bytes within one second still
    // shows. Directories get an entry too, and their time changes when a file is created or
    // removed in them.
    std::string what = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (e.is_regular_file()) {
      FILE* f = std::fopen(e.path().c_str(), "rb");
      char buf[4096];
      size_t n;
      while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) what.append(buf, n);
      // A file that cannot be opened is recorded by its time alone.
      if (f) std::fclose(f);
    }
    files[e.path().string()] = what;
  }
  return files;
}

// Three nodes armed by a reset at 03:10 on Tuesday 03-15-1994; each case damages one thing.
class Survey3 : public engine_test::Install {
 protected:
  Survey3() {
    AddNode(1, {Ev("04:00", "XXXXXXX"), Ev("23:59", "XXXXXXX")});
    AddNode(2, {Ev("12:00", "XXXXXXX", "c:\\pcb\\event2.bat")});
    AddNode(3, {Ev("00:00", "XXXXXXX")});
    // Each event's batch file re-arms its nodes when it ends, as a node's batch files do.
    env.dir.Write("PCB/EVENT1.BAT", "CRONELLA /N1\r\nCRONELLA /N3\r\n");
    env.dir.Write("PCB/EVENT2.BAT", "CRONELLA /N2:30\r\n");
    ResetAllNodes(ctx, false);
    ctx.environment.push_back("CRONELLA=C:\\CRON");
  }

  // Without a re-arming run or a nightly reset unless a case names one: nothing of the host.
  static HostCommandOptions Plain() {
    HostCommandOptions o;
    o.rearm_minutes = 0;
    o.nightly = -1;
    return o;
  }

  Survey Run(HostCommandOptions o = Plain(), int hours = 24) {
    ctx.handler = &handler;  // a survey that called it would write CRONELLA.ERR
    Survey s = SurveyInstallation(ctx, o, hours);
    ctx.handler = nullptr;
    return s;
  }

  // One line for each finding, shown when an expectation fails. The first number is the enum's
  // value: "2 node 3: ..." is a critical finding of node 3.
  static std::string Findings(const Survey& s) {
    std::string all;
    for (const Finding& f : s.findings)
      all += std::to_string(static_cast<int>(f.severity)) + " node " + std::to_string(f.node) +
             ": " + f.text + "\n";
    return all;
  }

  // Sets a file's time to the fake clock's now less `ago` seconds.
  void Touch(const std::string& rel, int ago) {
    // The tm fields count years from 1900 and months from 0, so 94, 2 and 15 are March 15, 1994.
    // The -1 lets mktime work out daylight saving for the host's own zone.
    std::tm tm{};
    tm.tm_year = 94;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 3;
    tm.tm_min = 10;
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm) - ago;
    const struct utimbuf times {t, t};
    utime(env.dir.Host(rel).c_str(), &times);
  }

  ErrorHandler handler;
};

TEST_F(Survey3, AResetInstallationIsOkAndNothingIsWritten) {
  const auto before = Snapshot(env.dir.path());
  const Survey s = Run();
  EXPECT_EQ(Snapshot(env.dir.path()), before);
  EXPECT_EQ(CheckStatus(s), 0) << Findings(s);
  ASSERT_EQ(s.nodes.size(), 3u);
  for (const NodeSurvey& n : s.nodes) {
    EXPECT_EQ(n.state.outcome, NodeOutcome::kArmed) << n.state.reason;
    EXPECT_FALSE(n.state.in_event);
  }
  const std::string text = CheckText(s);
  EXPECT_EQ(text.substr(0, text.find(" |")),
            "CRONELLA OK - 3 nodes armed, next event 04:00 node 1, no re-arming run");
}

// The status is that of the whole survey, not of the one finding: a case with status 0 still
// expects its finding, which is then a note.
struct Damage {
  const char* name;
  std::function<void(Survey3&)> damage;
  int status;
  int node;             // of the finding
  const char* finding;  // a part of its text
};

TEST_F(Survey3, EachDamageIsNamedWithItsNodeAndSetsTheStatus) {
  // Every file of the armed installation, to start each case from.
  std::map<std::string, std::string> armed;
  for (const auto& e : std::filesystem::recursive_directory_iterator(env.dir.path()))
    if (e.is_regular_file())
      armed[e.path().string()] = Read(std::filesystem::relative(e.path(), env.dir.path()));
  const std::string dat2 = Read(Dir(2) + "/CRONELLA.DAT");
  const std::string dat3 = Read(Dir(3) + "/CRONELLA.DAT");
  const Damage cases[] = {
      {"schedule edited without a reset",
       [this](Survey3&) {
         env.dir.Write(Dir(2) + "/CRONELLA.DAT",
                         FormatSchedule({Ev("11:00", "XXXXXXX", "c:\\pcb\\event2.bat")}));
       },
       2, 2, "armed 12:00, but a reset now arms 11:00 C:\\PCB\\EVENT2.BAT: nothing puts it right"},
      {"schedule missing",
       [this](Survey3&) { std::filesystem::remove(env.dir.Host(Dir(3) + "/CRONELLA.DAT")); }, 2,
       3, "C:\\PCB\\NODE3\\Cronella.dat not found"},
      {"schedule shorter than 30 bytes",
       [this](Survey3&) { env.dir.Write(Dir(3) + "/CRONELLA.DAT", "1\r\n00:00\r\n"); }, 2, 3,
       "NOT in Proper FORMAT"},
      {"count line above the events",
       [&](Survey3&) { env.dir.Write(Dir(3) + "/CRONELLA.DAT", "2" + dat3.substr(1)); }, 2,
       3, "its count line says more events than it holds"},
      {"PCBoard.dat cut short",
       [this](Survey3&) { env.dir.Write(Dir(1) + "/PCBOARD.DAT", "1\r\n2\r\n"); }, 2, 1,
       "C:\\PCB\\NODE1\\PCBoard.dat ends too soon"},
      {"monthly file shorter than 30 bytes",
       [this](Survey3&) { env.dir.Write("CRON/CRONELLA.MTH", "2\r\n"); }, 2, 0,
       "CRONELLA.MTH NOT in Proper FORMAT"},
      {"no event within 24 hours, after a reset",
       [this](Survey3&) {
         env.dir.Write(Dir(2) + "/CRONELLA.DAT", FormatSchedule({Ev("12:00", "  X    ")}));
         ResetNode(ctx, "2", true, false);
       },
       1, 2, "no event within 24 hours"},
      {"an error log of this morning",
       [this](Survey3&) {
         env.dir.Write(Dir(3) + "/CRONELLA.ERR", "x\r\n");
         Touch(Dir(3) + "/CRONELLA.ERR", 3600);
       },
       1, 3, "C:\\PCB\\NODE3\\CRONELLA.ERR written in the last 24 hours"},
      {"a time with letters, before and after a reset",
       [this](Survey3&) {
         env.dir.Write(Dir(2) + "/CRONELLA.DAT",
                         FormatSchedule({Ev("12:00"), Ev("ab:cd", "XXXXXXX")}));
       },
       2, 2, "event 2 (ab:cd): Error in event time format."},
      // The event that runs next cannot run without its batch file.
      {"the next event's batch file is not there",
       [this](Survey3&) {
         env.dir.Write(Dir(2) + "/CRONELLA.DAT", FormatSchedule({Ev("12:00", "XXXXXXX", "c:\\pcb\\gone.bat")}));
         ResetNode(ctx, "2", true, false);
       },
       2, 2, "the batch file C:\\PCB\\GONE.BAT of its next event is not there"},
      {"a later event's batch file is not there",
       [this](Survey3&) {
         env.dir.Write(Dir(2) + "/CRONELLA.DAT", FormatSchedule({Ev("12:00", "XXXXXXX", "c:\\pcb\\event2.bat"), Ev("13:00", "XXXXXXX", "c:\\pcb\\gone.bat")}));
         ResetNode(ctx, "2", true, false);
       },
       0, 2, "event 2 (13:00): event batch file C:\\PCB\\GONE.BAT not found"},
      {"count line below the events",
       [&](Survey3&) {
         env.dir.Write(Dir(2) + "/CRONELLA.DAT", dat2 + JoinLines({"13:00", "XXXXXXX", "05", "Y", "N", "10", "C:\\PCB\\EVENT2.BAT"}));
       },
       0, 2, "Number of Lines in file NOT Correct! Its count line says 1, it holds 2 events."},
      // Line 172 is PCBoard's no-upload minutes: a reset writes it, and a node armed with
      // other minutes is not armed as its schedule says.
      {"line 172 other than the schedule's",
       [this](Survey3&) {
         std::vector<std::string> lines = Board(2);
         lines[171] = "45";
         env.dir.Write(Dir(2) + "/PCBOARD.DAT", JoinLines(lines));
       },
       2, 2, "armed 12:00 with PCBoard.dat's lines 114-116 and 172 05, 0, -1 and 45, not as its schedule's 12:00 C:\\PCB\\EVENT2.BAT has them"},
      // What a reset refuses stops every reset of the node, whatever the event lines say.
      {"PCBoard.dat holding a NUL",
       [this](Survey3&) {
         std::vector<std::string> lines = Board(1);
         lines[40] = std::string("LINE\0 41", 8);
         env.dir.Write(Dir(1) + "/PCBOARD.DAT", JoinLines(lines));
       },
       2, 1, "C:\\PCB\\NODE1\\PCBoard.dat is refused (a NUL byte, or more than 4096 lines): a reset of this node fails"},
      {"PCBoard.dat of 4097 lines",
       [this](Survey3&) {
         std::vector<std::string> lines = Board(1);
         lines.resize(4097, "X");
         env.dir.Write(Dir(1) + "/PCBOARD.DAT", JoinLines(lines));
       },
       2, 1, "PCBoard.dat is refused"},
      // PCBoard runs EVENT.SYS: the record's batch file says nothing of what runs.
      {"EVENT.SYS missing",
       [this](Survey3&) { std::filesystem::remove(env.dir.Host(Dir(2) + "/EVENT.SYS")); }, 2, 2,
       "C:\\PCB\\NODE2\\EVENT.SYS not found: PCBoard has nothing to run at 12:00"},
      {"EVENT.SYS running another batch file",
       [this](Survey3&) {
         std::string sys = Read(Dir(2) + "/EVENT.SYS");
         sys.replace(sys.find("EVENT2.BAT"), 10, "OTHER2.BAT");
         env.dir.Write(Dir(2) + "/EVENT.SYS", sys);
         env.dir.Write("PCB/OTHER2.BAT", "rem\r\n");
       },
       2, 2, "armed 12:00 C:\\PCB\\OTHER2.BAT by its EVENT.SYS, but its schedule says 12:00 C:\\PCB\\EVENT2.BAT"},
      {"EVENT.SYS of another time than line 113",
       [this](Survey3&) {
         std::string sys = Read(Dir(2) + "/EVENT.SYS");
         sys.replace(sys.find("At 12:00"), 8, "At 11:00");
         env.dir.Write(Dir(2) + "/EVENT.SYS", sys);
       },
       2, 2, "EVENT.SYS was written for 11:00 (C:\\PCB\\EVENT2.BAT), but PCBoard.dat is armed for 12:00"},
      {"an error log with its failure",
       [this](Survey3&) {
         env.dir.Write(Dir(3) + "/CRONELLA.ERR",
                       JoinLines({std::string(63, '*'), "03-14-94 (23:59) Cronella v3.1", "old",
                                  std::string(63, '*'), "03-15-94 (02:10) Cronella v3.1",
                                  "  Disk full", "  Error Code 0:12"}));
         Touch(Dir(3) + "/CRONELLA.ERR", 3600);
       },
       1, 3, "CRONELLA.ERR written in the last 24 hours, the last at 03-15-94 (02:10): \"Disk full / Error Code 0:12\""},
      // Last: the files of a removed directory are not restored for a case after it.
      {"node directory missing",
       [this](Survey3&) { std::filesystem::remove_all(env.dir.Host(Dir(3))); }, 2, 3,
       "C:\\PCB\\NODE3\\Cronella.dat not found (its directory is not there)"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the armed installation.
    std::vector<std::filesystem::path> added;
    for (const auto& e : std::filesystem::recursive_directory_iterator(env.dir.path()))
      if (e.is_regular_file() && !armed.count(e.path().string())) added.push_back(e.path());
    for (const auto& path : added) std::filesystem::remove(path);
    for (const auto& [host, text] : armed)
      env.dir.Write(std::filesystem::relative(host, env.dir.path()), text);
    c.damage(*this);
    const auto before = Snapshot(env.dir.path());
    const Survey s = Run();
    EXPECT_EQ(Snapshot(env.dir.path()), before);
    EXPECT_EQ(CheckStatus(s), c.status) << Findings(s);
    bool found = false;
    for (const Finding& f : s.findings)
      found = found || (f.node == c.node && f.text.find(c.finding) != std::string::npos);
    EXPECT_TRUE(found) << Findings(s);
    // Every other node is still surveyed.
    EXPECT_EQ(s.nodes.size(), 3u);
    const std::string text = CheckText(s);
    EXPECT_EQ(text.rfind(std::string("CRONELLA ") + (const char*[]){"OK", "WARNING", "CRITICAL"}[c.status] + " - ", 0), 0u) << text;
  }
}

// A node is in its event while its Event.bat (PCBoard's copy of EVENT.SYS) is there, however
// long the event: no count of minutes since the armed time.
TEST_F(Survey3, ANodeIsInItsEventByItsEventBatAndAMissedOneIsPutRightOrNot) {
  // Node 3's 00:00 began three hours ago and still runs (PCBoard's endpcb and Event.bat, made
  // after the arming that wrote PCBoard.dat).
  env.dir.Write(Dir(3) + "/Event.bat", Read(Dir(3) + "/EVENT.SYS"));
  env.dir.Write(Dir(3) + "/endpcb", "");
  Touch(Dir(3) + "/PCBOARD.DAT", 4 * 3600);
  Touch(Dir(3) + "/Event.bat", 3 * 3600);
  Survey s = Run();
  EXPECT_TRUE(s.nodes[2].state.in_event);
  EXPECT_EQ(CheckStatus(s), 0) << Findings(s);
  // Node 2 armed for 03:05, which passed without its event (no Event.bat).
  std::filesystem::remove(env.dir.Host(Dir(3) + "/Event.bat"));
  std::filesystem::remove(env.dir.Host(Dir(3) + "/endpcb"));
  std::vector<std::string> lines = Board(2);
  lines[112] = "03:05";
  env.dir.Write(Dir(2) + "/PCBOARD.DAT", JoinLines(lines));
  std::string sys = Read(Dir(2) + "/EVENT.SYS");
  sys.replace(sys.find("At 12:00"), 8, "At 03:05");
  env.dir.Write(Dir(2) + "/EVENT.SYS", sys);
  s = Run();
  EXPECT_EQ(s.nodes[1].state.outcome, NodeOutcome::kRearm);
  EXPECT_EQ(CheckStatus(s), 2) << Findings(s);
  EXPECT_NE(Findings(s).find("nothing puts it right"), std::string::npos) << Findings(s);
  // The re-arming run every 5 minutes puts it right now, long before its 12:00.
  HostCommandOptions o = Plain();
  o.rearm_minutes = 5;
  s = Run(o);
  EXPECT_EQ(CheckStatus(s), 0) << Findings(s);
  EXPECT_NE(Findings(s).find("the re-arming run puts it right at 03:10"), std::string::npos)
      << Findings(s);
  // A nightly reset alone comes only after the 12:00 event: that one is lost.
  o.rearm_minutes = 0;
  o.nightly = 0;
  s = Run(o);
  EXPECT_EQ(CheckStatus(s), 2) << Findings(s);
  EXPECT_NE(Findings(s).find("its 12:00 event is lost, as the nightly reset comes only at Wed 00:00"),
            std::string::npos)
      << Findings(s);
}

// A node wrong for longer than two of the re-arming run's intervals tells that the run has not
// run: its files' last change, or its armed time passing, says since when at the latest.
TEST_F(Survey3, ANodeWrongForTwoIntervalsMeansTheRearmingRunHasNotRun) {
  env.dir.Write(Dir(2) + "/CRONELLA.DAT", FormatSchedule({Ev("11:00", "XXXXXXX", "c:\\pcb\\event2.bat")}));
  HostCommandOptions o = Plain();
  o.rearm_minutes = 5;
  for (int ago : {30 * 60, 4 * 60}) {
    SCOPED_TRACE(ago);
    for (const char* file : {"/CRONELLA.DAT", "/PCBOARD.DAT", "/EVENT.SYS"}) Touch(Dir(2) + file, ago);
    const Survey s = Run(o);
    EXPECT_EQ(CheckStatus(s), ago > 600 ? 2 : 0) << Findings(s);
    EXPECT_EQ(Findings(s).find("so since 02:40 at the latest, and not put right: the re-arming run "
                               "(every 5 minutes) has not run") != std::string::npos,
              ago > 600)
        << Findings(s);
  }
}

// A Cronella.cfg cut inside a record: every reset sees only the whole records before it, so the
// nodes after the cut are silently no longer armed.
TEST_F(Survey3, ANodeFileCutInsideARecordIsCritical) {
  const std::string cfg = Read("CRON/CRONELLA.CFG");
  ASSERT_EQ(cfg.size(), 3 * kNodeRecordSize);
  // One whole record and 80 bytes of the second are left. The survey then lists node 1 alone, and
  // the cut is reported under node 0, as a problem of the installation.
  env.dir.Write("CRON/CRONELLA.CFG", cfg.substr(0, kNodeRecordSize + 80));
  const Survey s = Run();
  EXPECT_EQ(CheckStatus(s), 2) << Findings(s);
  EXPECT_EQ(s.nodes.size(), 1u);
  bool named = false;
  for (const Finding& f : s.findings)
    named = named || (f.node == 0 && f.text.find("C:\\CRON\\Cronella.cfg ends inside the record of node 2") != std::string::npos);
  EXPECT_TRUE(named) << Findings(s);
}

TEST_F(Survey3, NoInstallationIsUnknown) {
  // Both spellings are removed because a host file system may tell them apart; removing a path
  // that does not exist only returns false.
  std::filesystem::remove(env.dir.Host("CRON/Cronella.cfg"));
  std::filesystem::remove(env.dir.Host("CRON/CRONELLA.CFG"));
  const Survey s = Run();
  EXPECT_EQ(CheckStatus(s), 3);
  EXPECT_EQ(CheckText(s).rfind("CRONELLA UNKNOWN - no installation: C:\\CRON\\Cronella.cfg not found", 0), 0u)
      << CheckText(s);
}

TEST_F(Survey3, ANodeOfItsOwnAndTheWindow) {
  HostCommandOptions o;
  o.node = 1;
  const Survey s = Run(o, 48);
  ASSERT_EQ(s.nodes.size(), 1u);
  EXPECT_EQ(s.nodes[0].node, 1);
  // 04:00 and 23:59 each day, each re-armed by the batch file's /N1: four within 48 hours of
  // Tuesday 03:10.
  ASSERT_EQ(s.nodes[0].plan.events.size(), 4u);
  const std::string text = NextText(s);
  EXPECT_NE(text.find("Tue 1994-03-15 04:00     1       05  N 10        Y      C:\\PCB\\EVENT1.BAT"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Wed 1994-03-16 23:59"), std::string::npos) << text;
  o.node = 4;
  EXPECT_NE(Run(o).missing.find("node 4 is not configured (3 nodes)"), std::string::npos);
}

// Where a node stops: after an event that nothing re-arms, or at once when the schedule has no
// event that can run; the re-arming run brings a node with a weekly event back in time.
TEST_F(Survey3, WhereTheEventsStopAndWhatBringsANodeBack) {
  env.dir.Write(Dir(2) + "/CRONELLA.DAT",
                FormatSchedule({Ev("04:00", " X     ", "c:\\pcb\\event9.bat")}));  // Tuesdays
  env.dir.Write("PCB/EVENT9.BAT", "rem no /N2\r\n");
  env.dir.Write(Dir(3) + "/CRONELLA.DAT", FormatSchedule({Ev("ab:cd", "XXXXXXX")}));
  ResetAllNodes(ctx, false);
  std::string text = NextText(Run(Plain(), 168));
  EXPECT_NE(text.find("node 2: from Tue 1994-03-15 04:00 nothing more runs: after it nothing "
                      "re-arms the node"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("node 3: from Tue 1994-03-15 03:10 nothing more runs"), std::string::npos)
      << text;
  HostCommandOptions o = Plain();
  o.rearm_minutes = 5;
  const Survey s = Run(o, 200);
  ASSERT_EQ(s.nodes[1].plan.events.size(), 2u) << NextText(s);
  EXPECT_EQ(s.nodes[1].plan.events[1].armed_by, "the re-arming run");
  EXPECT_EQ(s.nodes[1].plan.events[1].at - s.nodes[1].plan.events[0].at, 7 * 86400);
}

// What a monitoring system reads: the status line names the worst node, a "|" or a control
// byte of a file never reaches the output as it stands, and the output has a bound.
TEST_F(Survey3, ThePluginOutputIsOneStatusLineAndBoundedEscapedLines) {
  env.dir.Write(Dir(2) + "/CRONELLA.DAT",
                FormatSchedule({Ev("11:00", "XXXXXXX", std::string("c:\\pcb\\ev|\x1b[2jnt.bat"))}));
  const Survey s = Run();
  const std::string text = CheckText(s);
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_GE(lines.size(), 2u) << text;
  EXPECT_EQ(lines[0].rfind("CRONELLA CRITICAL - node 2 (C:\\PCB\\NODE2): armed 12:00", 0), 0u)
      << lines[0];
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '|'), 1) << lines[0];
  EXPECT_NE(lines[0].find("EV\u00a6^[[2JNT.BAT"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" | next_event_minutes=50;;;0 nodes=3;;;0 armed=3;;;0;3 critical="),
            std::string::npos)
      << lines[0];
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find('|'), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find('\x1b'), std::string::npos) << lines[i];
  }
}

TEST(CheckText, ThreeHundredCriticalNodesStayWithinTheBound) {
  Survey s;
  s.now = MinuteOf("03-15-1994", "03:10");
  for (int n = 1; n <= 300; ++n) {
    NodeSurvey ns;
    ns.node = n;
    ns.path = "C:\\PCB\\NODE" + std::to_string(n);
    s.nodes.push_back(ns);
    s.findings.push_back({Severity::kCritical, n, ns.path + "\\PCBoard.dat not found"});
    s.findings.push_back({Severity::kNote, n, "a note"});
  }
  const std::string text = CheckText(s);
  EXPECT_LT(text.size(), 4096u);
  const std::vector<std::string> lines = SplitLines(text);
  EXPECT_EQ(lines[0].rfind("CRONELLA CRITICAL - node 1 (C:\\PCB\\NODE1): C:\\PCB\\NODE1\\PCBoard.dat "
                           "not found (0 nodes armed of 300",
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find("next_event_minutes=U;;;0 nodes=300;;;0 armed=0;;;0;300 critical=300;;0;0 "
                          "warning=0;0;;0 notes=300;;;0"),
            std::string::npos)
      << lines[0];
  // Every line shown is a critical one, and the last says how many are left out.
  for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("CRITICAL: ", 0), 0u);
  const size_t shown = lines.size() - 2;
  EXPECT_EQ(lines.back(), "... " + std::to_string(600 - shown) +
                              " more not shown (600 findings, cronella --check --json lists them all)");
}

// A PCBoard 15.x node beside a 14.5 one: what it has armed is our record of EVENT.DAT, and the
// sysop's own records it will run are named as not ours.
class Survey15 : public engine_test::Install {
 protected:
  Survey15() {
    AddNode(1, {Ev("04:00", "XXXXXXX")});
    AddNode(2, {Ev("12:00", "XXXXXXX")});
    std::vector<std::string> lines = engine_test::BoardLinesText(348);
    lines[111] = "-1";
    lines[kLineEventDat - 1] = "C:\\PCB\\EVENT.DAT";
    lines[kLineEventBatchDir - 1] = "C:\\PCB\\EVENTS";
    board_ = JoinLines(lines);
    env.dir.Write("PCB/NODE1/PCBOARD.DAT", board_);
    env.dir.MakeDir("PCB/EVENTS");
    env.dir.Write("PCB/EVENTS/NIGHTLY", "rem\r\n");
    env.dir.Write("PCB/EVENT1.BAT", "rem\r\n");
    env.dir.Write("PCB/EVENT.DAT", eventdat_test::Build(64, 4, eventdat_test::SysopRecords()));
    ResetAllNodes(ctx, false);
    ctx.environment.push_back("CRONELLA=C:\\CRON");
  }
  Survey Run() {
    ctx.handler = &handler;
    HostCommandOptions o;  // the re-arming run as packaged, whatever this host has enabled
    o.rearm_minutes = 5;
    o.nightly = -1;
    Survey s = SurveyInstallation(ctx, o, 24);
    ctx.handler = nullptr;
    return s;
  }
  std::string Found(const Survey& s) {
    std::string all;
    for (const Finding& f : s.findings)
      all += std::string(f.severity == Severity::kNote      ? "N "
                         : f.severity == Severity::kWarning ? "W "
                                                            : "C ") +
             std::to_string(f.node) + ": " + f.text + "\n";
    return all;
  }
  void Byte(size_t at, char value) {
    std::string bytes = Read("PCB/EVENT.DAT");
    bytes[at] = value;
    env.dir.Write("PCB/EVENT.DAT", bytes);
  }
  std::string board_;
  ErrorHandler handler;
};

TEST_F(Survey15, OurRecordIsWhatItHasArmed) {
  const std::string armed = Read("PCB/EVENT.DAT");
  Survey s = Run();
  EXPECT_EQ(Read("PCB/EVENT.DAT"), armed);
  EXPECT_EQ(CheckStatus(s), 0) << Found(s);
  ASSERT_EQ(s.nodes.size(), 2u);
  EXPECT_TRUE(s.nodes[0].pcb15);
  EXPECT_FALSE(s.nodes[1].pcb15);
  EXPECT_EQ(s.nodes[0].agreement, Agreement::kAgrees);
  EXPECT_EQ(ArmedText(s.nodes[0]), "04:00 C:\\PCB\\EVENT1.BAT");  // as CRONL001.001 runs it
  const std::string found = Found(s);
  EXPECT_NE(found.find("N 1: PCBoard 15.x: its events are in C:\\PCB\\EVENT.DAT, ours in record 64"),
            std::string::npos) << found;
  EXPECT_NE(found.find("N 1: runs NIGHTLY of C:\\PCB\\EVENT.DAT record 1 (the sysop's, not ours) "
                       "at Wed 1994-03-16 01:00"),
            std::string::npos) << found;
  EXPECT_EQ(found.find("WEEKEND"), std::string::npos);  // no batch file for it
  EXPECT_NE(NextText(s).find("agrees  (PCBoard 15.x, C:\\PCB\\EVENT.DAT)"), std::string::npos)
      << NextText(s);
  EXPECT_NE(CheckJson(s).find("\"pcboard\": \"15.x\""), std::string::npos);
  EXPECT_NE(CheckJson(s).find("\"pcboard\": \"14.5\""), std::string::npos);

  // Our active bit cleared: the node runs nothing of ours, and the judgement (of the
  // re-arming run as of --check) says so.
  Byte(eventdat_test::FlagsAt(63), 0);
  s = Run();
  EXPECT_EQ(ArmedText(s.nodes[0]), "event off");
  EXPECT_EQ(s.nodes[0].agreement, Agreement::kDiffers);
  EXPECT_EQ(s.nodes[0].state.outcome, NodeOutcome::kRearm);
  EXPECT_NE(Found(s).find("no record of its own active in EVENT.DAT, but a reset now arms 04:00"),
            std::string::npos) << Found(s);
  // Active, but for another day than the next 04:00.
  env.dir.Write("PCB/EVENT.DAT", armed);
  Byte(eventdat_test::RecordAt(64, 63) + 15 + 4, '6');  // 03-16-94
  s = Run();
  EXPECT_EQ(s.nodes[0].agreement, Agreement::kDiffers);
  EXPECT_NE(Found(s).find("its EVENT.DAT record holds 04:00 on 03-16-94"), std::string::npos)
      << Found(s);
  // Line 112 off: none of the node's events runs.
  env.dir.Write("PCB/EVENT.DAT", armed);
  std::vector<std::string> lines = SplitLines(board_);
  lines[111] = "0";
  env.dir.Write("PCB/NODE1/PCBOARD.DAT", JoinLines(lines));
  s = Run();
  EXPECT_GE(CheckStatus(s), 1);
  EXPECT_EQ(s.nodes[0].agreement, Agreement::kAgrees);  // ours is right: no reset writes 112
  EXPECT_NE(Found(s).find("W 1: line 112 of its PCBoard.dat is 0"), std::string::npos);
  EXPECT_EQ(Found(s).find("runs NIGHTLY"), std::string::npos);
  // Damaged: named, and the node cannot be told.
  env.dir.Write("PCB/NODE1/PCBOARD.DAT", board_);
  env.dir.Write("PCB/EVENT.DAT", armed + "x");
  s = Run();
  EXPECT_EQ(CheckStatus(s), 2);
  EXPECT_NE(Found(s).find("C 1: C:\\PCB\\EVENT.DAT is damaged: its header says 64 records"),
            std::string::npos) << Found(s);
  EXPECT_EQ(ArmedText(s.nodes[0]), "unknown");
}

}  // namespace
}  // namespace cronella
