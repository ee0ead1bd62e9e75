/*
 * Tests the options record as bytes and then as a file on disk. The layout tests encode and decode
 * without any file; the fixture tests store raw bytes, call one function and compare both
 * ctx.options and the bytes left behind, because much of the contract is about what must not be
 * written. The temporary directory tells upper from lower case while the code under test finds
 * either spelling, so the name under which a file is found shows whether it was created anew.
 */
#include "data/options.h"

#include <gtest/gtest.h>

#include "support/text.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

OptionsRecord Sample() {
  OptionsRecord r;
  r.opt_version = kOptVersion;
  r.sound_flag = '1';
  // Shorter than its eight-byte field, so the padding shows as three trailing blanks after a round
  // trip.
  r.editor_command = "QEDIT";
  r.viewer_command = "@INT";
  r.log_max_kbytes = 64;
  r.memory_display_flag = '1';
  r.burn_minutes = 10;
  r.tone_frequency = 0x1234;
  return r;
}

TEST(OptionsLayout, FieldsSitAtTheirOffsets) {
  std::string b = EncodeOptions(Sample());
  // The literal is split after \x00 because a hex escape takes in every hex digit that follows,
  // and the flag "1" would become part of it. The length 29 is given because the text holds zero
  // bytes.
  EXPECT_EQ(b, std::string("v3.1 1QEDIT   @INT    \x40\x00" "1\x0a\x00\x34\x12", 29));
  OptionsRecord back = DecodeOptions(b);
  EXPECT_EQ(EncodeOptions(back), b);
  EXPECT_EQ(back.tone_frequency, 0x1234);
  EXPECT_EQ(back.editor_command, "QEDIT   ");
}

TEST(OptionsLayout, CommandsAreCutToEightCharacters) {
  OptionsRecord r = Sample();
  r.editor_command = "C:\\UTIL\\QEDIT.EXE";
  r.viewer_command = "LISTVIEWER";
  OptionsRecord back = DecodeOptions(EncodeOptions(r));
  EXPECT_EQ(back.editor_command, "C:\\UTIL\\");
  EXPECT_EQ(back.viewer_command, "LISTVIEW");
  EXPECT_EQ(back.log_max_kbytes, 64) << "a long command must not spill into the next field";
}

TEST(OptionsLayout, ShortTextDecodesAsZeroBytes) {
  // Two bytes are given and 27 zero bytes are added, three of them inside the version field.
  OptionsRecord r = DecodeOptions("v3");
  EXPECT_EQ(r.opt_version, std::string("v3\0\0\0", 5));
  EXPECT_EQ(r.sound_flag, '\0');
  EXPECT_EQ(r.log_max_kbytes, 0);
  EXPECT_EQ(r.tone_frequency, 0);
}

class OptionsFileTest : public ::testing::Test {
 protected:
  OptionsFileTest() {
    env.dir.MakeDir("CRON");
    ctx.home = "C:\\CRON\\";
  }
  void Store(const std::string& bytes) { env.dir.Write("CRON/Cronella.opt", bytes); }
  std::string Stored() { return env.dir.Read("CRON/Cronella.opt"); }
  testing::TestEnv env;
  Context& ctx = *env.ctx;
};

TEST_F(OptionsFileTest, ValidOnlyForOneRecordOfThisVersion) {
  const std::string good = EncodeOptions(Sample());
  // Each bad case breaks one condition: one byte short, one byte long, another version digit, the
  // trailing blank replaced, an upper-case V, and a file that exists but is empty.
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {good, true},
      {good.substr(0, 28), false},
      {good + "x", false},
      {"v3.0 " + good.substr(5), false},
      {"v3.1x" + good.substr(5), false},
      {"V3.1 " + good.substr(5), false},
      {"", false},
  };
  for (const Case& c : cases) {
    Store(c.bytes);
    EXPECT_EQ(OptionsValid(ctx), c.valid) << c.bytes.size() << " bytes";
    EXPECT_EQ(Stored(), c.bytes) << "the test changes nothing";
  }
}

