#include "console/editevent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "console/test_editors.h"
#include "support/text.h"

namespace cronella {
namespace {

using editors_test::EditorsTest;
using editors_test::kClickCancel;
using editors_test::kClickSave;

std::string Tabs(int n, const char* key = "TAB") {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(key) + ",";
  return s;
}
// Replaces the text of the focused field (cursor at its end).
std::string Type(const std::string& text, int clear = 50) {
  return "'" + std::string(clear, '\b') + text + "',";
}

class EditEventTest : public EditorsTest {
 protected:
  // Runs on Mondays and Sundays.
  static EventEntry Base() { return {"12:30", "X     X", "05", "N", "N", "10", "C:\\PCB\\EVENT1.BAT"}; }
  bool Edit(EventEntry& e, const std::string& keys) {
    console.ScriptText(keys);
    const bool saved = EditEvent(ctx, 2, 1, e);
    EXPECT_EQ(console.pending(), 0u) << keys;
    return saved;
  }
  const std::string save = std::string(kClickSave) + ",ENTER";
};

TEST_F(EditEventTest, FocusCyclesOverSixteenControls) {
  const struct {
    std::string keys;
    const char* days;
    const char* slide;
    const char* no_upload;
    const char* time;
  } cases[] = {
      {Tabs(4) + "SPACE,", "      X", "N", "N", "12:30"},     // Mon
      {Tabs(5) + "ENTER,", "XX    X", "N", "N", "12:30"},     // Tue, Enter toggles too
      {Tabs(10) + "SPACE,", "X      ", "N", "N", "12:30"},    // Sun
      {Tabs(11) + "SPACE,", "X     X", "Y", "N", "12:30"},    // slide
      {Tabs(12) + "SPACE,", "X     X", "N", "Y", "12:30"},    // no uploads
      {Tabs(5, "DOWN") + "SPACE,", "XX    X", "N", "N", "12:30"},
      {Tabs(4, "BTAB") + "SPACE,", "X     X", "N", "Y", "12:30"},  // back over Help, Cancel, Save
      {Tabs(5, "UP") + "SPACE,", "X     X", "Y", "N", "12:30"},
      {Tabs(16) + Type("01:00"), "X     X", "N", "N", "01:00"},   // round to the time field
      {Tabs(16, "BTAB") + Type("02:00"), "X     X", "N", "N", "02:00"},  // time field reversed
      {"ENTER," + Tabs(4) + "SPACE,SPACE,", "X     X", "N", "N", "12:30"},  // Enter in a field: nothing
      {"CLICK:5:66,", "      X", "N", "N", "12:30"},       // a click on Mon toggles it
      {"CLICK:8:6," + Type("03:00"), "X     X", "Y", "N", "12:30"},  // ... and takes the focus
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EventEntry e = Base();
    ASSERT_TRUE(Edit(e, c.keys + save));
    EXPECT_EQ(e.run_days, c.days);
    EXPECT_EQ(e.slide_flag, c.slide);
    EXPECT_EQ(e.no_upload_flag, c.no_upload);
    EXPECT_EQ(e.event_time, c.time);
  }
}

TEST_F(EditEventTest, FocusedPushButtonsActOnEnter) {
  EventEntry e = Base();
  e.event_time = "09:00";
  EXPECT_TRUE(Edit(e, Tabs(13) + "ENTER,ENTER"));  // Save, "Save Changes?" Yes
  EXPECT_TRUE(console.Showed("[ Save ]"));
  console.screens.clear();
  EXPECT_FALSE(Edit(e, Tabs(14) + "ENTER,ENTER"));  // Cancel, "Quit the Editor?" Yes
  EXPECT_TRUE(console.Showed("Quit the Editor?"));
  EXPECT_TRUE(console.Showed("[ Cancel ]"));
  env.dir.Write("CRON/EDITOR.HLP", "How to edit an event\r\n");
  EXPECT_TRUE(Edit(e, Tabs(15) + "ENTER,ESC," + save));  // Help, then the dialog again
  EXPECT_TRUE(console.Showed("How to edit an event"));
  EXPECT_EQ(e.event_time, "09:00");
}

TEST_F(EditEventTest, StoreChecksReportTheLastFailingKind) {
  env.dir.Write("PCB/LOWER.BAT", "");
  const char* const time_alert = "Error in Event Time";
  const char* const suspend_alert = "Error in Event Suspend Time";
  const char* const upload_alert = "Error in Dis-Allow Uploads Time";
  const char* const batch_alert = "Error - Event Batch File Not Found";
  // What the verification report calls an error is refused too.
  const char* const days_alert = "Error in Event Days";
  const char* const form_alert = "Error in Event Batch File";
  const struct {
    std::string keys;
    const char* alert;  // nullptr: saved
    std::function<bool(const EventEntry&)> stored;
  } cases[] = {
      {Type("7:05"), time_alert, nullptr},
      {Type("24:00"), time_alert, nullptr},
      {Type("12:60"), time_alert, nullptr},
      {Type("12.30"), time_alert, nullptr},
      // Two digits, a colon, two digits, nothing else: PCBoard runs no other time.
      {Type("ab:cd"), time_alert, nullptr},
      {Type("1a:30"), time_alert, nullptr},
      {Type("12:3x"), time_alert, nullptr},
      {Type(" 1:30"), time_alert, nullptr},
      {Type("+1:30"), time_alert, nullptr},
      {Type("00:00"), nullptr, [](const EventEntry& e) { return e.event_time == "00:00"; }},
      {Type("23:59"), nullptr, [](const EventEntry& e) { return e.event_time == "23:59"; }},
      {"TAB," + Type("5"), nullptr, [](const EventEntry& e) { return e.suspend_minutes == "05"; }},
      {"TAB," + Type(""), nullptr, [](const EventEntry& e) { return e.suspend_minutes == "00"; }},
      {Tabs(2) + Type(""), nullptr, [](const EventEntry& e) { return e.no_upload_minutes == "00"; }},
      {Tabs(4) + "SPACE," + Tabs(6) + "SPACE,", days_alert, nullptr},  // Mon and Sun cleared
      {Type("24:00") + Tabs(4) + "SPACE," + Tabs(6) + "SPACE,", days_alert, nullptr},  // replaces 1
      {Tabs(4) + "SPACE,", nullptr, [](const EventEntry& e) { return e.run_days == "      X"; }},
      {"TAB," + Type("75"), suspend_alert, nullptr},
      {"TAB," + Type("ab"), suspend_alert, nullptr},  // digits only
      {"TAB," + Type("5x"), suspend_alert, nullptr},
      {"TAB," + Type("-1"), suspend_alert, nullptr},
      {Tabs(2) + Type("x"), upload_alert, nullptr},
      {Tabs(2) + Type("1."), upload_alert, nullptr},
      {Tabs(2) + Type("7"), nullptr, [](const EventEntry& e) { return e.no_upload_minutes == "07"; }},
      {Tabs(2) + Type("75"), upload_alert, nullptr},
      {"TAB," + Type("75") + "TAB," + Type("60"), upload_alert, nullptr},  // kind 3 replaces 2
      {Tabs(3) + Type("c:\\pcb\\lower.bat"), nullptr,
       [](const EventEntry& e) { return e.batch_file == Fixed("C:\\PCB\\LOWER.BAT", 50); }},
      {Tabs(3) + Type("C:\\PCB\\MISSING.BAT"), batch_alert, nullptr},
      {Tabs(3) + Type("Q:\\PCB\\EVENT1.BAT"), batch_alert, nullptr},  // drive not mapped
      {Type("7:05") + Tabs(3) + Type("C:\\PCB\\MISSING.BAT"), batch_alert, nullptr},
      // There on the host, but DOS runs nothing by such a name: the form decides.
      {Tabs(3) + Type("C:/PCB/EVENT1.BAT"), form_alert, nullptr},
      {Tabs(3) + Type("\\PCB\\EVENT1.BAT"), form_alert, nullptr},
      {Tabs(3) + Type("C:PCB\\EVENT1.BAT"), form_alert, nullptr},
      {Tabs(3) + Type("C:\\PCB\\MISSING"), form_alert, nullptr},  // and not there: the form first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    console.screens.clear();
    EventEntry e = Base();
    // Escape on an error alert leaves the dialog unsaved.
    const bool saved = Edit(e, c.keys + save + (c.alert ? ",ESC" : ""));
    EXPECT_EQ(saved, c.alert == nullptr);
    for (const char* alert : {time_alert, suspend_alert, upload_alert, batch_alert, days_alert, form_alert})
      EXPECT_EQ(console.Showed(alert), c.alert && std::string(alert) == c.alert) << alert;
    if (c.stored) {
      EXPECT_TRUE(c.stored(e));
      EXPECT_EQ(e.event_time.size(), 5u);
      EXPECT_EQ(e.batch_file.size(), 50u);
    } else {
      EXPECT_EQ(e.event_time, "12:30");  // not saved: the caller's record as it was
    }
  }
}

TEST_F(EditEventTest, ErrorAlertOkRebuildsWithTheStoredValues) {
  EventEntry e = Base();
  // 7:05 is stored and shown again; fixed, it saves.
  EXPECT_TRUE(Edit(e, Type("7:05") + save + ",ENTER," + "HOME,'0'," + save));
  EXPECT_TRUE(console.Showed("Please Fix the Event Time"));
  EXPECT_EQ(e.event_time, "07:05");
  // The batch file alert names the file; Ok keeps it in the field.
  console.screens.clear();
  EXPECT_TRUE(Edit(e, Tabs(3) + Type("c:\\pcb\\new.bat") + save + ",ENTER," +
                          Tabs(3) + "'\b\b\b\b\b\b\bEVENT1.BAT'," + save));
  EXPECT_TRUE(console.Showed("C:\\PCB\\NEW.BAT Not Found"));
  EXPECT_TRUE(console.Showed("Select Ok to fix.  Shell to create."));
  EXPECT_EQ(e.batch_file, Fixed("C:\\PCB\\EVENT1.BAT", 50));
  // Cancel on an error alert: not saved.
  EXPECT_FALSE(Edit(e, Type("24:00") + save + ",TAB,ENTER"));
}

TEST_F(EditEventTest, ShellRunsTheEditorOnTheMissingBatchFile) {
  // An "editor" that creates the file it is given.
  env.dir.MakeDir("BIN");
  env.dir.Write("BIN/mkbat", "#!/bin/sh\n: > \"$1\"\n");
  chmod(env.dir.Host("BIN/mkbat").c_str(), 0755);
  ctx.options.editor_command = env.dir.Host("BIN/mkbat");
  EventEntry e = Base();
  // Shell, then the dialog again with the stored values: the file is there now.
  EXPECT_TRUE(Edit(e, Tabs(3) + Type("c:\\pcb\\new.bat") + save + ",TAB,ENTER," + save));
  EXPECT_TRUE(env.dir.Exists("PCB/NEW.BAT"));
  EXPECT_EQ(e.batch_file, Fixed("C:\\PCB\\NEW.BAT", 50));
}

TEST_F(EditEventTest, EscapeKeepsTheTypedValuesAndCancelBringsTheStoredOnesBack) {
  EventEntry e = Base();
  EXPECT_TRUE(Edit(e, Type("11:11") + "ESC,TAB,ENTER," + save));  // "No": go on as typed
  EXPECT_EQ(e.event_time, "11:11");
  e = Base();
  EXPECT_TRUE(Edit(e, Type("11:11") + kClickCancel + ",TAB,ENTER," + save));  // rebuilt
  EXPECT_EQ(e.event_time, "12:30");
  e = Base();
  EXPECT_TRUE(Edit(e, Type("11:11") + kClickSave + ",TAB,ENTER," + save));  // "No" to save: rebuilt
  EXPECT_EQ(e.event_time, "12:30");
  e = Base();
  EXPECT_FALSE(Edit(e, Type("11:11") + "ESC,ENTER"));
  EXPECT_FALSE(Edit(e, Type("11:11") + "CLICK:3:3,ENTER"));  // the close box
  EXPECT_EQ(e.event_time, "12:30");
}

TEST_F(EditEventTest, LowerCaseDaysAndFlagsOpenSetAndSaveUpperCase) {
  EventEntry e = {"12:30", "x x x x", "05", "y", "y", "10", "c:\\pcb\\event1.bat"};
  ASSERT_TRUE(Edit(e, save));
  EXPECT_EQ(e.run_days, "X X X X");
  EXPECT_EQ(e.slide_flag, "Y");
  EXPECT_EQ(e.no_upload_flag, "Y");
  EXPECT_EQ(e.batch_file, Fixed("C:\\PCB\\EVENT1.BAT", 50));
  EXPECT_TRUE(console.Showed("Event Number 2 of Node 1"));
  EXPECT_TRUE(console.Showed(" Edit Event "));
}

TEST_F(EditEventTest, DrawnInTheWindowColours) {
  Video::Page shown{};
  bool taken = false;
  console.before_poll = [&] {
    if (!taken) shown = env.video.cells();
    taken = true;
  };
  EventEntry e = Base();
  ASSERT_FALSE(Edit(e, "ESC,ENTER"));
  auto at = [&](int row, int col) { return shown[(row - 1) * 80 + col - 1]; };
  EXPECT_EQ(at(5, 18).ch, '1');  // the time field at window row 2, column 15
  EXPECT_EQ(at(5, 18).attr, Attr(7, 1));
  EXPECT_EQ(at(19, 43).attr, Attr(7, 1));  // the interior
  EXPECT_EQ(at(5, 65).ch, '[');            // check box 1 at row 2, column 62
  EXPECT_EQ(at(8, 5).ch, '[');             // check box 8 at row 5, column 2
  EXPECT_EQ(at(16, 24).ch, 'C');           // the batch file at row 13, column 21
}

TEST_F(EditEventTest, ABatchFileLongerThanTheFieldIsCutAndRefused) {
  EventEntry e = Base();
  e.batch_file = "C:\\PCB\\" + std::string(60, 'B') + ".BAT";
  const EventEntry before = e;
  console.ScriptText(save + ",ESC");
  EXPECT_FALSE(EditEvent(ctx, 1, 1, e));
  // Cut, the name has no extension left: a name DOS cannot run, whether it is there or not.
  EXPECT_TRUE(console.Showed("Error in Event Batch File"));
  EXPECT_TRUE(console.Showed("C:\\PCB\\" + std::string(43, 'B')));
  EXPECT_EQ(e.batch_file, before.batch_file);  // not saved: the caller keeps its record
}

}  // namespace
}  // namespace cronella
