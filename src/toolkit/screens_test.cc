/*
 * Checks the shared screens on a test console: a test builds an Env, calls the function and reads
 * the result from the video cells, from the frames the console kept, or from the recorded tones.
 * Time comes from a test clock, so a wait of five seconds can be measured without spending it.
 * Pattern fills the screen beforehand where leftovers or restoring matter. An Env built without an
 * argument has no terminal, so TimedKeyWait does not wait there; TimedKeyWaitTest uses Env{true}
 * to get the full wait.
 */
#include "toolkit/screens.h"

#include <gtest/gtest.h>

#include "toolkit/menu.h"
#include "toolkit/test_console.h"
#include "toolkit/window.h"

namespace cronella {
namespace {

using toolkit_test::Env;
using toolkit_test::Find;
using toolkit_test::Pattern;
using toolkit_test::TextAt;

Cell At(const Video::Page& page, int row, int col) { return page[(row - 1) * 80 + col - 1]; }

// Rows 1-24 are as they were (row 25 is the status line, which the wait clears).
void ExpectRestoredAboveStatusLine(const Video& v, const Video::Page& before) {
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(v.At(row, col), At(before, row, col)) << row << "," << col;
}

TEST(Center, Cases) {
  struct Case {
    std::string in, trimmed, out;
  };
  // 81 characters inside blanks: trimming comes first, then the text is returned whole, neither
  // padded nor cut to 80.
  const std::string b81(81, 'x');
  const std::vector<Case> cases = {
      {"AB", "AB", std::string(39, ' ') + "AB" + std::string(39, ' ')},
      {"ABC", "ABC", std::string(38, ' ') + "ABC" + std::string(39, ' ')},
      {"  ABC   ", "ABC", std::string(38, ' ') + "ABC" + std::string(39, ' ')},
      {"", "", std::string(80, ' ')},
      {"   ", "", std::string(80, ' ')},
      {std::string(80, 'y'), std::string(80, 'y'), std::string(80, 'y')},
      {" " + b81 + " ", b81, b81},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(Center(text), c.out) << "[" << c.in << "]";
    EXPECT_EQ(text, c.trimmed);
    EXPECT_EQ(Centered(c.in), c.out);
  }
}

TEST(MenuClockText, Cases) {
  // Midnight and noon both show 12, and one-digit hours get a blank so that the text stays seven
  // wide.
  for (auto [time, text] : {std::pair{"09:05:59", " 9:05am"}, {"00:05:00", "12:05am"},
                            {"12:30:00", "12:30pm"}, {"23:59:59", "11:59pm"},
                            {"13:00:00", " 1:00pm"}, {"11:59:00", "11:59am"}}) {
    EXPECT_EQ(MenuClockText(time), text) << time;
  }
}

TEST(MenuClock, RedrawnFromTheIdleHook) {
  Env env;
  MenuClock(env.ctx, true);
  ASSERT_TRUE(env.ctx.idle);
  EXPECT_EQ(TextAt(env.video(), 1, 70, 7), " 3:10am");
  EXPECT_EQ(env.video().At(1, 70).attr, Attr(14, 1));
  EXPECT_EQ(env.video().At(1, 76).attr, Attr(14, 1));
  // Ten hours on from 3:10 am. The test then calls the hook by hand, as no input wait is running
  // to do it.
  env.base.clock.Advance(10 * 3600);
  env.ctx.idle();
  EXPECT_EQ(TextAt(env.video(), 1, 70, 7), " 1:10pm");
  MenuClock(env.ctx, false);
  EXPECT_FALSE(env.ctx.idle);
}

// Mouse motion streaming in while the menu bar waits must not freeze the clock: every poll
// returns at once with an event, and the clock still follows the time.
TEST(MenuClock, KeepsTimeWhileMouseReportsStreamIn) {
  Env env;
  MenuClock(env.ctx, true);
  for (int i = 0; i < 200; ++i) env.script().ScriptMouse(10 + i % 5, 10 + i % 7, 0);
  env.console.before_poll = [&] { env.base.clock.Advance(1); };  // 200 reports over 200 s
  while (env.script().pending()) MenuInkey(env.ctx, 0.5);
  // 200 s are 3 min 20 s, so 3:10 has become 3:13; a clock that had stopped would still show 3:10.
  EXPECT_EQ(TextAt(env.video(), 1, 70, 7), " 3:13am");
}

TEST(StatusLine, CentredInTheCallersColours) {
  Env env;
  env.video().Color(15, 1);
  StatusLine(env.ctx, "Pausing For 30 Seconds");
  EXPECT_EQ(env.video().RowText(25), Centered("Pausing For 30 Seconds"));
  // 22 characters leave 58 blanks, 29 on each side, so the text starts at column 30.
  EXPECT_EQ(TextAt(env.video(), 25, 30, 22), "Pausing For 30 Seconds");
  EXPECT_EQ(env.video().At(25, 1).attr, Attr(15, 1));
  EXPECT_EQ(env.video().At(25, 80).attr, Attr(15, 1));
  env.video().Color(0, 7);
  StatusLine(env.ctx, "x", 3);
  EXPECT_EQ(env.video().At(3, 40), (Cell{'x', Attr(0, 7)}));
  EXPECT_EQ(env.video().At(24, 1), Cell{});  // the screen did not scroll
}

TEST(Click, SoundsOnlyWhenSoundIsOn) {
  struct Case {
    char flag;
    int16_t hz;
    int want;  // 0: silent
  };
  // 37 and 32767 are the limits still played as given; 36, 0 and -5 fall back to 800. A flag of Y
  // is silent because only '1' counts.
  for (const Case& c : {Case{'0', 1000, 0}, Case{'1', 1000, 1000}, Case{'1', 36, 800},
                        Case{'1', 37, 37}, Case{'1', 0, 800}, Case{'1', -5, 800},
                        Case{'1', 32767, 32767}, Case{'Y', 1000, 0}}) {
    Env env;
    env.ctx.options.sound_flag = c.flag;
    env.ctx.options.tone_frequency = c.hz;
    Click(env.ctx);
    const auto& tones = env.script().tones();
    if (c.want == 0) {
      EXPECT_TRUE(tones.empty()) << c.flag << c.hz;
    } else {
      ASSERT_EQ(tones.size(), 1u);
      EXPECT_EQ(tones[0].hz, c.want);
      EXPECT_DOUBLE_EQ(tones[0].ticks, 0.5);
    }
  }
}

TEST(TitleScreen, PositionsAndColours) {
  for (char flag : {'0', '1'}) {
    SCOPED_TRACE(flag);
    Env env;
    // Fills the screen first, so a cell that TitleScreen fails to paint would show.
    Pattern(env.video());
    env.ctx.options.memory_display_flag = flag;
    TitleScreen(env.ctx);
    const Video& v = env.video();
    EXPECT_EQ(v.At(1, 1), (Cell{' ', Attr(1, 0)}));
    EXPECT_EQ(v.At(2, 1), (Cell{176, Attr(1, 0)}));
    EXPECT_EQ(v.At(24, 80), (Cell{176, Attr(1, 0)}));
    EXPECT_EQ(v.At(4, 12), (Cell{176, Attr(1, 0)}));
    EXPECT_EQ(v.At(5, 11), (Cell{176, Attr(1, 0)}));
    EXPECT_EQ(v.At(5, 12), (Cell{219, Attr(7, 4)}));
    EXPECT_EQ(v.At(5, 13), (Cell{223, Attr(7, 4)}));
    EXPECT_EQ(v.At(5, 69), (Cell{219, Attr(7, 4)}));
    EXPECT_EQ(v.At(5, 70).ch, 176);
    EXPECT_EQ(v.At(16, 40), (Cell{220, Attr(7, 4)}));
    EXPECT_EQ(v.At(17, 40).ch, 176);
    for (int row = 6; row <= 15; ++row) {
      EXPECT_EQ(v.At(row, 12).ch, 219) << row;
      EXPECT_EQ(v.At(row, 69).ch, 219) << row;
    }
    EXPECT_EQ(TextAt(v, 11, 13, 56), "  The ultimate event manager for PCBoard.   Version 3.1 ");
    EXPECT_EQ(TextAt(v, 12, 13, 56), std::string(56, ' '));
    EXPECT_EQ(v.At(11, 20).attr, Attr(7, 4));
    // The name in line-drawing letters.
    int drawn = 0;
    // 179 to 218 is the range of line-drawing characters in code page 437. Counting them shows
    // that the conversion from UTF-8 took place without fixing the shape of the letters.
    for (int row = 6; row <= 10; ++row)
      for (int col = 13; col <= 68; ++col)
        if (v.At(row, col).ch >= 179 && v.At(row, col).ch <= 218) ++drawn;
    EXPECT_GT(drawn, 60);
    EXPECT_EQ(v.RowText(25), std::string(80, ' '));
    EXPECT_EQ(v.At(25, 1).attr, Attr(15, 1));
    if (flag == '1') {
      EXPECT_EQ(v.At(20, 50), (Cell{218, Attr(14, 1)}));
      EXPECT_EQ(TextAt(v, 20, 56, 18), " Available Memory ");
      EXPECT_EQ(v.At(20, 79).ch, 191);
      EXPECT_EQ(v.At(23, 79).ch, 217);
      EXPECT_EQ(TextAt(v, 21, 60, 8), "EMS NONE");
      EXPECT_EQ(TextAt(v, 22, 57, 13), "Conventional ");
      EXPECT_EQ(v.At(22, 57).attr, Attr(14, 1));
      EXPECT_NE(v.At(22, 70).ch, ' ') << "a figure follows";
      EXPECT_EQ(v.At(22, 78).ch, ' ') << "the figure stays a blank short of the frame";
      EXPECT_EQ(v.At(22, 79).ch, 179);
    } else {
      // With the flag at 0 the backdrop must show where the box would be.
      EXPECT_EQ(v.At(20, 50).ch, 176);
      EXPECT_EQ(v.At(22, 57).ch, 176);
    }
  }
}

TEST(MemoryBox, EveryFigureFitsItsFieldOfEightColumns) {
  // 10239999999 and 10250000000 lie on both sides of a limit: the first divides to 9999999 M and
  // just fits, the second to 10009765 M, which has eight digits and goes on to 9775 G.
  const struct {
    long long kbytes;
    const char* want;
  } cases[] = {
      {0, "0K"},
      {-5, "0K"},
      {640, "640K"},
      {9999999, "9999999K"},
      {10000000, "9765M"},
      {23891408, "23331M"},
      {99999999999LL, "95367G"},
      {10239999999LL, "9999999M"},
      {10250000000LL, "9775G"},
      {9223372036854775807LL, "9999999T"},  // capped, never wider
  };
  for (const auto& c : cases) {
    const std::string got = MemoryFigure(c.kbytes);
    EXPECT_EQ(got, c.want) << c.kbytes;
    EXPECT_LE(got.size(), 8u) << c.kbytes;
  }
}

TEST(ScreenStartup, RowOneWithNameAndDate) {
  Env env;  // 03-15-1994
  // Switched on beforehand, so that the check below proves ScreenStartup hid it.
  env.video().ShowCursor(true);
  ScreenStartup(env.ctx);
  const Video& v = env.video();
  EXPECT_FALSE(v.cursor_visible());
  EXPECT_EQ(TextAt(v, 1, 12, 13), "Cronella v3.1");
  EXPECT_EQ(v.At(1, 12).attr, Attr(15, 1));
  EXPECT_EQ(v.At(1, 1), (Cell{' ', Attr(15, 1)}));
  EXPECT_EQ(TextAt(v, 1, 45, 15), "March 15, 1994 ");
  EXPECT_EQ(v.At(1, 45).attr, Attr(14, 1));
  EXPECT_EQ(v.At(5, 12).ch, 219);
}

TEST(GoodbyeScreen, EndsTheRun) {
  Env env;
  Pattern(env.video());
  // Clock and window are set up so that the last two checks can show that both are gone.
  MenuClock(env.ctx, true);
  OpenWindow(env.ctx, 1, WindowSpec{});
  try {
    GoodbyeScreen(env.ctx);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  ASSERT_FALSE(env.console.frames.empty());
  const Video::Page& shown = env.console.frames.back();
  // The last frame equals the final cells, so the flush came after all drawing.
  EXPECT_EQ(shown, env.video().cells());
  const Video& v = env.video();
  EXPECT_EQ(v.At(1, 1), (Cell{' ', Attr(15, 1)}));
  EXPECT_EQ(TextAt(v, 1, 10, 35), "Good BYE from Cronella v3.1        ");
  EXPECT_EQ(v.At(1, 10).attr, Attr(15, 1));
  EXPECT_EQ(TextAt(v, 1, 45, 28), "Stay tuned for more in v4.0!");
  EXPECT_EQ(v.At(1, 45).attr, Attr(11, 1));
  // 28 characters from column 45 end at 72, still in 11 on 1; column 80 keeps the colour of the
  // row's fill.
  EXPECT_EQ(v.At(1, 72).attr, Attr(11, 1));
  EXPECT_EQ(v.At(1, 80), (Cell{' ', Attr(15, 1)}));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(v.RowText(row), std::string(80, ' '));
  EXPECT_EQ(v.At(25, 80).attr, Attr(7, 0));
  EXPECT_FALSE(env.ctx.idle);  // the clock is off
  EXPECT_EQ(CurrentWindow(env.ctx), 0);
}

TEST(NoNodeNotice, WindowTextsThenRestore) {
  Env env;
  Pattern(env.video());
  const Video::Page before = env.video().cells();
  NoNodeNotice(env.ctx);
  ExpectRestoredAboveStatusLine(env.video(), before);
  ASSERT_FALSE(env.console.frames.empty());
  // The first frame must already hold the whole notice: without a terminal the wait flushes once,
  // before the window is closed.
  const Video::Page& p = env.console.frames.front();
  // Interior rows 9-16, columns 10-70 (61 wide).
  EXPECT_EQ(At(p, 8, 9).ch, 218);
  EXPECT_EQ(At(p, 17, 71).ch, 217);
  // Nine characters in 61 columns leave 26 before them: 10 + 26 = 36. The 25 characters of the
  // first message line leave 18, giving 28.
  EXPECT_EQ(Find(p, " MESSAGE "), std::make_pair(8, 36));
  EXPECT_EQ(At(p, 8, 36).attr, Attr(4, 7));
  EXPECT_EQ(Find(p, "NEW Instalation Detected!"), std::make_pair(10, 28));
  EXPECT_EQ(Find(p, "A new instalation has been detected.  Please Configure"),
            std::make_pair(11, 13));
  EXPECT_EQ(Find(p, "Cronella BEFORE you select this option.  "), std::make_pair(12, 20));
  EXPECT_EQ(At(p, 11, 13).attr, Attr(0, 7));
  // Window row 7 is screen row 15, and the separator joins the frame on both sides, at columns 9
  // and 71.
  EXPECT_EQ(At(p, 15, 9).ch, 195);
  EXPECT_EQ(At(p, 15, 40).ch, 196);
  EXPECT_EQ(At(p, 15, 71).ch, 180);
  EXPECT_EQ(Find(p, "See Cronella.doc For More Information."), std::make_pair(16, 22));
}

TEST(CommandSyntaxWindow, TextsAtTheirPlaces) {
  Env env;
  Pattern(env.video());
  CommandSyntaxWindow(env.ctx);
  // The window stays for the caller, which ends the program with it on screen.
  EXPECT_EQ(CurrentWindow(env.ctx), 1);
  const Video::Page& p = env.video().cells();
  // Window row r is screen row 3 + r, column c is screen column 9 + c.
  EXPECT_EQ(Find(p, " Cronella v3.1  Syntax Information "), std::make_pair(3, 23));
  EXPECT_EQ(At(p, 3, 23).attr, Attr(4, 7));
  EXPECT_EQ(Find(p, "1)  Cronella /N#"), std::make_pair(5, 12));
  EXPECT_EQ(Find(p, "^ Node Number To Update"), std::make_pair(6, 27));
  EXPECT_EQ(Find(p, "^ Updates ALL Nodes"), std::make_pair(8, 26));
  EXPECT_EQ(Find(p, "3)  Cronella /UNWAITDOWN:Node:MaxSeconds"), std::make_pair(9, 12));
  EXPECT_EQ(Find(p, "UserNet Wait For Node To ReLoad PCBoard"), std::make_pair(12, 26));
  EXPECT_EQ(Find(p, "8)  Cronella /END:Node"), std::make_pair(19, 12));
  EXPECT_EQ(Find(p, "Stamp End Of Event Time To Node Caller Log"), std::make_pair(20, 26));
  EXPECT_EQ(At(p, 20, 26).attr, Attr(0, 7));
  EXPECT_EQ(At(p, 21, 9).ch, 195);
  EXPECT_EQ(At(p, 21, 71).ch, 180);
  EXPECT_EQ(Find(p, "See Cronella.doc For More Information."), std::make_pair(22, 22));
  // The interior ends at row 22, so the lower frame line is on row 23.
  EXPECT_EQ(At(p, 23, 9).ch, 192);
}

class TimedKeyWaitTest : public ::testing::Test {
 protected:
  double Run() {
    const double start = env.base.clock.Monotonic();
    TimedKeyWait(env.ctx);
    return env.base.clock.Monotonic() - start;
  }
  // The argument gives the console a terminal; without one TimedKeyWait returns at once.
  Env env{true};
};

TEST_F(TimedKeyWaitTest, LastsAboutFiveSecondsAndClearsTheStatusLine) {
  bool prompt_seen = false;
  int highest_count = 0;
  env.console.before_poll = [&] {
    prompt_seen |= Find(env.video().cells(), "Press a key to continue").first == 25;
    // Looks at the count in column 1 before a poll. A blank there gives a negative number, which
    // max ignores.
    highest_count = std::max(highest_count, env.video().At(25, 1).ch - '0');
  };
  // Five counts of three waits of six ticks are 90 ticks at 18.2 a second, about 4.95 s.
  EXPECT_NEAR(Run(), 90 / 18.2, 0.01);
  EXPECT_TRUE(prompt_seen);
  EXPECT_EQ(highest_count, 5);
  EXPECT_EQ(env.video().RowText(25), std::string(80, ' '));
}

TEST_F(TimedKeyWaitTest, EndsOnAKey) {
  int polls = 0;
  env.console.before_poll = [&] {
    // The key comes in at the fourth poll, within the first count of about one second, and must
    // have been used up afterwards.
    if (++polls == 4) env.script().ScriptKey('x');
  };
  EXPECT_LT(Run(), 1.0);
  EXPECT_FALSE(env.script().InputPossible());
}

TEST_F(TimedKeyWaitTest, EndsOnAMouseMoveOnly) {
  env.script().ScriptMouse(1, 1, 0);  // where the mouse already is: no move
  // A report that repeats the known position does not shorten the wait.
  EXPECT_NEAR(Run(), 90 / 18.2, 0.01);
  env.script().ScriptMouse(10, 10, 0);
  EXPECT_NEAR(Run(), 6 / 18.2, 0.01);  // noticed after the first wait
}

TEST(TimedKeyWait, WithoutTerminalItOnlyDraws) {
  Env env;
  TimedKeyWait(env.ctx);
  EXPECT_EQ(env.base.clock.slept(), 0);
  ASSERT_FALSE(env.console.frames.empty());
  EXPECT_EQ(Find(env.console.frames.back(), "Press a key to continue").first, 25);
  // The cleared line is in the cells but was not flushed: the last frame still shows the prompt.
  EXPECT_EQ(env.video().RowText(25), std::string(80, ' '));
}

}  // namespace
}  // namespace cronella
