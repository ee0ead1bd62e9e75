/*
 * Tests path expansion on temporary directories mapped as DOS drives. Tables of specs cover the
 * rules one by one, and separate tests cover wildcards, absent drives and a second drive. A final
 * run of generated specs checks that each usable result has the form of a DOS path. Most tests
 * share a fixture whose current directory is \PCB, and several confirm that the current drive is
 * unchanged afterwards.
 */
#include "support/extfspec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/testutil.h"

namespace cronella {
namespace {

// Drive C is the temp dir, the current directory \PCB, C:\PCB\DATA exists, Q: is not mapped.
class ExpandFileSpecTest : public ::testing::Test {
 protected:
  ExpandFileSpecTest() : env("03-15-1994", "03:10:00", "\\PCB") {
    env.dir.MakeDir("PCB/DATA");
    env.dir.Write("PCB/PCBOARD.DAT", "x");
  }
  // Both outputs start with values that no expansion gives, so a call that left one unset would
  // not look like a success.
  std::pair<std::string, int> Expand(const std::string& spec, const std::string& ext) {
    std::string full = "junk";
    int code = 99;
    ExpandFileSpec(*env.drives, spec, ext, full, code);
    return {full, code};
  }
  testing::TestEnv env;
};

// One table row: the inputs, the expected path and the expected code. The path is skipped where
// the code alone matters, as for rejected specs.
struct SpecCase {
  const char* spec;
  const char* ext;
  const char* full;  // nullptr: not looked at
  int code;
};

TEST_F(ExpandFileSpecTest, AcceptanceTable) {
  // The start directory is \PCB, so one ".." reaches the root and a second has nowhere to go. DATA
  // exists and expands to its contents, while EVENT does not and takes the default extension.
  const SpecCase cases[] = {
      {"EVENT", "BAT", "C:\\PCB\\EVENT.BAT", 0},
      {"EVENT", ".BAT", "C:\\PCB\\EVENT.BAT", 0},
      {"event", ".bat", "C:\\PCB\\EVENT.BAT", 0},
      {"DATA", "BAT", "C:\\PCB\\DATA\\*.*", 0},
      {"\\PCB\\DATA\\", "", "C:\\PCB\\DATA\\*.*", 0},
      {"..\\README.TXT", "", "C:\\README.TXT", 0},
      {"..\\..\\README.TXT", "", nullptr, -1},
      {"C:\\NOTHERE\\README.TXT", "", "C:\\NOTHERE\\README.TXT", 2},
      {"LONGFILENAME.TEXT", "", "C:\\PCB\\LONGFILE.TEX", 0},
      {"A.B.C", "", nullptr, -1},
      {"DIR.X.Y\\FILE", "", nullptr, -1},
      {"DATA\\\\FILE", "", nullptr, -1},
      {"\\\\PCB", "", nullptr, -1},
      {"C:X:Y", "", nullptr, -1},
      {"AB:FILE", "", nullptr, -1},
      {"FILE|NAME", "", nullptr, -1},
      {"FILE\"NAME", "", nullptr, -1},
      {"FILE\x01NAME", "", nullptr, -1},
      {"FILE\x7fNAME", "", nullptr, -1},
      {"", "BAT", nullptr, -1},
      {"Q:\\FILE", "", nullptr, 1},
      {"C:", "", "C:\\PCB\\*.*", 0},
      {"c:/pcb/data", "", "C:\\PCB\\DATA\\*.*", 0},
      {"C:\\PCB\\DATA", "", "C:\\PCB\\DATA\\*.*", 0},
  };
  for (const SpecCase& c : cases) {
    auto [full, code] = Expand(c.spec, c.ext);
    EXPECT_EQ(code, c.code) << "spec \"" << c.spec << "\"";
    if (c.full) {
      EXPECT_EQ(full, c.full) << "spec \"" << c.spec << "\"";
    }
    // The Q: row selects another drive for a moment, so this also checks that C is selected again.
    EXPECT_EQ(env.drives->CurrentDrive(), 'C') << "spec \"" << c.spec << "\"";
  }
}

TEST_F(ExpandFileSpecTest, NamesAndDirectories) {
  // In "DATA\.\..\DATA\X" the dot changes nothing and ".." returns to \PCB before DATA is entered
  // again. "..." is neither "." nor "..", so it is read as a file name and fails on its extra
  // dots.
  const SpecCase cases[] = {
      // No dot and an empty default extension: the name ends in a dot.
      {"EVENT", "", "C:\\PCB\\EVENT.", 0},
      {"EVENT.", "BAT", "C:\\PCB\\EVENT.", 0},
      {"PCBOARD.DAT", "BAT", "C:\\PCB\\PCBOARD.DAT", 0},
      {"\\", "", "C:\\*.*", 0},
      {".", "", "C:\\PCB\\*.*", 0},
      {"..", "", "C:\\*.*", 0},
      {"DATA\\.\\..\\DATA\\X", "", "C:\\PCB\\DATA\\X.", 0},
      {"LONGDIRECTORY.EXTRA\\F", "", "C:\\PCB\\LONGDIRE.EXT\\F.", 2},
      {"NOTHERE\\", "", "C:\\PCB\\NOTHERE\\*.*", 2},
      {"\\NOTHERE\\SUB\\", "", "C:\\NOTHERE\\SUB\\*.*", 2},
      {"EVENT", "BATCH", "C:\\PCB\\EVENT.BAT", 0},
      {"...", "", nullptr, -1},
      {"C::", "", nullptr, -1},
      {"A;B", "", nullptr, -1},
      {"A[1]", "", nullptr, -1},
  };
  for (const SpecCase& c : cases) {
    auto [full, code] = Expand(c.spec, c.ext);
    EXPECT_EQ(code, c.code) << "spec \"" << c.spec << "\"";
    if (c.full) {
      EXPECT_EQ(full, c.full) << "spec \"" << c.spec << "\"";
    }
  }
}

// A file search pattern lands on a directory entry first in \PCB (DATA); it must still be
// taken as a pattern.
TEST_F(ExpandFileSpecTest, WildcardFilePartIsNeverADirectory) {
  EXPECT_EQ(Expand("*.*", ""), std::make_pair(std::string("C:\\PCB\\*.*"), 0));
  // The pattern has no dot and the default extension is empty, so it ends in a dot just as a plain
  // name does.
  EXPECT_EQ(Expand("D*", ""), std::make_pair(std::string("C:\\PCB\\D*."), 0));
  EXPECT_EQ(Expand("DAT?", "DAT"), std::make_pair(std::string("C:\\PCB\\DAT?.DAT"), 0));
}

// An absent drive is told as such, even where no directory could be tested.
TEST_F(ExpandFileSpecTest, AbsentDriveStaysCodeOne) {
  // The specs differ in root, current directory, depth and missing file part, so each way through
  // the expansion has to keep code 1.
  for (const char* spec : {"Q:\\FILE", "Q:FILE", "Q:\\DIR\\", "Q:", "Q:\\A\\B\\C.TXT", "1:X"})
    EXPECT_EQ(Expand(spec, "").second, 1) << spec;
  EXPECT_EQ(env.drives->CurrentDrive(), 'C');
}

TEST(ExpandFileSpecDrives, OtherDriveIsTestedAndTheCurrentOneRestored) {
  testing::TempDir dir;
  dir.MakeDir("c/PCB");
  dir.MakeDir("d/WORK");
  // Both drives are host directories inside one temporary directory; the current directory is then
  // given as the host path of PCB on drive C.
  std::string map = "C=" + dir.Host("c") + ";D=" + dir.Host("d");
  Drives drives(map.c_str(), dir.Host("c/PCB"));
  std::string full;
  int code = 99;
  ExpandFileSpec(drives, "D:FILE", "TXT", full, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(full, "D:\\FILE.TXT");  // other drives stand at their root
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  // Lower case reaches the drive letter and the directory test alike, and WORK must be recognised
  // as a directory.
  ExpandFileSpec(drives, "d:work", "", full, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(full, "D:\\WORK\\*.*");
  ExpandFileSpec(drives, "D:\\NONE\\X", "", full, code);
  // The drive exists but the directory does not, so the code is 2 and not 1.
  EXPECT_EQ(code, 2);
  EXPECT_EQ(drives.CurrentDrive(), 'C');
}

// Drive letter, ":\", then components that are names of at most 8 characters, optionally a
// dot and an extension of at most 3, and no forbidden characters.
::testing::AssertionResult WellFormed(const std::string& full) {
  if (full.size() < 3 || full[0] < 'A' || full[0] > 'Z' || full.compare(1, 2, ":\\") != 0)
    return ::testing::AssertionFailure() << "bad drive part: " << full;
  std::string rest = full.substr(3);
  size_t start = 0;
  for (;;) {
    // Each turn takes the text up to the next backslash, and the last turn takes what remains.
    size_t end = rest.find('\\', start);
    std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t dot = part.find('.');
    std::string name = part.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
    // An empty part means a doubled or trailing backslash. Expansions that succeed end in a name
    // or a pattern, so none should occur.
    if (part.empty() || name.size() > 8 || ext.size() > 3 ||
        ext.find('.') != std::string::npos)
      return ::testing::AssertionFailure() << "bad component \"" << part << "\" in " << full;
    for (char c : part) {
      unsigned char u = static_cast<unsigned char>(c);
      // Colon and slash are forbidden here too, since the drive part is already cut off and
      // slashes should have become backslashes. "*" and "?" are allowed because a result may be a
      // search pattern.
      if (u < 32 || u == 127 || std::strchr("\"+,;<=>[]|:/", c) || (c >= 'a' && c <= 'z'))
        return ::testing::AssertionFailure() << "bad character in " << full;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ExpandFileSpecTest, RandomSpecsGiveAKnownCodeAndAWellFormedPath) {
  // The letters of DATA raise the chance of hitting the existing directory. The zero byte is
  // appended as a character because inside the literal it would end the string.
  const std::string alphabet = std::string("aAbCdPQ.\\/:*?\"|+; \x01\x7f\xe1") + "DATA" + '\0';
  // The default extension comes from the program, never from the sysop.
  const char* const kExts[] = {"", "BAT", ".BAT", "txt", ".", "DATA"};
  // The fixed seed makes the engine give the same sequence on each run, so a failing spec can be
  // met again.
  std::mt19937 rng(1994);
  std::uniform_int_distribution<int> len(0, 24), pick(0, static_cast<int>(alphabet.size()) - 1);
  // Indexed by code + 1, so the codes -1 to 2 use places 0 to 3.
  int counts[4] = {};
  for (int i = 0; i < 5000; ++i) {
    std::string spec, ext;
    for (int n = len(rng); n > 0; --n) spec += alphabet[pick(rng)];
    ext = kExts[i % 6];
    // Every third spec gets a valid opening, alternately "C:" and "..\", so that more of them get
    // past the first checks.
    if (i % 3 == 0) spec = (i % 2 ? "..\\" : "C:") + spec;
    auto [full, code] = Expand(spec, ext);
    // This has to stop the test before the code is used as an index below.
    ASSERT_TRUE(code >= -1 && code <= 2) << code;
    ++counts[code + 1];
    // The path is only meaningful for these two codes, so the others are not checked for form.
    if (code == 0 || code == 2) {
      ASSERT_TRUE(WellFormed(full)) << "spec \"" << spec << "\" ext \"" << ext << "\"";
    }
    ASSERT_EQ(env.drives->CurrentDrive(), 'C');
  }
  // The alphabet reaches every code.
  for (int c : counts) EXPECT_GT(c, 0);
}

}  // namespace
}  // namespace cronella
