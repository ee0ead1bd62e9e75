// The help files shipped in help/: DOS text that the viewer shows whole.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/mainmenu.h"
#include "console/viewer.h"
#include "support/text.h"
#include "toolkit/state.h"
#include "toolkit/test_console.h"

namespace cronella {
namespace {

const char* const kHelpFiles[] = {"Menu.Hlp",    "HotKeys.Hlp", "Command.Hlp", "QConfig.Hlp",
                                  "Monthly.hlp", "Editor.hlp",  "Cronella.doc"};

// Finds help/ from the path this source was compiled under, which must contain "/src/console/". If
// it doesn't, or a file is missing, ReadHelp returns an empty string and the size check reports
// it.
std::string HelpDir() {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/src/console/")) + "/help/";
}

std::string ReadHelp(const std::string& name) {
  std::ifstream f(HelpDir() + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(HelpFiles, DosTextOfAtMost80ColumnsWithNoControlCharacters) {
  for (const char* name : kHelpFiles) {
    SCOPED_TRACE(name);
    const std::string text = ReadHelp(name);
    // Stops the test on a short text, which also keeps size() - 2 on the next line from wrapping
    // below zero.
    ASSERT_GT(text.size(), 500u) << "missing or nearly empty";
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    int line = 1;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "line " << line << " ends in a bare LF";
        // The CR is not counted: for "AB\r\n" at start 0 the LF is at i = 3, and 3-1-0 gives 2
        // columns.
        EXPECT_LE(i - 1 - start, 80u) << "line " << line;
        start = i + 1;
        ++line;
      } else if (c == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR in line " << line;
      } else {
        EXPECT_TRUE(c >= 32 && c != 127) << "control character " << int{c} << " in line " << line;
      }
    }
  }
}

TEST(HelpFiles, EachOpensInTheViewerUnderItsTitle) {
  toolkit_test::Env env;
  env.base.dir.MakeDir("CRON");
  env.ctx.home = "C:\\CRON\\";
  std::string title_row;
  // Each poll overwrites title_row, so after View returns it holds row 3 as it stood at the last
  // poll.
  env.console.before_poll = [&] { title_row = toolkit_test::TextAt(env.video(), 3, 1, 80); };
  for (const char* name : kHelpFiles) {
    SCOPED_TRACE(name);
    env.base.dir.Write(std::string("CRON/") + name, ReadHelp(name));
    env.console.frames.clear();
    // Queued before the call, because View returns only once it has read a key to close it.
    env.script().ScriptKey(kKeyEscape);
    View(env.ctx, name);
    // "Menu.Hlp" is expected as " Menu Help "; the doc file has a title of its own.
    const std::string want = std::string(name) == "Cronella.doc"
                                 ? " Cronella Doc File "
                                 : " " + std::string(name).substr(0, std::string(name).find('.')) + " Help ";
    EXPECT_NE(title_row.find(want), std::string::npos) << title_row;
    for (const Video::Page& p : env.console.frames)
      EXPECT_EQ(toolkit_test::Find(p, "Error Loading File").first, 0);
  }
}

// Menu.Hlp explains every item of the menu bar under the item's own text.
TEST(HelpFiles, MenuHelpNamesEveryMenuItem) {
  toolkit_test::Env env;
  DefineMenuBar(env.ctx);
  const std::string menu = ReadHelp("Menu.Hlp");
  int items = 0;
  for (int m = 1; m <= 10; ++m)
    for (int i = 0; i <= 20; ++i) {
      const MenuEntry& e = Toolkit(env.ctx).menus[m][i];
      if (!e.defined || e.text == "-") continue;
      ++items;
      // Item 0 is the menu's title, looked up as a heading: "Help" becomes "HELP MENU". Other
      // items must appear exactly as on the bar, key hint and inner spaces included.
      const std::string text = i == 0 ? Upper(e.text) + " MENU" : e.text;
      EXPECT_NE(menu.find(text), std::string::npos) << text;
    }
  // Guards against passing on an empty bar; kMenuBar has 23 entries that aren't separators.
  EXPECT_GE(items, 20);
}

}  // namespace
}  // namespace cronella