// A run that cannot ask: nothing on disk changes, the defaults keep the nodes armed.
TEST_F(OptionsFileTest, WithoutAskingADamagedFileIsLeftAndDefaultsAreUsed) {
  const std::string good = EncodeOptions(Sample());
  const struct {
    const char* what;
    std::string bytes;  // empty: no file
  } cases[] = {
      {"missing", ""},
      {"29 bytes and a trailing Ctrl-Z", good + "\x1a"},
      {"28 bytes", good.substr(0, 28)},
      {"wrong version", "v3.0 " + good.substr(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each case; a file left by an earlier case would spoil the one that needs no
    // file.
    testing::TestEnv fresh;
    fresh.dir.MakeDir("CRON");
    Context& x = *fresh.ctx;
    x.home = "C:\\CRON\\";
    // Filled with values unlike the defaults (log limit 64, sound on, burn 10), so the values
    // checked below must have been set by the call.
    x.options = Sample();
    if (!c.bytes.empty()) fresh.dir.Write("CRON/Cronella.opt", c.bytes);
    EXPECT_NE(LoadOptionsWithoutAsking(x), "");
    EXPECT_EQ(x.options.log_max_kbytes, 999);
    EXPECT_EQ(x.options.sound_flag, '0');
    EXPECT_EQ(x.options.burn_minutes, 3);
    if (c.bytes.empty())
      EXPECT_FALSE(fresh.dir.Exists("CRON/CRONELLA.OPT")) << "a missing file is not created";
    else
      EXPECT_EQ(fresh.dir.Read("CRON/Cronella.opt"), c.bytes);
  }
  // The counterpart: an intact file gives an empty answer and its own values, 64 instead of 999.
  Store(good);
  EXPECT_EQ(LoadOptionsWithoutAsking(ctx), "");
  EXPECT_EQ(ctx.options.log_max_kbytes, 64);
  EXPECT_EQ(ctx.options.editor_command, "QEDIT   ");
}

TEST_F(OptionsFileTest, ValidCreatesAMissingFileEmpty) {
  EXPECT_FALSE(OptionsValid(ctx));
  // The path asked for is Cronella.opt, yet a newly created file gets the upper-case name.
  EXPECT_TRUE(env.dir.Exists("CRON/CRONELLA.OPT"));
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.OPT"), "");
}

TEST_F(OptionsFileTest, LoadAppliesTheDefaultsInMemoryOnly) {
  // Both fields are signed, so -5 counts as below 1 and becomes 999; 1 is the lowest value kept.
  struct Case {
    int16_t log_max, burn;
    int16_t want_log_max, want_burn;
  } cases[] = {{0, 0, 999, 3}, {-5, -1, 999, 3}, {1, 1, 1, 1}, {10, 5, 10, 5}};
  for (const Case& c : cases) {
    OptionsRecord r = Sample();
    r.log_max_kbytes = c.log_max;
    r.burn_minutes = c.burn;
    Store(EncodeOptions(r));
    LoadOptions(ctx);
    EXPECT_EQ(ctx.options.log_max_kbytes, c.want_log_max);
    EXPECT_EQ(ctx.options.burn_minutes, c.want_burn);
    EXPECT_EQ(ctx.options.editor_command, "QEDIT   ");
    EXPECT_EQ(Stored(), EncodeOptions(r)) << "defaults are not written back";
  }
}

TEST_F(OptionsFileTest, UpdateChangesOneFieldAndKeepsTheOthersOnDisk) {
  Store(EncodeOptions(Sample()));
  ctx.options = OptionsRecord();  // a stale copy in memory must not be written over the file
  UpdateOptions(ctx, [](OptionsRecord& r) { r.burn_minutes = 7; });
  OptionsRecord want = Sample();
  want.burn_minutes = 7;
  EXPECT_EQ(Stored(), EncodeOptions(want));
}

TEST_F(OptionsFileTest, ResetForInstallationLeavesOnlyTheVersion) {
  // Forty bytes are longer than a record, so a reset that only wrote over the start would leave
  // eleven of them.
  Store(std::string(40, 'x'));
  ResetOptionsForInstallation(ctx);
  // Deleted and made anew: the new name is the upper-case one.
  ASSERT_FALSE(env.dir.Exists("CRON/Cronella.opt"));
  // Hides the fixture's Stored, which reads the mixed-case name that no longer exists.
  auto Stored = [&] { return env.dir.Read("CRON/CRONELLA.OPT"); };
  EXPECT_EQ(Stored(), std::string("v3.1 ") + std::string(24, '\0'));
  EXPECT_TRUE(OptionsValid(ctx));
  UpdateOptions(ctx, [](OptionsRecord& r) { r.editor_command = "Q"; });
  // Five bytes of version, a sound flag still zero, then Q and seven blanks make 14; only the
  // changed command gets blank padding.
  EXPECT_EQ(Stored().substr(0, 14), std::string("v3.1 \0Q       ", 14));
  EXPECT_EQ(Stored().size(), kOptionsRecordSize);
}

}  // namespace
}  // namespace cronella
