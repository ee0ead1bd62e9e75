#include "platform/drives.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::TempDir;

std::string MapOf(const TempDir& dir, const std::string& letters_and_dirs) {
  // "C=c;D=c/d" relative to the temp dir.
  std::string out;
  size_t start = 0;
  while (start < letters_and_dirs.size()) {
    size_t end = letters_and_dirs.find(';', start);
    if (end == std::string::npos) end = letters_and_dirs.size();
    std::string item = letters_and_dirs.substr(start, end - start);
    out += (out.empty() ? "" : ";") + item.substr(0, 2) + dir.Host(item.substr(2));
    start = end + 1;
  }
  return out;
}

TEST(DrivesCurrent, TheLongestMappedRootHoldingTheWorkingDirectoryWins) {
  TempDir dir;
  dir.MakeDir("c/pcb/node1");
  dir.MakeDir("c/d/work");
  dir.MakeDir("elsewhere");
  std::string map = MapOf(dir, "C=c;D=c/d");
  struct Case {
    const char* cwd;
    char drive;
    const char* c_dir;
    const char* d_dir;
  };
  const Case cases[] = {
      {"c/pcb/node1", 'C', "\\PCB\\NODE1", "\\"},
      {"c", 'C', "\\", "\\"},
      {"c/d/work", 'D', "\\", "\\WORK"},  // C stays at its root
      {"c/d", 'D', "\\", "\\"},
      {"elsewhere", 'C', "\\", "\\"},
  };
  for (const Case& c : cases) {
    Drives drives(map.c_str(), dir.Host(c.cwd));
    EXPECT_EQ(drives.CurrentDrive(), c.drive) << c.cwd;
    EXPECT_EQ(drives.DriveDirectory('C'), c.c_dir) << c.cwd;
    EXPECT_EQ(drives.DriveDirectory('d'), c.d_dir) << c.cwd;
    EXPECT_EQ(drives.DriveDirectory('Q'), "") << c.cwd;
  }
  // Without C in the map and outside every root: the first mapped drive, at its root.
  std::string no_c = MapOf(dir, "E=c/d;F=c");
  Drives drives(no_c.c_str(), dir.Host("elsewhere"));
  EXPECT_EQ(drives.CurrentDrive(), 'E');
  EXPECT_EQ(drives.DriveDirectory('E'), "\\");
}

TEST(DrivesCurrent, UnsetMapIsTheHostRootAsC) {
  TempDir dir;
  dir.MakeDir("pcb");
  Drives drives(nullptr, dir.Host("pcb"));
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  EXPECT_EQ(drives.Root('C'), "/");
  std::string cwd = drives.DriveDirectory('C');
  ASSERT_GE(cwd.size(), 5u);
  EXPECT_EQ(cwd.substr(cwd.size() - 4), "\\PCB");
  EXPECT_TRUE(drives.DirExists(cwd));
  EXPECT_FALSE(drives.Mapped('D'));
}

TEST(DrivesCurrent, SetDriveSelectsOnlyMappedDrives) {
  TempDir dir;
  dir.MakeDir("c");
  dir.MakeDir("d");
  std::string map = MapOf(dir, "C=c;D=d");
  Drives drives(map.c_str(), dir.Host("c"));
  drives.SetDrive('Q');
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  drives.SetDrive(0);
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  drives.SetDrive('1');
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  drives.SetDrive('d');
  EXPECT_EQ(drives.CurrentDrive(), 'D');
  drives.SetDrive('C');
  EXPECT_EQ(drives.CurrentDrive(), 'C');
}

