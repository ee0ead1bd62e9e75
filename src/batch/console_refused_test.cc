// Console saves under the program's own failure handler: a save it gives up on (a lock that is
// never let go, a drive without locks) goes back to the editor with what the sysop typed, and
// the console goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "batch/handler.h"
#include "console/editors.h"
#include "console/test_editors.h"
#include "platform/procedures.h"

namespace cronella {
namespace {

using editors_test::EditorsTest;
using editors_test::kClickSave;

const std::string kSave = std::string(kClickSave) + ",ENTER,";
const std::string kEdit = "TAB,ENTER,";
const std::string kQuitDialog = "ESC,ENTER";  // Escape, "Quit the Editor?" Yes

class RefusedSaveTest : public EditorsTest {
 protected:
  RefusedSaveTest() {
    handler.memory = [] { return MemoryFigures{}; };
    ctx.handler = &handler;
    AddNode(1, {engine_test::Ev("01:00")});
  }
  // Runs `editor` on `keys`; once a screen with `when` was shown, `then` runs and `after` is
  // typed. True when the run went on (no end of the program).
  bool Edit(void (*editor)(Context&), const std::string& keys, const std::string& when,
            const std::string& after, const std::function<void()>& then = [] {}) {
    console.ScriptText(keys);
    bool reached = when.empty();
    if (when.empty()) console.ScriptText(after);  // nothing in between takes a key
    else
      console.WhenShown(when, [&] {
        then();
        console.ScriptText(after);
      }, reached);
    const int end = Run([&] { editor(ctx); });
    console.before_poll = nullptr;
    EXPECT_TRUE(reached) << when;
    EXPECT_TRUE(console.Showed("could not be written")) << "the notice of the refused save";
    EXPECT_EQ(console.pending(), 0u);
    return end == -1;
  }
  // The dialog `title` shown again with `typed` after the notice.
  bool BackAsTyped(const std::string& title, const std::string& typed) const {
    size_t i = 0;
    while (i < console.screens.size() && console.screens[i].find("could not be written") == std::string::npos) ++i;
    for (++i; i < console.screens.size(); ++i)
      if (console.screens[i].find(title) != std::string::npos &&
          console.screens[i].find(typed) != std::string::npos)
        return true;
    return false;
  }

  ErrorHandler handler;
};

TEST_F(RefusedSaveTest, AHolderThatNeverLetsGoIsRetriedEveryFiveSecondsFortyTimes) {
  // Another program holds the lock of node 1's Cronella.dat (an open file description of its
  // own), and lets go only once this console has given up.
  const std::string path = SchedulePath(DosDir(1));
  env.files->CheckAndWrite(path, [] {});  // the lock file
  const int holder = open(env.dir.Host(Dir(1) + "/CRONELLA.LKD").c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(WriteLockOnce(holder), 0);
  env.files->set_write_lock_wait(0.3);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Edit(ConfigureNodeEvents, "ENTER," + kEdit + "ENTER,'\b\b\b\b\b04:00'," + kSave,
                   "Tried 40 Times.", "ENTER," + kSave + "ESC", [&] { close(holder); }));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // 40 pauses of 5 seconds (the fake clock), and the lock wait once, not once per retry.
  EXPECT_EQ(ctx.retries[kAreaMain], 40);
  EXPECT_DOUBLE_EQ(env.clock.slept(), 40 * 5);
  EXPECT_LT(seconds, 0.3 * 5) << "a lock wait of 0.3 s in each of 40 retries";
  // The window and the log name the lock file and what holds it; each retry is logged once.
  EXPECT_TRUE(console.Showed("Lock held by another writer :"));
  EXPECT_TRUE(console.Showed("C:\\PCB\\NODE1\\Cronella.lkd"));
  const std::string log = Read(Dir(1) + "/CRONELLA.ERR");
  EXPECT_NE(log.find("  Lock held by another writer :\r\n  C:\\PCB\\NODE1\\Cronella.lkd\r\n"),
            std::string::npos) << log;
  for (int n : {1, 2, 40}) {
    const std::string line = "  ReTry #" + std::to_string(n) + " in 5 Seconds\r\n";
    EXPECT_EQ(log.find(line), log.rfind(line)) << line;
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_NE(log.find("  Tried 40 Times.  Aborting.\r\n"), std::string::npos);
  // Back to the event as typed; saved once the holder let go.
  EXPECT_TRUE(BackAsTyped(" Edit Event ", "04:00"));
  EXPECT_EQ(Schedule(1)[1], "04:00");
}

TEST_F(RefusedSaveTest, OnADriveWithoutLocksEachEditorKeepsWhatWasTyped) {
  env.files->SimulateNoLocks();
  const struct {
    const char* what;
    void (*editor)(Context&);
    std::string keys, after, title, typed;
  } cases[] = {
      {"event list", ConfigureNodeEvents, "ENTER," + kEdit + "ENTER,'\b\b\b\b\b04:00'," + kSave,
       "ENTER," + kQuitDialog, " Edit Event ", "04:00"},
      {"monthly event", MonthlyEventEditor,
       "'\b\b\b\b\b04:30',TAB,'\b\b15',TAB,'05',TAB,'00',TAB,'1',TAB,'C:\\PCB\\EVENT1.BAT'," + kSave,
       "ENTER," + kQuitDialog, " Edit Monthly Event ", "04:30"},
      {"node setup", NodeSetup, "'2',ENTER,ENTER,'C:\\PCB\\NODE2',ENTER,'05:15',TAB,TAB,TAB,"
       "'C:\\PCB\\EVENT1.BAT',TAB,SPACE," + kSave,
       "ENTER,ENTER," + kQuitDialog, " Edit Event ", "05:15"},  // Ok, the path as typed
  };
  MakeNodeDir(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console.screens.clear();
    EXPECT_TRUE(Edit(c.editor, c.keys, "", c.after)) << "the console went on";
    EXPECT_TRUE(console.Showed("File system without locks, needed for"));
    EXPECT_TRUE(BackAsTyped(c.title, c.typed));
  }
  EXPECT_EQ(Schedule(1)[1], "01:00");
  EXPECT_FALSE(env.dir.Exists("CRON/CRONELLA.MTH"));
  EXPECT_EQ(NodeCount(ctx), 1);
}

}  // namespace
}  // namespace cronella
