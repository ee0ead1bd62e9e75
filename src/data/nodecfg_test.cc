/*
 * Checks the 170-byte node record in two stages: as bytes through Encode and Decode, then as
 * numbered records in the configuration file through NodeCount, ReadNode, WriteNode and the
 * narrower updates. The file tests share a fixture that puts the home directory inside a temporary
 * tree, so a result can be checked both through the functions and in the raw bytes on disk.
 * SampleRecord supplies a filled record, and a test alters just the fields it needs to tell apart.
 */
#include "data/nodecfg.h"

#include <gtest/gtest.h>

#include "support/text.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

class NodeConfigTest : public ::testing::Test {
 protected:
  // ctx.home is a DOS path while env.dir takes names relative to the temporary tree; both must
  // lead to CRON, or the disk checks look in the wrong place.
  NodeConfigTest() { ctx.home = "C:\\CRON\\"; env.dir.MakeDir("CRON"); }
  testing::TestEnv env;
  Context& ctx = *env.ctx;
};

NodeRecord SampleRecord() {
  NodeRecord r;
  r.node_count = 2;
  r.node_number = 1;
  r.node_path = "C:\\PCB\\NODE1";
  r.event_time = "03:30";
  r.slide_flag = "Y";
  r.suspend_minutes = "05";
  r.no_upload_flag = "N";
  r.no_upload_minutes = "10";
  r.batch_file = "C:\\PCB\\EVENT1.BAT";
  r.run_days = "XX XX X";
  r.event_scheduled = "YES";
  r.board_tag = "PCB";
  return r;
}

TEST(NodeRecordLayout, FieldsSitAtTheirOffsets) {
  NodeRecord r = SampleRecord();
  // 0x0102 must come out as 02 01 and -2 as FE FF, which shows low byte first and the sign kept;
  // two equal bytes would hide a swap.
  r.node_count = 0x0102;
  r.node_number = -2;
  std::string b = r.Encode();
  ASSERT_EQ(b.size(), kNodeRecordSize);
  EXPECT_EQ(b.substr(0, 4), std::string("\x02\x01\xfe\xff", 4));
  EXPECT_EQ(b.substr(4, 50), Fixed("C:\\PCB\\NODE1", 50));
  EXPECT_EQ(b.substr(54, 5), "03:30");
  EXPECT_EQ(b.substr(59, 1), "Y");
  EXPECT_EQ(b.substr(60, 2), "05");
  EXPECT_EQ(b.substr(62, 1), "N");
  EXPECT_EQ(b.substr(63, 2), "10");
  EXPECT_EQ(b.substr(65, 50), Fixed("C:\\PCB\\EVENT1.BAT", 50));
  EXPECT_EQ(b.substr(115, 7), "XX XX X");
  EXPECT_EQ(b.substr(122, 3), "YES");
  // The 42 reserved bytes run from 125 to 166, so the tag at 167 ends the record at 167 + 3 = 170.
  EXPECT_EQ(b.substr(125, 42), std::string(42, '\0'));
  EXPECT_EQ(b.substr(167, 3), "PCB");
  NodeRecord back = NodeRecord::Decode(b);
  EXPECT_EQ(back.node_count, 0x0102);
  EXPECT_EQ(back.node_number, -2);
  EXPECT_EQ(back.Path(), "C:\\PCB\\NODE1");
  EXPECT_EQ(back.Encode(), b);
}

TEST(NodeRecordLayout, PathFieldIsCutAtFiftyCharacters) {
  const std::string fifty = "C:\\" + std::string(47, 'A');
  struct Case {
    std::string path;
    std::string stored;
  } cases[] = {
      {fifty, fifty},
      {fifty + "XYZ", fifty},
      {"C:\\PCB", Fixed("C:\\PCB", 50)},
  };
  for (const Case& c : cases) {
    NodeRecord r;
    r.node_path = c.path;
    std::string b = r.Encode();
    EXPECT_EQ(b.substr(4, 50), c.stored) << c.path;
    // event_time is unset and encodes as zero bytes, so a path running past byte 53 would show
    // here as XYZ.
    EXPECT_EQ(b.substr(54, 5), std::string(5, '\0')) << "next field untouched";
    EXPECT_EQ(NodeRecord::Decode(b).Path(), RTrim(c.stored));
  }
}

TEST(NodeRecordLayout, NeverResetRecordHasZeroBytesInEventScheduled) {
  // 122 bytes fill offsets 0 to 121, and event_scheduled starts at 122.
  NodeRecord r = NodeRecord::Decode(std::string(122, 'x'));  // short text: zero bytes after
  EXPECT_EQ(r.event_scheduled, std::string(3, '\0'));
  EXPECT_NE(RTrim(r.event_scheduled), "YES");
  EXPECT_NE(RTrim(r.event_scheduled), "NO");
}

TEST_F(NodeConfigTest, NodeCountIsLengthOverRecordSize) {
  EXPECT_EQ(NodeCount(ctx), 0);
  EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.CFG")) << "counting must not create the file";
  // The division drops the remainder: 169 / 170 gives 0, and 341 / 170 gives 2 with one stray byte
  // ignored.
  struct Case {
    size_t bytes;
    int nodes;
  } cases[] = {{0, 0}, {169, 0}, {170, 1}, {341, 2}, {1700, 10}};
  for (const Case& c : cases) {
    env.dir.Write("CRON/Cronella.cfg", std::string(c.bytes, 'x'));
    EXPECT_EQ(NodeCount(ctx), c.nodes) << c.bytes << " bytes";
  }
}

