// Who may use the files we make: a BBS is one group of users, so every file made or replaced
// takes its directory's group access whatever the umask; and a refusal that no wait can end
// says why at once, while a conflict that another process may release is retried.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

using testing::TestEnv;

// The process's umask for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

// A group that is not the process's own, which the process may give: any one as root, else a
// supplementary group (or the own group when there is none, and the group checks say less).
gid_t OtherGroup() {
  if (geteuid() == 0) return getegid() + 4242;
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
  const int n = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<size_t>(i)] != getegid()) return groups[static_cast<size_t>(i)];
  return getegid();
}

struct stat StatOf(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(stat(host.c_str(), &st), 0) << host;
  return st;
}

std::string Octal(mode_t m) {
  char b[8];
  std::snprintf(b, sizeof b, "%04o", static_cast<unsigned>(m & 07777));
  return b;
}

// Every way a file comes into being, each on a name of its own (made in upper case).
const struct Maker {
  const char* name;
  std::function<void(FileSystem&, const std::string&)> make;
} kMakers[] = {
    {"APPEND", [](FileSystem& fs, const std::string& p) { fs.Append(p, "x\r\n"); }},
    {"OPENAPP", [](FileSystem& fs, const std::string& p) { fs.OpenAppend(p)->Write("x"); }},
    {"WRITEAT", [](FileSystem& fs, const std::string& p) { fs.WriteAt(p, 0, "rec"); }},
    {"RANDOM", [](FileSystem& fs, const std::string& p) { fs.OpenRandom(p); }},
    {"REPLACE", [](FileSystem& fs, const std::string& p) { fs.Replace(p, "new\r\n"); }},
    {"COPY", [](FileSystem& fs, const std::string& p) { fs.Copy("C:\\SOURCE.TXT", p); }},
};

// Under umask 077 (and 022), a group-writable directory still gives every new file its group,
// with group read and write; a directory that is not group-writable leaves the umask's mode,
// and gives its group all the same.
TEST(GroupAccess, NewFilesTakeTheirDirectorysGroupAccessWhateverTheUmask) {
  TestEnv env;
  env.dir.Write("SOURCE.TXT", "source\r\n");
  const gid_t group = OtherGroup();
  const struct {
    const char* dir;
    mode_t dir_mode;
    mode_t umask;
    mode_t expected;
  } cases[] = {
      {"SHARED", 02775, 077, 0660},  // the group installation
      {"SHARED2", 0770, 022, 0664},  // not setgid: the group is given all the same
      {"PRIVATE", 0755, 077, 0600},  // the directory does not share: the umask rules
      {"PLAIN", 0755, 022, 0644},
  };
  for (const auto& c : cases) {
    env.dir.MakeDir(c.dir);
    const std::string dir = env.dir.Host(c.dir);
    ASSERT_EQ(chown(dir.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    ScopedUmask mask(c.umask);
    for (const Maker& m : kMakers) {
      SCOPED_TRACE(std::string(c.dir) + " " + m.name);
      const std::string name = std::string(m.name) + ".NEW";
      m.make(*env.files, std::string("C:\\") + c.dir + "\\" + name);
      const struct stat st = StatOf(dir + "/" + name);
      EXPECT_EQ(Octal(st.st_mode), Octal(c.expected));
      EXPECT_EQ(st.st_gid, group);
    }
  }
}

// A rewrite (and a backup copied over an older one) keeps the mode bits of the file it replaces
// exactly, and its group, whatever the directory's: a group-writable directory gives a new
// file group write, never an old one. Root's rewrite keeps the owner as well.
TEST(GroupAccess, AReplacedFileKeepsTheAccessOfTheFileItReplaces) {
  TestEnv env;
  env.dir.Write("SOURCE.TXT", "source\r\n");
  const gid_t group = OtherGroup();
  const uid_t owner = geteuid() == 0 ? geteuid() + 4243 : geteuid();
  const struct {
    const char* dir;
    mode_t dir_mode;
    mode_t old_mode;
    mode_t expected;
  } cases[] = {
      {"KEEP", 0755, 0640, 0640},
      {"PRIV", 0700, 0604, 0604},
      {"SHARED", 02775, 0644, 0644},
      {"SHAREDPRIV", 02775, 0600, 0600},
      {"SHAREDGRP", 02775, 0640, 0640},
  };
  ScopedUmask mask(077);
  for (const auto& c : cases) {
    env.dir.MakeDir(c.dir);
    const std::string dir = env.dir.Host(c.dir);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    for (const char* op : {"Replace", "Copy"}) {
      SCOPED_TRACE(std::string(c.dir) + " " + op);
      const std::string name = std::string(op) + ".OLD";
      const std::string host = dir + "/" + name;
      env.dir.Write(std::string(c.dir) + "/" + name, "old contents\r\n");
      ASSERT_EQ(chown(host.c_str(), owner, group), 0);
      ASSERT_EQ(chmod(host.c_str(), c.old_mode), 0);
      const std::string dos = std::string("C:\\") + c.dir + "\\" + name;
      if (std::string(op) == "Replace") env.files->Replace(dos, "new\r\n");
      else env.files->Copy("C:\\SOURCE.TXT", dos);
      const struct stat st = StatOf(host);
      EXPECT_EQ(Octal(st.st_mode), Octal(c.expected));
      EXPECT_EQ(st.st_gid, group);
      EXPECT_EQ(st.st_uid, owner);
      EXPECT_NE(env.dir.Read(std::string(c.dir) + "/" + name), "old contents\r\n");
    }
  }
}

Failure FailureOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const Failure& f) {
    return f;
  }
  return Failure{0};
}

