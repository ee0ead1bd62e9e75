#include "console/mainmenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <random>

#include "data/nodecfg.h"
#include "data/options.h"
#include "data/schedule.h"
#include "toolkit/menu.h"
#include "toolkit/mouse.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

using toolkit_test::Env;
using toolkit_test::Find;
using toolkit_test::TextAt;

// The console on fakes: an options file in C:\CRON, the fake clock at 03:10, and a console
// that answers as a terminal would (polls with nothing scripted sleep the fake clock).
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : env(true) {
    env.base.dir.MakeDir("CRON");
    env.ctx.home = "C:\\CRON\\";
    OptionsRecord r;
    r.opt_version = kOptVersion;
    r.editor_command = "QEDIT   ";
    r.viewer_command = "@INT    ";
    r.log_max_kbytes = 100;
    r.burn_minutes = 3;
    r.tone_frequency = 500;
    env.base.dir.Write("CRON/Cronella.opt", EncodeOptions(r));
    env.ctx.options = r;
  }

  /// Runs the console until it ends; `step` is called before every poll with the poll count.
  int Run(const std::function<void(int)>& step) {
    int polls = 0;
    env.console.before_poll = [&] { step(++polls); };
    try {
      RunConsole(env.ctx);
    } catch (const ProgramEnd& end) {
      env.console.before_poll = nullptr;
      return end.code;
    }
    return -1;
  }
  /// The first frame on which `text` was shown, -1 when none.
  int FrameWith(const std::string& text) const {
    for (size_t i = 0; i < env.console.frames.size(); ++i)
      if (Find(env.console.frames[i], text).first) return static_cast<int>(i);
    return -1;
  }
  bool Showed(const std::string& text) const { return FrameWith(text) >= 0; }
  /// Node n in C:\PCB\NODEn: its record, a one-event schedule, and a PCBoard.dat of 198 lines
  /// unless `board` is false.
  void AddNode(int n, bool board = true) {
    const std::string dir = "PCB/NODE" + std::to_string(n);
    env.base.dir.MakeDir(dir);
    NodeRecord r;
    r.node_number = static_cast<int16_t>(n);
    r.node_path = "C:\\PCB\\NODE" + std::to_string(n);
    WriteNode(env.ctx, n, r);
    env.base.dir.Write(dir + "/CRONELLA.DAT",
                       FormatSchedule({{"04:30", "XXXXXXX", "05", "N", "N", "00", "C:\\X.BAT"}}));
    std::string lines;
    for (int i = 1; i <= 198; ++i) lines += "LINE " + std::to_string(i) + "\r\n";
    if (board)
      env.base.dir.Write(dir + "/PCBOARD.DAT", lines);
    else
      std::remove(env.base.dir.Host(dir + "/PCBOARD.DAT").c_str());
  }

  Env env;
};

TEST_F(ConsoleTest, MainScreenMenuTitlesAndStatusLine) {
  Video shown;
  const int code = Run([&](int poll) {
    if (poll == 1) {
      shown = env.video();
      env.script().ScriptKey(kKeyEscape);
    }
  });
  EXPECT_EQ(code, 0);
  // The bar on row 1 in the item colours, the titles with their access letters.
  EXPECT_EQ(TextAt(shown, 1, 1, 32), "  Applications  Utilities  Help ");
  EXPECT_EQ(shown.At(1, 4).attr, Attr(11, 1));
  EXPECT_EQ(shown.At(1, 3).attr, Attr(14, 1)) << "access letter A";
  EXPECT_EQ(shown.At(1, 17).attr, Attr(14, 1)) << "access letter U";
  EXPECT_EQ(shown.At(1, 40).attr, Attr(11, 1));
  EXPECT_EQ(TextAt(shown, 1, 45, 14), "March 15, 1994");
  EXPECT_EQ(TextAt(shown, 1, 70, 7), " 3:10am");
  // The title screen beneath.
  EXPECT_EQ(shown.At(2, 1).ch, 176);
  EXPECT_NE(Find(shown.cells(), "The ultimate event manager for PCBoard.").first, 0);
  // Row 25: hints at 10, 30 and 60 with their keys in 12 on 1, DS at 2 in 14 on 1.
  EXPECT_EQ(TextAt(shown, 25, 1, 80),
            " DS      [F1] Help           [H] HotKeys Help              [ESC] Exit" +
                std::string(11, ' '));
  for (int col : {11, 12, 31, 61, 62, 63}) EXPECT_EQ(shown.At(25, col).attr, Attr(12, 1)) << col;
  for (int col : {10, 13, 30, 32, 60, 64}) EXPECT_EQ(shown.At(25, col).attr, Attr(7, 1)) << col;
  EXPECT_EQ(shown.At(25, 2).attr, Attr(14, 1));
  EXPECT_TRUE(MousePointerShown(env.ctx));
  // Escape is Exit: the goodbye screen.
  EXPECT_EQ(TextAt(env.video(), 1, 10, 27), "Good BYE from Cronella v3.1");
}