// Drive C is the temp dir, current directory \PCB, with C:\PCB\DATA, some files, Q unmapped.
class DrivesTree : public ::testing::Test {
 protected:
  DrivesTree() : env("03-15-1994", "03:10:00", "\\PCB") {
    env.dir.MakeDir("PCB/DATA");
    env.dir.MakeDir("PCB/Node1");
    env.dir.Write("PCB/EVENT.BAT", "");
    env.dir.Write("PCB/event2.bat", "");
    env.dir.Write("PCB/README", "");
    env.dir.Write("PCB/A.TXT", "abc");
  }
  Drives& drives() { return *env.drives; }
  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> names;
    for (const DirEntry& e : drives().Search(pattern)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::TestEnv env;
};

TEST_F(DrivesTree, DirExists) {
  const std::pair<const char*, bool> cases[] = {
      {"\\", true},
      {"C:", true},
      {"C:\\", true},
      {"c:", true},
      {"Q:", false},
      {"Q:\\", false},
      {"C:\\PCB\\DATA", true},
      {"c:\\pcb\\data", true},
      {"C:\\PCB\\NODE1", true},
      {"DATA", true},  // relative to the current directory
      {"C:DATA", true},
      {"\\PCB", true},
      {"C:\\PCB\\NOTHERE", false},
      {"C:\\PCB\\EVENT.BAT", false},  // a file, not a directory
      {"C:\\PCB\\EVENT.BAT\\X", false},
      {"C:\\PCB\\DAT?", true},  // the search finds DATA
      {"C:\\PCB\\README*", false},
      {"Q:\\PCB", false},
      {"C:\\..\\..\\PCB", true},  // never above the root
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(drives().DirExists(path), exists) << path;
  // Only 79 characters of the path are used.
  std::string longer = "C:\\PCB\\DATA\\" + std::string(70, 'X');
  env.dir.MakeDir("PCB/DATA/" + std::string(67, 'X'));
  EXPECT_TRUE(drives().DirExists(longer));
}

// The search lists by name, ignoring case, whatever order the host directory keeps.
TEST_F(DrivesTree, SearchListsByName) {
  for (const char* name : {"zeta.bat", "Mid.BAT", "ALPHA.BAT", "beta.bat", "EVENT9.BAT", "a1.bat"})
    env.dir.Write(std::string("PCB/") + name, "");
  std::vector<std::string> names;
  for (const DirEntry& e : drives().Search("*.BAT")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a1.bat", "ALPHA.BAT", "beta.bat", "EVENT.BAT",
                                             "event2.bat", "EVENT9.BAT", "Mid.BAT", "zeta.bat"}));
}

TEST_F(DrivesTree, SearchWithDosWildcards) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Names("*.BAT"), (V{"EVENT.BAT", "event2.bat"}));
  EXPECT_EQ(Names("C:\\PCB\\*.bat"), (V{"EVENT.BAT", "event2.bat"}));
  EXPECT_EQ(Names("EVENT?.BAT"), (V{"EVENT.BAT", "event2.bat"}));  // ? also matches no char
  EXPECT_EQ(Names("EVENT.BAT"), (V{"EVENT.BAT"}));
  EXPECT_EQ(Names("event.bat"), (V{"EVENT.BAT"}));
  EXPECT_EQ(Names("EVENT2.BAT"), (V{"event2.bat"}));
  EXPECT_EQ(Names("*"), (V{"DATA", "Node1", "README"}));  // no extension only
  EXPECT_EQ(Names("*.*"), (V{"A.TXT", "DATA", "EVENT.BAT", "Node1", "README", "event2.bat"}));
  EXPECT_EQ(Names("?.TXT"), (V{"A.TXT"}));
  EXPECT_EQ(Names("??.TXT"), (V{"A.TXT"}));
  EXPECT_EQ(Names("E*.B?T"), (V{"EVENT.BAT", "event2.bat"}));
  EXPECT_EQ(Names("Q:\\*.*"), V{});
  EXPECT_EQ(Names("C:\\NOTHERE\\*.*"), V{});
  EXPECT_EQ(Names("C:\\PCB\\"), V{});
  std::vector<DirEntry> a = drives().Search("A.TXT");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].size, 3);
  EXPECT_FALSE(a[0].directory);
  EXPECT_TRUE(drives().Search("DATA")[0].directory);
}