TEST_F(NodeConfigTest, RecordsAreWrittenInPlaceAndReadBack) {
  NodeRecord one = SampleRecord();
  one.reserved = std::string(42, '\x7f');  // someone else's bytes, carried through
  NodeRecord two = SampleRecord();
  two.node_number = 2;
  two.node_path = "D:\\NODE2";
  WriteNode(ctx, 1, one);
  WriteNode(ctx, 2, two);
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.CFG").size(), 2 * kNodeRecordSize);
  EXPECT_EQ(NodeCount(ctx), 2);

  NodeRecord got = ReadNode(ctx, 2);
  EXPECT_EQ(got.node_number, 2);
  // ReadNode also puts the record's path, without its padding, into ctx.node_path, so the latest
  // read decides that value.
  EXPECT_EQ(ctx.node_path, "D:\\NODE2");
  got = ReadNode(ctx, 1);
  EXPECT_EQ(ctx.node_path, "C:\\PCB\\NODE1");
  EXPECT_EQ(got.reserved, one.reserved);
  EXPECT_EQ(got.Encode(), one.Encode());

  // Rewriting record 1 leaves record 2 and the length alone.
  got.event_time = "00:00";
  WriteNode(ctx, 1, got);
  EXPECT_EQ(env.dir.Read("CRON/CRONELLA.CFG").size(), 2 * kNodeRecordSize);
  EXPECT_EQ(ReadNode(ctx, 2).Encode(), two.Encode());
  EXPECT_EQ(ReadNode(ctx, 1).event_time, "00:00");
}

TEST_F(NodeConfigTest, RecordBeyondTheEndReadsAsZeroBytes) {
  WriteNode(ctx, 1, SampleRecord());
  // The file now holds 173 bytes, one record and the start of a second: 'a' and 'b' make the count
  // 0x6261, 'c' is the low byte of the number, and the rest reads as zero.
  env.dir.Write("CRON/CRONELLA.CFG", env.dir.Read("CRON/CRONELLA.CFG") + "abc");
  NodeRecord partial = ReadNode(ctx, 2);
  EXPECT_EQ(partial.node_count, ('b' << 8) | 'a');
  EXPECT_EQ(partial.node_number, 'c');
  EXPECT_EQ(partial.node_path, std::string(50, '\0'));
  // Record 5 would start at 4 * 170 = 680, past the end, and is still no failure.
  NodeRecord beyond = ReadNode(ctx, 5);
  EXPECT_EQ(beyond.Encode(), NodeRecord().Encode());
  EXPECT_EQ(ctx.node_path, "");
}

TEST_F(NodeConfigTest, BadRecordNumberFails) {
  WriteNode(ctx, 1, SampleRecord());
  // Records are numbered from 1, so 0 and -1 have no place in the file.
  for (int n : {0, -1}) {
    try {
      ReadNode(ctx, n);
      FAIL() << n;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, kBadRecordNumber);
    }
  }
}

TEST_F(NodeConfigTest, UpdateNodeCountChangesOnlyTheCountOfRecordOne) {
  NodeRecord r = SampleRecord();
  // The stored counts are 0, so the 3 found later has to come from the file length, 510 / 170.
  r.node_count = 0;
  for (int n = 1; n <= 3; ++n) WriteNode(ctx, n, r);
  std::string before = env.dir.Read("CRON/CRONELLA.CFG");
  // No record holds this path, so an update that let a record read overwrite ctx.node_path would
  // be noticed.
  ctx.node_path = "C:\\ELSEWHERE";
  UpdateNodeCount(ctx);
  std::string after = env.dir.Read("CRON/CRONELLA.CFG");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(GetLE16(after, 0), 3);
  EXPECT_EQ(after.substr(2), before.substr(2));
  EXPECT_EQ(ctx.node_path, "C:\\ELSEWHERE");
}

TEST_F(NodeConfigTest, AResetsWriteChangesOnlyTheNextEventBlock) {
  // A reset read record 1 before a node setup elsewhere gave it a new path and a new count;
  // its write of the armed event leaves those as the node setup wrote them.
  NodeRecord r = SampleRecord();
  for (int n = 1; n <= 2; ++n) WriteNode(ctx, n, r);
  NodeRecord stale = ReadNode(ctx, 1);
  NodeRecord theirs = stale;
  theirs.node_path = "C:\\PCB\\MOVED";
  theirs.node_count = 7;
  WriteNode(ctx, 1, theirs);
  stale.event_time = "04:30";
  stale.batch_file = "C:\\PCB\\ARMED.BAT";
  stale.event_scheduled = "YES";
  WriteNodeEvent(ctx, 1, stale);
  const std::string after = env.dir.Read("CRON/CRONELLA.CFG");
  // Path and count come from the newer record and the event fields from the stale one; writing the
  // whole stale record would bring back the old path and the count 2.
  NodeRecord want = theirs;
  want.event_time = stale.event_time;
  want.batch_file = stale.batch_file;
  want.event_scheduled = stale.event_scheduled;
  EXPECT_EQ(after.substr(0, kNodeRecordSize), want.Encode());
  EXPECT_EQ(after.substr(kNodeRecordSize), r.Encode()) << "record 2 untouched";
}

TEST_F(NodeConfigTest, UpdateNodeCountOnAMissingFileCreatesNothing) {
  UpdateNodeCount(ctx);
  EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.CFG"));
}

}  // namespace
}  // namespace cronella