TEST_F(ConsoleTest, IndicatorsFollowThePlatform) {
  const struct {
    bool sharing, netware, four_dos, desqview;
    const char* row;
  } kCases[] = {
      {false, false, false, false, "         [F1]"},
      {true, true, false, false, " DS NV   [F1]"},
      {false, false, true, true, "         [F1]"},
  };
  for (const auto& c : kCases) {
    env.ctx.dos.sharing = c.sharing;
    env.ctx.dos.netware = c.netware;
    env.ctx.dos.four_dos = c.four_dos;
    env.ctx.dos.desqview = c.desqview;
    ConsoleStatusLine(env.ctx);
    EXPECT_EQ(TextAt(env.video(), 25, 1, 13), c.row);
    EXPECT_EQ(TextAt(env.video(), 25, 75, 6), std::string(c.four_dos ? "4D" : "  ") + " " +
                                                  (c.desqview ? "DV" : "  ") + " ");
  }
}

// Every pull-down as tabled: texts, the access letter in 14, the item marked with state 2.
TEST_F(ConsoleTest, PulldownsAsTabled) {
  const struct {
    int alt;  // Alt+letter as DOS gives it
    std::vector<std::string> items;
    int access_row, access_col;  // one access letter to check
  } kMenus[] = {
      {kExtended + 30,
       {"Configure Cronella (Setup)  1", "Configure Node Events       2",
        "Configure Monthly Event     3", "Reset All Nodes             4",
        "Reset A Node                5", "Display Node Status         6",
        "Verify Cronella.dat Files   7", "Exit Cronella             ESC"},
       4, 3 + 16},  // the E of "Events"
      {kExtended + 22,
       {"File Maintenance  F", "Toggle Sound      T", "Debug Memory      D",
        "Shell to DOS      S", "Text Editor       E", "Text Viewer       V",
        "Log MAX KBytes    M", "Screen Burn Min   B"},
       10, 17 + 8},  // the B of "Burn"
      {kExtended + 35, {"Menu         F1", "HotKeys       H", "Command Line  C", "Cronella Doc  O"},
       6, 28 + 11},  // the D of "Doc"
  };
  for (const auto& m : kMenus) {
    Video open;
    env.console.frames.clear();
    Run([&](int poll) {
      if (poll == 1) env.script().ScriptKey(m.alt);
      if (poll == 2) {
        open = env.video();
        env.script().ScriptKey(kKeyEscape);  // closes the pull-down
        env.script().ScriptKey(kKeyEscape);  // Exit
      }
    });
    int row = 0;
    for (const std::string& item : m.items) {
      const auto at = Find(open.cells(), item);
      EXPECT_NE(at.first, 0) << item;
      EXPECT_GT(at.first, row) << item << " in order";
      row = at.first;
      if (item != m.items[0]) {  // the first item has the selection bar, 11 on 4
        EXPECT_EQ(open.At(at.first, at.second + 2).attr, Attr(11, 1)) << item;
      }
    }
    EXPECT_EQ(open.At(m.access_row, m.access_col).attr & 0x0f, 14) << m.items[0];
    if (m.items.size() == 4) {
      EXPECT_EQ(open.At(3, 28).ch, 251) << "Menu F1 has state 2: marked";
    }
  }
}

// Each short-cut reaches its command; the commands' screens show what they are.
TEST_F(ConsoleTest, ShortCutsDispatchToTheirCommands) {
  const struct {
    int key;
    const char* shows;
  } kCases[] = {
      {'t', "Sound is now Off"},
      {'d', "Memory Display is now Off"},
      {'m', "Maximum KBytes to allow Cronella Log(s)?"},
      {'b', "Minuets without activity to start screen burn protection?"},
      {'e', "Command to load your TEXT editor."},
      {'V', "DOS Command to load your TEXT file viewer."},
  };
  for (const auto& c : kCases) {
    env.console.frames.clear();
    const int code = Run([&](int poll) {
      if (poll == 1) env.script().ScriptKey(c.key);
      if (Showed(c.shows) && !env.script().pending()) env.script().ScriptKey(kKeyEscape);
      if (poll > 400) env.script().ScriptKey(kKeyEscape);
    });
    EXPECT_EQ(code, 0) << c.shows;
    EXPECT_TRUE(Showed(c.shows)) << c.shows;
  }
}