// A file with no write bit is read-only for every writer: refused at once, with the reason
// and the file; a conflict that another process may end (a lock held, a fault injected as a
// sharing conflict) carries no reason, so it is retried.
TEST(Denials, AReadOnlyFileIsALastingDenialAndALockIsNot) {
  TestEnv env;
  testing::TestFileSystem& fs = *env.files;
  env.dir.Write("RO.DAT", "ro");
  env.dir.Write("OTHER.DAT", "other");
  ASSERT_EQ(chmod(env.dir.Host("RO.DAT").c_str(), 0444), 0);
  const std::string owner = getpwuid(getuid())->pw_name;
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"Append", [&] { fs.Append("C:\\ro.dat", "x"); }},
      {"WriteAt", [&] { fs.WriteAt("C:\\ro.dat", 0, "x"); }},
      {"OpenRandom", [&] { fs.OpenRandom("C:\\ro.dat"); }},
      {"Replace", [&] { fs.Replace("C:\\ro.dat", "x"); }},
      {"Copy", [&] { fs.Copy("C:\\OTHER.DAT", "C:\\ro.dat"); }},
      {"Locked", [&] { fs.Locked("C:\\ro.dat", [] {}); }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.first);
    const Failure f = FailureOf(w.second);
    EXPECT_EQ(f.number, kPermissionDenied);
    EXPECT_EQ(f.file, "C:\\ro.dat");
    EXPECT_EQ(f.lasting.rfind("Read-only file (0444 " + owner + ":", 0), 0u) << f.lasting;
  }
  EXPECT_EQ(fs.ReadAll("C:\\RO.DAT"), "ro");

  env.dir.Write("HELD.DAT", "h");
  fs.InjectFault("C:\\HELD.DAT", kPermissionDenied);
  Failure f = FailureOf([&] { fs.ReadAll("C:\\HELD.DAT"); });
  EXPECT_EQ(f.number, kPermissionDenied);
  EXPECT_EQ(f.file, "C:\\HELD.DAT");
  EXPECT_EQ(f.lasting, "");

  // A lock held by another process for longer than the lock wait.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    fs.Locked("C:\\HELD.DAT", [&] {
      if (write(ready[1], "x", 1) != 1) _exit(1);
      sleep(2);
    });
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  fs.set_lock_wait(0.05);
  f = FailureOf([&] { fs.Locked("C:\\HELD.DAT", [] {}); });
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(f.number, kPermissionDenied);
  EXPECT_EQ(f.file, "C:\\HELD.DAT");
  EXPECT_EQ(f.lasting, "");
}

