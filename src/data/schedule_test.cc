/*
 * Checks the parsing, sorting and writing of schedules. The parse and sort tests work on strings
 * and entries in memory, built with Entry and EntryLines; the ScheduleFileTest cases go through a
 * Context and a test directory in which PCB/NODE1 is C:\PCB\NODE1. FailureOf reduces a thrown
 * Failure to its number, so the file code is checked separately in ctx.
 */
#include "data/schedule.h"

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace cronella {
namespace {

// The flags and the default batch file are already upper case, so FormatSchedule leaves them alone
// and a written file can be compared with EntryLines.
EventEntry Entry(const std::string& time, const std::string& batch = "C:\\PCB\\EVENT.BAT") {
  return {time, "XXXXXXX", "05", "Y", "N", "00", batch};
}

std::string EntryLines(const EventEntry& e) {
  return JoinLines({e.event_time, e.run_days, e.suspend_minutes, e.slide_flag, e.no_upload_flag,
                    e.no_upload_minutes, e.batch_file});
}

// 0 stands for no failure. An exception of another type is not caught and fails the test.
int FailureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Failure& f) {
    return f.number;
  }
  return 0;
}

TEST(ParseSchedule, ReadsCountThenSevenLinesPerEntry) {
  EventEntry a{"03:30", "XX XX  ", "05", "y", "n", "10", "c:\\pcb\\ev1.bat, \"quoted\""};
  EventEntry b = Entry("12:00");
  // These are 16 lines: the count, two entries of seven and one left over, which does not become
  // an entry.
  std::string text = "2\r\n" + EntryLines(a) + EntryLines(b) + "ignored trailing\r\n";
  std::vector<EventEntry> got = ParseSchedule(text).entries;
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].run_days, "XX XX  ");
  EXPECT_EQ(got[0].batch_file, a.batch_file) << "a line is read whole, commas and quotes included";
  // Parsing keeps the case; only FormatSchedule raises it.
  EXPECT_EQ(got[0].slide_flag, "y");
  EXPECT_EQ(got[1].event_time, "12:00");
}

TEST(ParseSchedule, CountLineIsRoundedNumericValue) {
  std::string three = EntryLines(Entry("01:00")) + EntryLines(Entry("02:00")) +
                      EntryLines(Entry("03:00"));
  struct Case {
    std::string count;
    // The half in "2.5" goes down to 2, while "2.6" goes up to 3. No value here exceeds the three
    // entries, so ScheduleEntries accepts every case.
    int value;
  } cases[] = {{"2.6", 3}, {"3", 3}, {" 2 ", 2}, {"1abc", 1}, {"2.5", 2}, {"0", 0},
               {"-4", -4}, {"", 0},  {"abc", 0}, {"0.4", 0}};
  for (const Case& c : cases) {
    const Schedule s = ParseSchedule(c.count + "\r\n" + three);
    EXPECT_EQ(s.count_line, c.value) << '"' << c.count << '"';
    // Every whole entry is an event, whatever the count line says.
    EXPECT_EQ(s.entries.size(), 3u) << '"' << c.count << '"';
    EXPECT_EQ(s.CountAgrees(), c.value == 3) << '"' << c.count << '"';
    EXPECT_EQ(ScheduleEntries(s).size(), 3u) << "a count below the entries loses none of them";
  }
}

// The empty text and the two absurd counts fail in ParseSchedule. The others parse, with fewer
// whole entries than the count names, and fail in ScheduleEntries.
TEST(ParseSchedule, BadInputFailsWithItsNumber) {
  std::string one = EntryLines(Entry("01:00"));
  struct Case {
    std::string text;
    int failure;
  } cases[] = {
      {"", kInputPastEnd},
      {"1\r\n01:00\r\n\x1a", kInputPastEnd},      // a closing Ctrl-Z ends the file
      {"2\r\n" + one, kInputPastEnd},              // count larger than the entries present
      {"1\r\n01:00\r\nXXXXXXX\r\n", kInputPastEnd},  // truncated entry
      {"99999\r\n" + one, kOverflow},              // no allocation of an absurd count
      {"1e30\r\n" + one, kOverflow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FailureOf([&] { ScheduleEntries(ParseSchedule(c.text)); }), c.failure) << c.text;
}

// The last line has no line end and still completes the entry. Its 5000 characters show that
// parsing does not cut a field to its width.
TEST(ParseSchedule, AcceptsBareLineFeedsAndLongLines) {
  std::string batch(5000, '\xe9');
  std::string text = "1\n01:00\nXXXXXXX\n00\nN\nN\n00\n" + batch;
  std::vector<EventEntry> got = ParseSchedule(text).entries;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].batch_file, batch);
}