TEST_F(DrivesTree, ResolveIsCaseInsensitiveAndStaysInsideTheRoot) {
  const std::string root = env.dir.path();
  struct Case {
    const char* dos;
    const char* host;  // below the root
    bool parent_exists;
  };
  const Case cases[] = {
      {"C:\\pcb\\event.bat", "/PCB/EVENT.BAT", true},
      {"EVENT2.BAT", "/PCB/event2.bat", true},
      {"node1\\pcboard.dat", "/PCB/Node1/PCBOARD.DAT", true},  // new names in upper case
      {"C:\\..\\..\\PCB\\README", "/PCB/README", true},
      {"..\\..\\..", "", true},
      {"DATA\\..\\.\\A.TXT", "/PCB/A.TXT", true},
      {"C:\\NOTHERE\\X.TXT", "/NOTHERE/X.TXT", false},
      {"C:\\PCB\\EVENT.BAT\\X", "/PCB/EVENT.BAT/X", false},
      {"c:/pcb/data/", "/PCB/DATA", true},
  };
  for (const Case& c : cases) {
    std::optional<HostLocation> loc = drives().Resolve(c.dos);
    ASSERT_TRUE(loc) << c.dos;
    EXPECT_EQ(loc->host, root + c.host) << c.dos;
    EXPECT_EQ(loc->parent_exists, c.parent_exists) << c.dos;
  }
  EXPECT_FALSE(drives().Resolve("Q:\\FILE"));
}