// The mode bits refuse another user for good: the reason names them, for the file or for the
// directory a new file would be made in. Run as a user without rights ("nobody" when root).
TEST(Denials, TheModeBitsAreALastingDenialThatSaysWhoMayWrite) {
  TestEnv env;
  ASSERT_EQ(chmod(env.dir.path().c_str(), 0755), 0);
  env.dir.Write("OTHERS.DAT", "o");  // others may read it, nobody else write it
  ASSERT_EQ(chmod(env.dir.Host("OTHERS.DAT").c_str(), 0024), 0);
  env.dir.MakeDir("CLOSED");
  ASSERT_EQ(chmod(env.dir.Host("CLOSED").c_str(), 0755), 0);
  env.dir.MakeDir("PRIVATE");
  env.dir.Write("PRIVATE/F.DAT", "p");
  ASSERT_EQ(chmod(env.dir.Host("PRIVATE").c_str(), 0700), 0);
  auto owners = [&](const std::string& rel) {
    struct stat st = StatOf(env.dir.Host(rel));
    return std::string(getpwuid(st.st_uid)->pw_name) + ":" + getgrgid(st.st_gid)->gr_name;
  };
  const std::string file_owners = owners("OTHERS.DAT"), dir_owners = owners("CLOSED");
  const std::string private_owners = owners("PRIVATE");
  const struct passwd* nobody = getpwnam("nobody");
  ASSERT_TRUE(nobody || geteuid() != 0) << "no user nobody to be";
  const std::optional<std::string> report =
      testing::ReportAs(nobody ? nobody->pw_uid : 0, nobody ? nobody->pw_gid : 0, [&] {
        std::string text;
        for (const auto& op : std::vector<std::function<void()>>{
                 [&] { env.files->Append("C:\\OTHERS.DAT", "x"); },
                 [&] { env.files->Replace("C:\\CLOSED\\NEW.DAT", "x"); },
                 [&] { env.files->Append("C:\\CLOSED\\NEW.LOG", "x"); },
                 [&] { env.files->ReadAll("C:\\PRIVATE\\F.DAT"); },
                 [&] { env.files->ReadAll("C:\\OTHERS.DAT"); },  // others may read
             }) {
          const Failure f = FailureOf(op);
          text += std::to_string(f.number) + "|" + f.file + "|" + f.lasting + "\n";
        }
        return text;
      });
  ASSERT_TRUE(report) << "could not become another user";
  EXPECT_EQ(*report,
            "70|C:\\OTHERS.DAT|No write permission (0024 " + file_owners + ")\n"
            "70|C:\\CLOSED\\NEW.DAT|No write permission in its directory (0755 " + dir_owners + ")\n"
            "70|C:\\CLOSED\\NEW.LOG|No write permission in its directory (0755 " + dir_owners + ")\n"
            "70|C:\\PRIVATE\\F.DAT|No access to its directory (0700 " + private_owners + ")\n"
            "0||\n");
}

// What the host says, sorted into what waiting may end and what it cannot.
TEST(Denials, OnlyTheModeBitsAndReadOnlyFileSystemsLast) {
  TestEnv env;
  env.dir.Write("F.DAT", "f");
  const std::string host = env.dir.Host("F.DAT");
  EXPECT_EQ(LastingDenial(EROFS, host, Access::kWrite), "Read-only file system");
  for (int err : {EBUSY, ETXTBSY, EAGAIN, ENOENT, ENOSPC})
    EXPECT_EQ(LastingDenial(err, host, Access::kWrite), "") << err;
  EXPECT_EQ(LastingDenial(EPERM, host, Access::kWrite).rfind("Not permitted (", 0), 0u);
}

}  // namespace
}  // namespace cronella
