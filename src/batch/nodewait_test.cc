#include "batch/nodewait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "batch/handler.h"
#include "data/nodecfg.h"
#include "support/text.h"
#include "tests/testutil.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

// A fake clock that lets a test change the world while the program sleeps.
class HookClock : public FakeClock {
 public:
  using FakeClock::FakeClock;
  void Sleep(double seconds) override {
    FakeClock::Sleep(seconds);
    if (hook) hook(slept());
  }
  std::function<void(double)> hook;
};

// Keeps every screen shown, for windows that close before the call returns.
class RecordingConsole : public HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  void Flush(const Video& video) override { shown += video.Text(); }
  void InterruptAsKey(bool on) override { interrupt.push_back(on); }
  std::string shown;
  std::vector<bool> interrupt;
};

class WaitTest : public ::testing::Test {
 protected:
  WaitTest()
      : clock("03-15-1994", "03:10:00"),
        console(clock, false),
        ctx(*env.files, clock, env.video, console) {
    env.dir.MakeDir("CRON");
    ctx.home = "C:\\CRON\\";
    ctx.options.log_max_kbytes = 100;
    std::string cfg;
    for (int n = 1; n <= 11; ++n) {
      NodeRecord r;
      r.node_number = static_cast<int16_t>(n);
      r.node_path = "C:\\PCB\\NODE" + std::to_string(n);
      cfg += r.Encode();
      env.dir.MakeDir("PCB/NODE" + std::to_string(n));
      std::string board;
      for (int line = 1; line <= 198; ++line)
        board += (line == 41 ? std::string("C:\\PCB\\USERNET.DAT") : "x") + "\r\n";
      env.dir.Write("PCB/NODE" + std::to_string(n) + "/PCBoard.dat", board);
    }
    env.dir.Write("CRON/Cronella.cfg", cfg);
  }
  void UserNet(unsigned char byte9, unsigned char byte10 = 0) {
    env.dir.Write("PCB/USERNET.XXX", std::string("HEADER\x01\x02", 8) +
                                         std::string(1, static_cast<char>(byte9)) +
                                         std::string(1, static_cast<char>(byte10)));
  }
  // The exit code of a wait.
  int Wait(double max, int node, Direction d, WaitKind k) {
    try {
      WaitForNode(ctx, max, node, d, k);
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }
  bool Screen(const std::string& text) { return env.video.Text().find(text) != std::string::npos; }

  testing::TestEnv env;
  HookClock clock;
  RecordingConsole console;
  Context ctx;
};

// A USERNET file as PCBoard 15.x writes it: header, attention flags, up flags (`up` holds the
// nodes that are up), records. The bytes a reader of the fixed places takes for node `node`
// (byte 9 or 10) hold the opposite of the truth, so the two readings can be told apart.
std::string UserNetFile(int count, const std::set<int>& up, int node, int version = 150,
                        int record_size = 32) {
  auto word = [](int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  const size_t flag_bytes = (count + 7) / 8;
  std::string file = word(version) + word(count) + word(record_size);
  std::string up_flags(flag_bytes, '\0');
  for (int n : up) up_flags[(n - 1) / 8] |= static_cast<char>(1 << ((n - 1) % 8));
  std::string attention(flag_bytes, '\0');
  for (size_t i = 0; i < flag_bytes; ++i) attention[i] = static_cast<char>(~up_flags[i]);
  file += attention + up_flags + std::string(static_cast<size_t>(count) * record_size, '\x55');
  if (count < 9 || count > 16) {
    const size_t at = 8 + (node - 1) / 8;
    const char bit = static_cast<char>(1 << ((node - 1) % 8));
    file[at] = up.count(node) ? static_cast<char>(file[at] & ~bit) : static_cast<char>(file[at] | bit);
  }
  return file;
}

TEST(UserNetLayout, TheHeaderOrTheFixedPlaces) {
  const struct {
    const char* name;
    std::string head;
    int64_t length;
    bool by_header;
    int nodes;
    int64_t node1_byte, node11_byte;
  } cases[] = {
      {"4 nodes", UserNetFile(4, {}, 1), 6 + 2 + 4 * 32, true, 4, 8, 9},
      {"10 nodes: bytes 9 and 10", UserNetFile(10, {}, 1), 6 + 4 + 320, true, 10, 9, 10},
      {"32 nodes", UserNetFile(32, {}, 1), 6 + 8 + 32 * 32, true, 32, 11, 12},
      {"255 nodes", UserNetFile(255, {}, 1), 6 + 64 + 255 * 32, true, 255, 39, 40},
      {"version 149", UserNetFile(32, {}, 1, 149), 6 + 8 + 32 * 32, false, 10, 9, 10},
      {"no record size", UserNetFile(32, {}, 1, 150, 0), 6 + 8, false, 10, 9, 10},
      {"no nodes", UserNetFile(0, {}, 1) + "xxxx", 10, false, 10, 9, 10},
      {"a byte short of its records", UserNetFile(32, {}, 1), 6 + 8 + 32 * 32 - 1, false, 10, 9, 10},
      {"an old header", std::string("HEADER\x01\x02\xff\xff", 10), 10, false, 10, 9, 10},
      {"no header at all", "ab", 2, false, 10, 9, 10},
  };
  for (const auto& c : cases) {
    UserNetLayout l = UserNetLayoutOf(c.head.substr(0, 10), c.length);
    EXPECT_EQ(l.by_header, c.by_header) << c.name;
    EXPECT_EQ(l.nodes, c.nodes) << c.name;
    EXPECT_EQ(l.Byte(1), c.node1_byte) << c.name;
    EXPECT_EQ(l.Byte(11), c.node11_byte) << c.name;
  }
  // Bits count from the least significant up: node 1 is BitGet's bit 8, node 8 its bit 1.
  const struct {
    int node, bit;
  } bits[] = {{1, 8}, {3, 6}, {8, 1}, {9, 8}, {10, 7}, {32, 1}};
  for (const auto& b : bits) EXPECT_EQ(UserNetBit(b.node), b.bit) << b.node;
}

TEST_F(WaitTest, MarkerFilesAreTestedEveryFifteenSeconds) {
  env.dir.Write("PCB/NODE2/endpcb", "");
  // Event.bat appears after the first test: the second test finds the node down.
  clock.hook = [&](double t) {
    if (t > 20) env.dir.Write("PCB/NODE2/EVENT.BAT", "");
  };
  EXPECT_EQ(Wait(120, 2, Direction::kDown, WaitKind::kMarkerFile), kWaitReached);
  EXPECT_DOUBLE_EQ(clock.slept(), 28);
  EXPECT_TRUE(Screen("Node 2 is down."));
}

TEST_F(WaitTest, UpNeedsBothMarkersGone) {
  env.dir.Write("PCB/NODE1/Event.bat", "");
  EXPECT_EQ(Wait(20, 1, Direction::kUp, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_TRUE(Screen("Max time limit reached.  Aborting wait."));
  EXPECT_LE(clock.slept(), 20);

  bool removed = false;
  clock.hook = [&](double t) {
    if (t > 23 && !removed) removed = (env.files->Remove("C:\\PCB\\NODE1\\Event.bat"), true);
  };
  EXPECT_EQ(Wait(60, 1, Direction::kUp, WaitKind::kMarkerFile), kWaitReached);
  EXPECT_TRUE(Screen("Node 1 is up."));
}

TEST_F(WaitTest, MaximumZeroEndsAtTheFirstTest) {
  env.dir.Write("PCB/NODE1/endpcb", "");
  env.dir.Write("PCB/NODE1/Event.bat", "");
  EXPECT_EQ(Wait(0, 1, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_TRUE(Screen("Max time limit reached.  Aborting wait."));
  EXPECT_DOUBLE_EQ(clock.slept(), 1);
}

TEST_F(WaitTest, AKeyAbortsTheWait) {
  console.ScriptKey('q');
  EXPECT_EQ(Wait(100, 1, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_TRUE(Screen("User Abort"));
  EXPECT_EQ(env.video.At(1, 1).attr, Attr(15, 0));
}

TEST_F(WaitTest, TheMessageWindowShowsTheCounter) {
  int shown = 0;
  clock.hook = [&](double t) {
    if (t == 3 && !shown) {
      shown = 1;
      EXPECT_TRUE(Screen(" Wait Down ")) << env.video.Text();
      EXPECT_TRUE(Screen("Waiting For Node 1"));
      EXPECT_TRUE(Screen(" Press a key to abort wait "));
      EXPECT_TRUE(Screen(" 4 ")) << env.video.Text();  // shown before the third pause
      EXPECT_TRUE(Screen(" 12.5 ")) << env.video.Text();
    }
  };
  EXPECT_EQ(Wait(12.5, 1, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_EQ(shown, 1);
}

TEST_F(WaitTest, UserNetDownIsConfirmedTenSecondsLater) {
  UserNet(0x03);  // node 3's bit (value 4) clear: down
  EXPECT_EQ(Wait(120, 3, Direction::kDown, WaitKind::kUserNet), kWaitReached);
  EXPECT_DOUBLE_EQ(clock.slept(), 14 + 10);
  EXPECT_TRUE(Screen("Node 3 is down."));
}

// A key pressed while the wanted state is being confirmed ends the wait like any other key.
TEST_F(WaitTest, AKeyDuringTheConfirmationAborts) {
  UserNet(0x03);
  clock.hook = [&](double t) {
    if (t > 15 && t < 16) console.ScriptKey(3);  // Ctrl-C, as a terminal gives it in a wait
  };
  EXPECT_EQ(Wait(120, 3, Direction::kDown, WaitKind::kUserNet), kWaitAborted);
  EXPECT_TRUE(Screen("User Abort"));
  EXPECT_LT(clock.slept(), 14 + 10);
}

// Ctrl-C reaches the waits as a key, and only the waits: the terminal's usual Ctrl-C is back
// however the wait ends.
TEST_F(WaitTest, CtrlCIsAKeyOnlyWhileWaiting) {
  console.ScriptKey(3);
  EXPECT_EQ(Wait(60, 1, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_TRUE(Screen("User Abort"));
  EXPECT_EQ(console.interrupt, (std::vector<bool>{true, false}));
  console.interrupt.clear();
  EXPECT_EQ(Wait(0, 1, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_EQ(console.interrupt, (std::vector<bool>{true, false}));
}

TEST_F(WaitTest, UserNetNodeThatIsUpKeepsWaiting) {
  UserNet(0x07);
  EXPECT_EQ(Wait(30, 3, Direction::kDown, WaitKind::kUserNet), kWaitAborted);
  EXPECT_TRUE(Screen("Max time limit reached.  Aborting wait."));
}

TEST_F(WaitTest, UserNetCyclingNodeIsNotTakenAsSettled) {
  UserNet(0x03);
  // Down at the test, up again during the confirmation, down for good later.
  clock.hook = [&](double t) {
    if (t > 15 && t < 20) UserNet(0x07);
    if (t > 30) UserNet(0x03);
  };
  EXPECT_EQ(Wait(200, 3, Direction::kDown, WaitKind::kUserNet), kWaitReached);
  EXPECT_DOUBLE_EQ(clock.slept(), 14 + 10 + 14 + 10);
}

TEST_F(WaitTest, UserNetNodeTenReadsByteTen) {
  UserNet(0x00, 0x02);
  EXPECT_EQ(Wait(60, 10, Direction::kUp, WaitKind::kUserNet), kWaitReached);
  EXPECT_TRUE(Screen("Node 10 is up."));
}

TEST_F(WaitTest, UserNetNodeAboveTenEndsAtOnce) {
  UserNet(0xFF, 0xFF);
  EXPECT_EQ(Wait(60, 11, Direction::kUp, WaitKind::kUserNet), kWaitAborted);
  EXPECT_DOUBLE_EQ(clock.slept(), 0);
  EXPECT_FALSE(Screen("Waiting For Node"));
}

// Files of 4, 10 and 32 nodes, each with the fixed places holding the wrong answer: a wait
// that reads the header reaches the node's state at the first test, one that reads the fixed
// places would run to its limit.
TEST_F(WaitTest, UserNetFilesAreReadByTheirHeader) {
  const struct {
    int count, node;
    std::set<int> up;
    Direction direction;
  } cases[] = {
      {4, 3, {1, 2, 4}, Direction::kDown},   {4, 2, {2}, Direction::kUp},
      {10, 10, {10}, Direction::kUp},        {10, 9, {1, 10}, Direction::kDown},
      {32, 3, {1, 2, 4, 11}, Direction::kDown}, {32, 11, {11, 31}, Direction::kUp},
      {32, 10, {9, 11, 32}, Direction::kDown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " nodes, node " + std::to_string(c.node));
    env.dir.Write("PCB/USERNET.XXX", UserNetFile(c.count, c.up, c.node));
    char log_file[32];
    std::snprintf(log_file, sizeof log_file, "CRON/CRONELLA.%03d", c.node);
    env.dir.Write(log_file, "");
    const double before = clock.slept();
    EXPECT_EQ(Wait(30, c.node, c.direction, WaitKind::kUserNet), kWaitReached);
    EXPECT_DOUBLE_EQ(clock.slept() - before, 14 + 10);
    const std::string log = env.dir.Read(log_file);
    EXPECT_EQ(log, "UserNet C:\\PCB\\USERNET.XXX read by its header: version 150, " +
                       std::to_string(c.count) + " nodes, up flags at byte " +
                       std::to_string(7 + (c.count + 7) / 8) + "\r\n");
  }
}

// The header is checked before it is trusted; a file it does not describe is read at the fixed
// places as before, and the log says so once, however often the node is tested.
TEST_F(WaitTest, AHeaderThatDoesNotHoldUpFallsBackToTheFixedPlaces) {
  std::string file = UserNetFile(32, {}, 3);
  file.resize(file.size() - 1);  // a byte short of its last record
  file[8] = 0x07;                // byte 9 at the fixed places: node 3 up
  env.dir.Write("PCB/USERNET.XXX", file);
  EXPECT_EQ(Wait(50, 3, Direction::kDown, WaitKind::kUserNet), kWaitAborted);
  EXPECT_TRUE(Screen("Max time limit reached.  Aborting wait."));
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.003"),
            "UserNet C:\\PCB\\USERNET.XXX header not usable (version 150, 32 nodes, records of 32, "
            "file of 1037 bytes): read at the fixed places, bytes 9-10 for nodes 1-10\r\n");
  file[8] = 0x03;  // node 3 down at the fixed places
  env.dir.Write("PCB/USERNET.XXX", file);
  EXPECT_EQ(Wait(50, 3, Direction::kDown, WaitKind::kUserNet), kWaitReached);
}

TEST_F(WaitTest, UserNetNodeBeyondTheHeadersCountEndsAtOnce) {
  env.dir.Write("PCB/USERNET.XXX", UserNetFile(4, {1, 2, 3, 4, 5}, 5));
  EXPECT_EQ(Wait(60, 5, Direction::kUp, WaitKind::kUserNet), kWaitAborted);
  EXPECT_DOUBLE_EQ(clock.slept(), 0);
  EXPECT_FALSE(Screen("Waiting For Node"));
}

// Shorter than even the fixed places: the failure handler ends the wait (62); the activity log
// names the file and its length, CRONELLA.ERR and the error box the file.
TEST_F(WaitTest, AUserNetFileTooShortForTheFixedPlacesIsAFailure) {
  ErrorHandler handler;
  ctx.handler = &handler;
  env.dir.Write("PCB/USERNET.XXX", std::string("\x96\x00\x04\x00", 4) + "ab" + "cd");
  EXPECT_EQ(Wait(60, 2, Direction::kDown, WaitKind::kUserNet), kWaitAborted);
  ctx.handler = nullptr;
  const std::string err = env.dir.Read("PCB/NODE2/CRONELLA.ERR");
  const size_t misc = err.find("\r\nMisc Error =  62\r\n  Error Code 0:");
  ASSERT_NE(misc, std::string::npos) << err;
  EXPECT_EQ(err.substr(err.find("\r\n", misc + 20)), "\r\n  File: C:\\PCB\\USERNET.XXX\r\n");
  EXPECT_EQ(env.video.RowText(12).substr(11, 16), "Misc Error =  62");
  EXPECT_EQ(RTrim(env.video.RowText(13).substr(11, 56)), "C:\\PCB\\USERNET.XXX");
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.002"),
            "UserNet C:\\PCB\\USERNET.XXX header not usable (version 150, 4 nodes, records of 25185, "
            "file of 8 bytes): read at the fixed places, bytes 9-10 for nodes 1-10\r\n");
  EXPECT_DOUBLE_EQ(clock.slept(), 0);
}

TEST_F(WaitTest, UserNetWithoutPCBoardDat) {
  env.files->Remove("C:\\PCB\\NODE4\\PCBoard.dat");
  EXPECT_EQ(Wait(60, 4, Direction::kUp, WaitKind::kUserNet), kWaitAborted);
  EXPECT_TRUE(Screen("  PCBoard.dat not found!"));
  EXPECT_TRUE(Screen("  Exiting..."));
  ASSERT_EQ(console.tones().size(), 1u);
  EXPECT_EQ(console.tones()[0].hz, 1000);
  EXPECT_EQ(console.tones()[0].ticks, 10);
}

TEST_F(WaitTest, AFailureDuringTheWaitIsNoSuccess) {
  ErrorHandler handler;
  ctx.handler = &handler;
  // No USERNET file: the handler reports it and ends the run, which must not read as "down".
  EXPECT_EQ(Wait(60, 4, Direction::kDown, WaitKind::kUserNet), kWaitAborted);
  ctx.handler = nullptr;
}

TEST_F(WaitTest, NoNodeConfiguredShowsTheNotice) {
  env.dir.Write("CRON/Cronella.cfg", std::string(169, ' '));
  EXPECT_EQ(Wait(60, 1, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_NE(console.shown.find("NEW Instalation Detected!"), std::string::npos);
}

TEST_F(WaitTest, BadArgumentsShowTheSyntaxWindow) {
  const struct {
    double max;
    int node;
  } cases[] = {{10, 0}, {10, -1}, {10, 12}, {-1, 1}, {1000000, 1}};
  for (const auto& c : cases) {
    // A batch file must never read a wait that did not watch as a node that went down.
    EXPECT_EQ(Wait(c.max, c.node, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
    EXPECT_NE(console.shown.find("Syntax Information"), std::string::npos) << c.node << " " << c.max;
    console.shown.clear();
    EXPECT_DOUBLE_EQ(clock.slept(), 0);
  }
}

}  // namespace
}  // namespace cronella

namespace cronella {
namespace {

// Screen positions of the message window (interior rows 14-19, columns 12-68) in a UserNet
// wait: the frame line is row 13 and column 11.
TEST_F(WaitTest, UserNetMessageWindowPositions) {
  using toolkit_test::TextAt;
  UserNet(0x07);
  int checked = 0;
  clock.hook = [&](double t) {
    if (t != 3 || checked) return;
    checked = 1;
    Video& v = env.video;
    EXPECT_EQ(TextAt(v, 13, 30, 19), " UserNet Wait Down ");
    EXPECT_EQ(v.At(13, 30).attr, Attr(15, 7));
    EXPECT_EQ(TextAt(v, 14, 31, 18), "Waiting For Node 3");
    EXPECT_EQ(v.At(14, 31).attr, Attr(4, 7));
    EXPECT_EQ(v.At(15, 12).ch, 196);
    EXPECT_EQ(TextAt(v, 17, 15, 9), " Counter ");
    EXPECT_EQ(v.At(17, 15).attr, Attr(0, 7));
    EXPECT_EQ(TextAt(v, 17, 53, 10), " MAX Wait ");
    EXPECT_EQ(TextAt(v, 20, 28, 27), " Press a key to abort wait ");
    EXPECT_EQ(v.At(20, 28).attr, Attr(4, 7));
    EXPECT_EQ(TextAt(v, 18, 17, 3), " 4 ");
    EXPECT_EQ(v.At(18, 17).attr, Attr(15, 4));
    EXPECT_EQ(TextAt(v, 18, 55, 4), " 30 ");
    EXPECT_EQ(v.At(18, 55).attr, Attr(15, 4));
  };
  EXPECT_EQ(Wait(30, 3, Direction::kDown, WaitKind::kUserNet), kWaitAborted);
  EXPECT_EQ(checked, 1);
}

// PCBoard 15.x nodes (line 230 names EVENT.DAT): through its event a node keeps its up bit, and
// only the status byte of its USERNET record says 'N'; the marker is EVENT.BAT alone.
class Pcb15WaitTest : public WaitTest {
 protected:
  void Make15(int n) {
    std::string board;
    for (int line = 1; line <= 348; ++line)
      board += (line == 41    ? std::string("C:\\PCB\\USERNET.DAT")
                : line == 230 ? std::string("C:\\PCB\\EVENT.DAT")
                              : std::string("x")) +
               "\r\n";
    env.dir.Write("PCB/NODE" + std::to_string(n) + "/PCBoard.dat", board);
  }
  // A 4-node file, every node's up bit set, node `node`'s status byte `status`.
  void Status(int node, char status) {
    std::string file = UserNetFile(4, {1, 2, 3, 4}, node);
    file[6 + 2 + static_cast<size_t>(node - 1) * 32] = status;
    env.dir.Write("PCB/USERNET.XXX", file);
  }
};

TEST_F(Pcb15WaitTest, UserNetStatusByteSaysDown) {
  const struct {
    char status;
    Direction direction;
    bool pcb15;
    int code;
  } cases[] = {
      {'N', Direction::kDown, true, kWaitReached},  {'\0', Direction::kDown, true, kWaitReached},
      {' ', Direction::kDown, true, kWaitAborted},  {'N', Direction::kUp, true, kWaitAborted},
      {' ', Direction::kUp, true, kWaitReached},    {'R', Direction::kUp, true, kWaitReached},
      {'N', Direction::kDown, false, kWaitAborted}, {'N', Direction::kUp, false, kWaitReached},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pcb15 ? "15.x" : "14.5") + ", status " +
                 std::to_string(c.status) + (c.direction == Direction::kUp ? ", up" : ", down"));
    const int node = c.pcb15 ? 3 : 2;
    if (c.pcb15) Make15(node);
    Status(node, c.status);
    env.dir.Write("CRON/CRONELLA.00" + std::to_string(node), "");
    EXPECT_EQ(Wait(30, node, c.direction, WaitKind::kUserNet), c.code);
    const std::string log = env.dir.Read("CRON/CRONELLA.00" + std::to_string(node));
    EXPECT_EQ(log.find("; PCBoard 15.x: node 3's status at byte 73 (N or 0 is down)") !=
                  std::string::npos,
              c.pcb15)
        << log;
  }
}

TEST_F(Pcb15WaitTest, EventBatAloneIsDown) {
  Make15(4);
  env.dir.Write("PCB/NODE4/endpcb", "");
  EXPECT_EQ(Wait(20, 4, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
  EXPECT_EQ(Wait(20, 4, Direction::kUp, WaitKind::kMarkerFile), kWaitReached);
  env.files->Remove("C:\\PCB\\NODE4\\endpcb");
  env.dir.Write("PCB/NODE4/EVENT.BAT", "");
  EXPECT_EQ(Wait(20, 4, Direction::kDown, WaitKind::kMarkerFile), kWaitReached);
  EXPECT_TRUE(Screen("Node 4 is down."));
  EXPECT_EQ(Wait(20, 4, Direction::kUp, WaitKind::kMarkerFile), kWaitAborted);
  // The same files on a 14.5 node: down needs endpcb as well.
  env.dir.Write("PCB/NODE5/EVENT.BAT", "");
  EXPECT_EQ(Wait(20, 5, Direction::kDown, WaitKind::kMarkerFile), kWaitAborted);
}

}  // namespace
}  // namespace cronella