// A run keeps what it resolved; every change another program makes to a directory on the way
// is seen at the next look, whatever spelling it leaves.
TEST(DrivesCache, ANameCachedByARunFollowsEveryChangeOfItsDirectory) {
  TempDir dir;
  dir.MakeDir("c/Pcb/Node1");
  dir.Write("c/Pcb/Node1/Mixed.dat", "x");
  const std::string map = MapOf(dir, "C=c");
  Drives drives(map.c_str(), dir.Host("c"));
  drives.set_settle_seconds(0);  // cache even what was made a moment ago
  const std::string root = dir.Host("c");
  auto host = [&](const std::string& dos) { return drives.Resolve(dos)->host; };
  // A file-time tick apart, so that every change shows in the directory's times.
  auto change = [](const std::function<void()>& f) {
    struct timespec t {0, 30000000};
    nanosleep(&t, nullptr);
    f();
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* dos;
    const char* host;  // below the root, after the change
  };
  const Case cases[] = {
      {"the first look", [] {}, "C:\\PCB\\NODE1\\MIXED.DAT", "/Pcb/Node1/Mixed.dat"},
      {"renamed to another spelling",
       [&] { std::rename((root + "/Pcb/Node1/Mixed.dat").c_str(), (root + "/Pcb/Node1/mixed.DAT").c_str()); },
       "C:\\PCB\\NODE1\\MIXED.DAT", "/Pcb/Node1/mixed.DAT"},
      {"the exact spelling made beside it",
       [&] { dir.Write("c/Pcb/Node1/MIXED.DAT", "y"); }, "C:\\PCB\\NODE1\\MIXED.DAT",
       "/Pcb/Node1/MIXED.DAT"},
      {"a missing name looked for", [] {}, "C:\\PCB\\NODE1\\NEW.TXT", "/Pcb/Node1/NEW.TXT"},
      {"then made in lower case", [&] { dir.Write("c/Pcb/Node1/new.txt", "z"); },
       "C:\\PCB\\NODE1\\NEW.TXT", "/Pcb/Node1/new.txt"},
      {"a directory on the way replaced by another spelling",
       [&] {
         std::rename((root + "/Pcb").c_str(), (root + "/Old").c_str());
         dir.MakeDir("c/PCB/node1");
         dir.Write("c/PCB/node1/mixed.dat", "w");
       },
       "C:\\PCB\\NODE1\\MIXED.DAT", "/PCB/node1/mixed.dat"},
      {"and an exact spelling on the way made later", [&] { dir.MakeDir("c/PCB/NODE1"); },
       "C:\\PCB\\NODE1\\MIXED.DAT", "/PCB/NODE1/MIXED.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    change(c.change);
    EXPECT_EQ(host(c.dos), root + c.host);
    EXPECT_EQ(host(c.dos), root + c.host);  // and again, from the cache
  }
}

TEST_F(DrivesTree, ExactCaseIsPreferred) {
  env.dir.MakeDir("PCB/Mixed");
  env.dir.MakeDir("PCB/MIXED");
  EXPECT_EQ(drives().Resolve("C:\\PCB\\Mixed\\F")->host, env.dir.path() + "/PCB/Mixed/F");
  EXPECT_EQ(drives().Resolve("C:\\PCB\\MIXED\\F")->host, env.dir.path() + "/PCB/MIXED/F");
  // A search for one name finds the entry that an open of that name would use.
  std::vector<DirEntry> found = drives().Search("C:\\PCB\\Mixed");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Mixed");
  found = drives().Search("C:\\PCB\\mixed");
  ASSERT_EQ(found.size(), 1u);
}

TEST(DrivesWildcard, EightDotThreeMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "ANYTHING.EXT", true}, {"*.*", "NOEXT", true},       {"*", "NOEXT", true},
      {"*", "A.B", false},           {"*.B", "a.b", true},         {"A*.*", "ABC.D", true},
      {"A*.*", "BA.D", false},       {"??", "AB", true},           {"??", "ABC", false},
      {"AB*CD", "ABXX", true},       {"*.TX?", "F.TXT", true},     {"*.TX?", "F.TX", true},
      {"A.BAT", "A.BAK", false},     {"????????.???", "LONGNAME.EXT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Drives::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace cronella

namespace cronella {
namespace {

// A map that is set is taken exactly: a malformed one maps nothing and names its entry.
TEST(DrivesMap, AMalformedMapIsRefusedNamingTheEntry) {
  testing::TempDir dir;
  dir.MakeDir("c");
  dir.MakeDir("d");
  const std::string c = dir.Host("c"), d = dir.Host("d");
  const struct {
    std::string map;
    const char* names;  // in the message; nullptr: accepted
  } cases[] = {
      {"C=", "\"C=\""},                         // a variable that was empty
      {"", "empty"},
      {"C=" + c + "; D=" + d, "\" D="},        // a leading blank
      {"C=" + c + ";D=" + d + ";C=" + d, "drive C: a second time"},
      {"C=" + c + ";c=" + d, "drive C: a second time"},
      {"C=" + c + ";;D=" + d, "\"\""},
      {"CC=" + c, "\"CC="},
      {"1=" + c, "\"1="},
      {"C:" + c, "\"C:"},
      {"C=" + c + "/missing", "no existing directory"},
      {"C=" + c + "/../c", nullptr},
      {"C=" + c + ";D=" + d, nullptr},
      {"C=" + c + ";", nullptr},  // a closing ";"
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.map);
    Drives drives(t.map.c_str(), c);
    if (!t.names) {
      EXPECT_EQ(drives.error(), "");
      EXPECT_TRUE(drives.Mapped('C'));
      continue;
    }
    EXPECT_NE(drives.error().find(t.names), std::string::npos) << drives.error();
    for (char l = 'A'; l <= 'Z'; ++l) EXPECT_FALSE(drives.Mapped(l)) << l;
    EXPECT_FALSE(drives.Resolve("C:\\X").has_value());
  }
  EXPECT_EQ(Drives(nullptr, c).error(), "") << "unset: C is the host root";
  EXPECT_EQ(Drives(nullptr, c).Root('C'), "/");
}

}  // namespace
}  // namespace cronella

namespace cronella {
namespace {

// A directory's listing is kept between lookups only while the directory is unchanged: a name
// in any spelling that appears later is found, one that goes is no longer.
TEST(DrivesLookup, AListingFollowsTheDirectory) {
  testing::TempDir dir;
  dir.MakeDir("c/home");
  const std::string map = "C=" + dir.Host("c");
  Drives drives(map.c_str(), dir.Host("c"));
  for (int i = 0; i < 50; ++i) dir.Write("c/home/Cronella." + std::to_string(100 + i), "");
  auto found = [&](const char* dos) {
    std::optional<HostLocation> loc = drives.Resolve(dos);
    return loc ? loc->host.substr(loc->host.rfind('/') + 1) : std::string("?");
  };
  EXPECT_EQ(found("C:\\HOME\\CRONELLA.MTH"), "CRONELLA.MTH");  // absent: the name it would get
  dir.Write("c/home/CrOnElLa.mTh", "x");
  EXPECT_EQ(found("C:\\HOME\\CRONELLA.MTH"), "CrOnElLa.mTh");
  EXPECT_EQ(found("C:\\HOME\\Cronella.Mth"), "CrOnElLa.mTh");
  ASSERT_EQ(std::remove(dir.Host("c/home/CrOnElLa.mTh").c_str()), 0);
  EXPECT_EQ(found("C:\\HOME\\Cronella.Mth"), "CRONELLA.MTH");
}

}  // namespace
}  // namespace cronella
