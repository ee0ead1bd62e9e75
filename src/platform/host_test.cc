#include "platform/host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace cronella {
namespace {

TEST(CommandTail, ArgumentsJoinedBySingleBlanks) {
  char prog[] = "prog", a[] = "/n3:10", b[] = "", c[] = " x ";
  char* none[] = {prog, nullptr};
  EXPECT_EQ(CommandTail(1, none), "");
  char* one[] = {prog, a, nullptr};
  EXPECT_EQ(CommandTail(2, one), "/n3:10");
  char* three[] = {prog, a, b, c, nullptr};
  EXPECT_EQ(CommandTail(4, three), "/n3:10   x ");
}

// Only the two host options, each alone, are taken; every other tail (upper-cased as DOS would
// hand it, with more words, longer) goes on to the DOS keywords.
TEST(HostOption, OnlyAnExactLoneOptionIsTaken) {
  const ProgramInfo info{"prog", "9.9", "Usage: prog\n"};
  struct Case {
    std::vector<const char*> args;
    bool taken;
    const char* printed;
  };
  const Case cases[] = {
      {{"--version"}, true, "prog 9.9\n"},
      {{"--help"}, true, "Usage: prog\n"},
      {{}, false, ""},
      {{"--VERSION"}, false, ""},
      {{"--HELP"}, false, ""},
      {{"--version", "x"}, false, ""},
      {{"--help", "--version"}, false, ""},
      {{"--helpx"}, false, ""},
      {{"-h"}, false, ""},
      {{"/R"}, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    ASSERT_NE(out, nullptr);
    bool taken = HostOption(static_cast<int>(argv.size()) - 1, argv.data(), info, out);
    std::fclose(out);
    std::string printed(buf, len);
    std::free(buf);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(printed, c.printed);
  }
}

// A command that takes options gets every word after its name; one that stands alone is not
// taken with more words; a name is matched whole and in its case.
TEST(RunHostCommand, TakesTheNamedCommandWithItsOptions) {
  static std::vector<std::string> got;
  static constexpr HostCommand kCommands[] = {
      {"--alone", false, [](const ProgramInfo&, const std::vector<std::string>&, std::FILE*) {
         got = {"alone"};
         return 4;
       }},
      {"--with", true, [](const ProgramInfo&, const std::vector<std::string>& o, std::FILE*) {
         got = o;
         return 3;
       }},
  };
  const ProgramInfo info{"prog", "9.9", "Usage: prog\n"};
  struct Case {
    std::vector<const char*> args;
    std::optional<int> code;
    std::vector<std::string> got;
  };
  const Case cases[] = {
      {{"--alone"}, 4, {"alone"}},
      {{"--alone", "x"}, std::nullopt, {}},
      {{"--with"}, 3, {}},
      {{"--with", "--json", "x y"}, 3, {"--json", "x y"}},
      {{"--WITH"}, std::nullopt, {}},
      {{"--withx"}, std::nullopt, {}},
      {{"/R", "--with"}, std::nullopt, {}},
      {{}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    got.clear();
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(RunHostCommand(static_cast<int>(argv.size()) - 1, argv.data(), info, kCommands),
              c.code);
    EXPECT_EQ(got, c.got);
  }
}

}  // namespace
}  // namespace cronella