// Reset All Nodes from the menu ends with how it went, on the status line in its colours,
// held until a key (or a few seconds) before the main screen comes back.
TEST_F(ConsoleTest, ResetAllNodesEndsWithItsResult) {
  const struct {
    bool node2_board;
    const char* says;
  } kCases[] = {{true, "All 2 nodes reset"}, {false, "Node 2 failed: see Cronella.002"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    env.console.frames.clear();
    AddNode(1);
    AddNode(2, c.node2_board);
    Video held;
    bool seen = false;
    const int code = Run([&](int poll) {
      if (poll == 1) env.script().ScriptKey('4');
      if (!seen && Find(env.video().cells(), c.says).first == 25) {
        seen = true;
        held = env.video();
        env.script().ScriptKey(kKeySpace);  // a key ends the wait
      } else if (seen && !env.script().pending()) {
        env.script().ScriptKey(kKeyEscape);
      }
      if (poll > 4000) env.script().ScriptKey(kKeyEscape);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Find(held.cells(), c.says).first, 25) << "no result on the status line";
    EXPECT_EQ(held.At(25, 40).attr, Attr(15, 1));
    EXPECT_EQ(held.At(19, 14).ch, 213) << "the progress bar stays while it is shown";
  }
}

TEST_F(ConsoleTest, ClicksOnTheStatusLine) {
  // Column 10 is the "[": nothing; columns 61-63 are "ESC": the goodbye.
  for (int col : {61, 62, 63}) {
    int polls_after = 0;
    bool clicked = false;
    const int code = Run([&](int poll) {
      if (poll == 1) {
        env.script().ScriptMouse(25, 10, kMouseLeft);
        env.script().ScriptMouse(25, 10, 0);
      }
      if (poll == 3) {
        clicked = true;
        env.script().ScriptMouse(25, col, kMouseLeft);
        env.script().ScriptMouse(25, col, 0);
      }
      if (clicked) ++polls_after;
      if (poll > 50) env.script().ScriptKey('q');
    });
    EXPECT_EQ(code, 0) << col;
    EXPECT_EQ(TextAt(env.video(), 1, 10, 27), "Good BYE from Cronella v3.1") << col;
    EXPECT_LE(polls_after, 2) << "the click on ESC ends the console at once";
  }
}

TEST_F(ConsoleTest, MemoryBoxTitleOffersToTurnTheDisplayOff) {
  env.ctx.options.memory_display_flag = '1';
  OptionsRecord r = env.ctx.options;
  env.base.dir.Write("CRON/Cronella.opt", EncodeOptions(r));
  Run([&](int poll) {
    if (poll == 1) {
      env.script().ScriptMouse(20, 56, kMouseLeft);  // beside the title: nothing
      env.script().ScriptMouse(20, 56, 0);
      env.script().ScriptMouse(20, 57, kMouseLeft);
      env.script().ScriptMouse(20, 57, 0);
    }
    if (Showed("Turn Display Off?") && !env.script().pending()) {
      env.script().ScriptKey(kKeyEnter);  // Yes
      env.script().ScriptKey(kKeyEscape);
    }
    if (poll > 200) env.script().ScriptKey(kKeyEscape);
  });
  EXPECT_TRUE(Showed("Memory Display is now On"));
  EXPECT_EQ(DecodeOptions(env.base.dir.Read("CRON/Cronella.opt")).memory_display_flag, '0');
}

// With BurnMinutes 3 the screen blanks after three idle minutes, keys that complete no command
// do not put that off, and a mouse movement brings the screen back cell for cell.
TEST_F(ConsoleTest, ScreenBurnBlanksAndRestoresExactly) {
  Video before;
  double blanked_at = -1, restored_at = -1;
  const double start = env.base.clock.Monotonic();
  Run([&](int poll) {
    const double t = env.base.clock.Monotonic() - start;
    if (poll % 20 == 0 && blanked_at < 0) env.script().ScriptKey('x');  // no command
    const bool blank = env.video().Text().empty();
    if (!blank && blanked_at < 0) before = env.video();
    if (blank && blanked_at < 0) {
      blanked_at = t;
      EXPECT_EQ(env.video().At(12, 40), (Cell{' ', Attr(7, 0)}));
      env.script().ScriptMouse(5, 5, 0);  // the mouse moves
    }
    if (blanked_at >= 0 && !blank && restored_at < 0) {
      restored_at = t;
      // Cell for cell, but for the clock, which has gone on meanwhile.
      for (int r = 1; r <= Video::kRows; ++r)
        for (int c = 1; c <= Video::kCols; ++c)
          if (r != 1 || c < 70 || c > 76) {
            ASSERT_EQ(env.video().At(r, c), before.At(r, c)) << r << "," << c;
          }
      env.script().ScriptKey(kKeyEscape);
    }
    if (t > 600) env.script().ScriptKey(kKeyEscape);
  });
  EXPECT_NEAR(blanked_at, 180, 1.0);
  EXPECT_GE(restored_at, blanked_at);
}

TEST_F(ConsoleTest, ScreenBurnNeverUnderDesqviewNorPastMidnight) {
  const struct {
    const char* time;
    bool desqview;
  } kCases[] = {{"03:10:00", true}, {"23:58:00", false}};
  for (const auto& c : kCases) {
    env.base.clock.Set("03-15-1994", c.time);
    env.ctx.dos.desqview = c.desqview;
    env.ctx.dos.major = c.desqview ? 2 : 5;
    bool blanked = false;
    const double start = env.base.clock.Monotonic();
    Run([&](int) {
      if (env.video().Text().empty()) blanked = true;
      if (env.base.clock.Monotonic() - start > 900) env.script().ScriptKey(kKeyEscape);
    });
    EXPECT_FALSE(blanked) << c.time;
  }
}

// Any failure ends the run, as the program's handler does after its report.
class EndingHandler : public FailureHandler {
 public:
  void Handle(Context&, int number) override { Fail(number); }
  void HandleMinimal(Context&, int number) override { Fail(number); }
  void HandleDateTime(Context&, int number) override { Fail(number); }
  std::vector<int> failures;

 private:
  [[noreturn]] void Fail(int number) {
    failures.push_back(number);
    throw ProgramEnd{0};
  }
};

// Clicks anywhere, movements, drags and keys at random, on a two-node installation: whatever
// opens, the console never crashes and never hangs, and it ends cleanly once input runs out.
TEST_F(ConsoleTest, RandomClicksAndKeysNeverCrashOrHang) {
  EndingHandler handler;
  env.ctx.handler = &handler;
  env.ctx.environment = {"COMSPEC=/bin/true"};  // the shell returns at once
  AddNode(1);
  AddNode(2);
  static const int kKeys[] = {kKeyEnter, kKeyEscape, kKeyTab, kKeyShiftTab, kKeyUp, kKeyDown,
                              kKeyLeft,  kKeyRight,  kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd,
                              kKeySpace, kKeyF1, kKeyF10, 'x', '1', '5', '6', '7', 'f', 't',
                              'd', 'h', 'c', 'o', kExtended + 30, kExtended + 22};
  ::testing::internal::CaptureStderr();
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    int fed = 0, runs = 0;
    // Escape at the main screen is Exit: the console starts again until all input is fed.
    while (fed < 1500) {
      ++runs;
      env.console.frames.clear();
      env.console.set_interactive(true);
      const int code = Run([&](int poll) {
        if (poll > 100000) FAIL() << "seed " << seed << ": the console did not end";
        if (env.script().pending()) return;
        if (fed >= 1500) {
          env.console.set_interactive(false);  // nobody left to answer: the run must end
          return;
        }
        ++fed;
        const int row = 1 + static_cast<int>(random() % 27);
        const int col = 1 + static_cast<int>(random() % 82);
        switch (random() % 4) {
          case 0:
            env.script().ScriptMouse(row, col, kMouseLeft);
            env.script().ScriptMouse(row, col, 0);
            break;
          case 1:
            env.script().ScriptMouse(row, col, random() % 2 ? kMouseLeft : kMouseRight);
            env.script().ScriptMouse(row, col + 1, 0);
            break;
          default:
            env.script().ScriptKey(kKeys[random() % (sizeof kKeys / sizeof kKeys[0])]);
        }
        env.base.clock.Advance(0.3);
      });
      ASSERT_TRUE(code == 0 || code == 1) << "seed " << seed << " ended with " << code;
    }
    EXPECT_GT(runs, 1) << "seed " << seed;
    // Whatever the runs went through, the options file is still whole.
    EXPECT_EQ(env.base.dir.Read("CRON/Cronella.opt").size(), 29u) << "seed " << seed;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(handler.failures.empty()) << handler.failures.size() << " failures, the first "
                                        << (handler.failures.empty() ? 0 : handler.failures[0]);
}

}  // namespace
}  // namespace cronella