std::vector<std::string> Times(const std::vector<EventEntry>& entries) {
  std::vector<std::string> t;
  for (const EventEntry& e : entries) t.push_back(e.event_time);
  return t;
}

TEST(SortSchedule, AscendingByNumericHourThenMinute) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"23:59", "00:00", "12:30", "12:05"}, {"00:00", "12:05", "12:30", "23:59"}},
      {{"9:05", "10:00", "08:5"}, {"08:5", "9:05", "10:00"}},  // numbers, not texts
      {{"12:00"}, {"12:00"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<EventEntry> entries;
    // The batch file is derived from the time, so the check after sorting shows whether the fields
    // of an entry stayed together.
    for (const std::string& t : c.in) entries.push_back(Entry(t, "BATCH" + t));
    SortSchedule(entries);
    EXPECT_EQ(Times(entries), c.out);
    for (const EventEntry& e : entries) EXPECT_EQ(e.batch_file, "BATCH" + e.event_time);
  }
}

// The node path has trailing blanks, as a padded record field would, and path must come out
// without them. env is declared before ctx because ctx refers into it.
class ScheduleFileTest : public ::testing::Test {
 protected:
  ScheduleFileTest() { env.dir.MakeDir("PCB/NODE1"); }
  testing::TestEnv env;
  Context& ctx = *env.ctx;
  const std::string path = SchedulePath("C:\\PCB\\NODE1  ");
};

TEST_F(ScheduleFileTest, PathsFollowTheNodeDirectory) {
  EXPECT_EQ(path, "C:\\PCB\\NODE1\\Cronella.dat");
  EXPECT_EQ(ScheduleBackupPath("C:\\PCB\\NODE1 "), "C:\\PCB\\NODE1\\Cronella.da$");
}

TEST_F(ScheduleFileTest, OneEntryWrittenBackKeepsItApartFromUpperCasing) {
  const std::string original =
      "1\r\n03:30\r\nX X X x\r\n5\r\ny\r\nn\r\n7\r\nc:\\pcb\\event.bat\r\n";
  // The name on disk differs in case from path, so reading and writing must both find the file
  // regardless of case.
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", original);
  std::vector<EventEntry> entries = ReadSchedule(ctx, path).entries;
  SortSchedule(entries);
  WriteSchedule(ctx, path, entries);
  EXPECT_EQ(env.dir.Read("PCB/NODE1/CRONELLA.DAT"),
            "1\r\n03:30\r\nX X X x\r\n5\r\nY\r\nN\r\n7\r\nC:\\PCB\\EVENT.BAT\r\n");
}

TEST_F(ScheduleFileTest, WriteReplacesTheWholeFile) {
  // The old content is longer than the new text, so any tail left behind would show in the
  // comparison.
  env.dir.Write("PCB/NODE1/Cronella.dat", std::string(4000, 'z'));
  std::vector<EventEntry> entries{Entry("23:59"), Entry("00:00")};
  WriteSchedule(ctx, path, entries);
  // The name on disk keeps its spelling.
  EXPECT_EQ(env.dir.Read("PCB/NODE1/Cronella.dat"),
            "2\r\n" + EntryLines(entries[0]) + EntryLines(entries[1]));
  // The times come back in the order given: WriteSchedule does not sort, its caller does.
  EXPECT_EQ(Times(ReadSchedule(ctx, path).entries), (std::vector<std::string>{"23:59", "00:00"}));
}

TEST_F(ScheduleFileTest, FailuresCarryTheScheduleFileCode) {
  EXPECT_EQ(FailureOf([&] { ReadSchedule(ctx, path); }), kFileNotFound);
  EXPECT_EQ(ctx.file_code, kFileSchedule);
  env.dir.Write("PCB/NODE1/CRONELLA.DAT", "3\r\n" + EntryLines(Entry("01:00")));
  // Cleared so that the code left by the first failure cannot satisfy the second check.
  // ReadSchedule alone would accept this file; the count of 3 fails in ScheduleEntries.
  ctx.file_code = 0;
  EXPECT_EQ(FailureOf([&] { ReadScheduleEntries(ctx, path); }), kInputPastEnd);
  EXPECT_EQ(ctx.file_code, kFileSchedule);
}

}  // namespace
}  // namespace cronella
