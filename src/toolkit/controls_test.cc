/*
 * Runs the dialog controls against a scripted console and checks the drawn screen, the returned
 * event codes and the edited text. A test opens a window, creates controls, queues keys or mouse
 * events, and then calls DialogStep, which consumes the queue until something ends the step. Each
 * queue therefore needs an ending event; without one the step ends the run by throwing ProgramEnd,
 * which one test checks on purpose.
 */
#include "toolkit/controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/test_console.h"
#include "toolkit/window.h"

namespace cronella {
namespace {

using toolkit_test::Env;
using toolkit_test::TextAt;

// A dialog window at rows 5-15, columns 10-60 (interior), as the question dialogs use.
void OpenDialog(Context& ctx, bool close_box = true) {
  // With these bounds a window position maps to the screen as row + 4 and column + 9: a control at
  // 2, 2 appears at screen row 6, column 11. The expected positions in the tests below rest on
  // this.
  WindowSpec s;
  s.row1 = 5;
  s.col1 = 10;
  s.row2 = 15;
  s.col2 = 60;
  s.close_box = close_box;
  s.title = "Ask";
  OpenWindow(ctx, 1, s);
}

TEST(Buttons, DrawnByKindAndState) {
  Env env;
  OpenDialog(env.ctx);
  const Video& v = env.video();
  CreateButton(env.ctx, 1, kButtonNormal, "OK", 2, 2, kPushButton);
  CreateButton(env.ctx, 2, kButtonFocused, "Quit", 3, 2, kPushButton);
  CreateButton(env.ctx, 3, kButtonClear, "Mon", 4, 2, kCheckBox);
  CreateButton(env.ctx, 4, kButtonSet, "Slide this event", 5, 2, kOptionButton);
  EXPECT_EQ(TextAt(v, 6, 11, 6), "< OK >");
  EXPECT_EQ(TextAt(v, 7, 11, 8), "[ Quit ]");
  // Both cells hold the first letter of a caption, so the difference comes from the focus colours
  // alone.
  EXPECT_NE(v.At(6, 13).attr, v.At(7, 13).attr);
  // The focused button stands out on a terminal without colours too.
  for (int c = 11; c <= 18; ++c) EXPECT_TRUE(v.At(7, c).highlight) << c;
  EXPECT_FALSE(v.At(6, 11).highlight);
  EXPECT_EQ(TextAt(v, 8, 11, 7), "[ ] Mon");
  EXPECT_EQ(TextAt(v, 9, 11, 20), "(\x07) Slide this event");
  // The check box was created clear (1), so toggling stores 2 and redraws it without a dialog
  // step.
  ToggleButton(env.ctx, 3);
  EXPECT_EQ(GetButtonState(env.ctx, 3), kButtonSet);
  EXPECT_EQ(TextAt(v, 8, 11, 3), "[X]");
  SetButtonState(env.ctx, 4, kButtonClear);
  EXPECT_EQ(TextAt(v, 9, 11, 3), "( )");
  SetButtonState(env.ctx, 2, kButtonNormal);
  EXPECT_EQ(TextAt(v, 7, 11, 8), "< Quit >");
  EXPECT_FALSE(v.At(7, 11).highlight);
  // A button on the bottom frame line.
  CreateButton(env.ctx, 5, kButtonNormal, "Help", 12, 20, kPushButton);
  // Rows 5 to 15 give eleven interior rows, so window row 12 is the lower frame line at screen row
  // 16, and column 20 is screen column 29.
  EXPECT_EQ(TextAt(v, 16, 29, 8), "< Help >");
}

TEST(EditField, Keys) {
  struct Case {
    const char* name;
    std::string start;
    int max;
    std::vector<int> keys;
    std::string want;
  };
  // In the "Ins overwrites" case, x and y replace A and B, the second Ins returns to inserting,
  // and z goes in before C. In "overwrite past the end", c is appended and reaches the maximum of
  // 3, so d is dropped.
  const std::vector<Case> cases = {
      {"typing appends", "12:", 5, {'3', '0'}, "12:30"},
      {"maximum length holds", "12:", 5, {'3', '0', '9'}, "12:30"},
      {"insert at home", "BAT", 10, {kKeyHome, 'X'}, "XBAT"},
      {"Ins overwrites", "ABCD", 10, {kKeyHome, kKeyIns, 'x', 'y', kKeyIns, 'z'}, "xyzCD"},
      {"overwrite past the end appends", "AB", 3, {kKeyIns, 'c', 'd', kKeyIns}, "ABc"},
      {"backspace", "ABCD", 10, {kKeyBackspace, kKeyLeft, kKeyBackspace}, "AC"},
      {"backspace at the start", "AB", 10, {kKeyHome, kKeyBackspace}, "AB"},
      {"delete", "ABCD", 10, {kKeyHome, kKeyDel, kKeyRight, kKeyDel}, "BD"},
      {"delete at the end", "AB", 10, {kKeyDel}, "AB"},
      {"end after home", "AB", 10, {kKeyHome, kKeyEnd, 'C'}, "ABC"},
      {"space is typed", "A", 10, {' ', 'B'}, "A B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Env for each case means no case starts with the window, field or queued keys of the
    // one before.
    Env env;
    OpenDialog(env.ctx);
    CreateEditField(env.ctx, 1, c.start, 2, 5, 0, 0, 6, c.max);
    for (int k : c.keys) env.script().ScriptKey(k);
    // The field does not take Enter, so this ends the step after all the editing keys have been
    // used.
    env.script().ScriptKey(kKeyEnter);
    EXPECT_EQ(DialogStep(env.ctx, 0, 1), kEventEnter);
    EXPECT_EQ(GetEditFieldText(env.ctx, 1), c.want);
  }
}

TEST(EditField, ScrollsWhenTheTextIsWiderThanTheField) {
  Env env;
  OpenDialog(env.ctx);
  const Video& v = env.video();
  CreateEditField(env.ctx, 1, "C:\\PCB\\EVENT", 2, 5, 14, 1, 6, 50);
  EXPECT_EQ(v.At(6, 14).attr, Attr(14, 1));
  env.script().ScriptKeys("1.BAT");
  bool cursor_seen = false;
  env.console.before_poll = [&] {
    // The step hides the cursor before it returns, so visibility has to be sampled during the
    // wait, at the point where only the final Tab is still queued.
    if (env.script().pending() == 1) cursor_seen = v.cursor_visible();
  };
  env.script().ScriptKey(kKeyTab);
  EXPECT_EQ(DialogStep(env.ctx, 0, 1), kEventTab);
  EXPECT_TRUE(cursor_seen);
  EXPECT_EQ(GetEditFieldText(env.ctx, 1), "C:\\PCB\\EVENT1.BAT");
  // The text is now 17 characters long with the cursor at 17, so scroll is 17 - 6 + 1 = 12: five
  // characters show, plus a blank for the cursor.
  EXPECT_EQ(TextAt(v, 6, 14, 6), "1.BAT ");  // the cursor's column stays in view
  env.script().ScriptKey(kKeyHome);
  env.script().ScriptKey(kKeyTab);
  DialogStep(env.ctx, 0, 1);
  // Home moves the cursor to 0, which pulls the scroll back to 0 and shows the first six
  // characters.
  EXPECT_EQ(TextAt(v, 6, 14, 6), "C:\\PCB");
  EXPECT_EQ(TextAt(v, 6, 20, 1), " ");  // nothing past the visible width
}

TEST(DialogStep, EventCodes) {
  struct Case {
    int key;
    bool with_field;
    int want;
  };
  const std::vector<Case> cases = {
      {kKeyEnter, false, kEventEnter},    {kKeyTab, false, kEventTab},
      {kKeyShiftTab, false, kEventShiftTab}, {kKeyEscape, false, kEventEscape},
      {kKeyUp, false, kEventUp},          {kKeyDown, false, kEventDown},
      {kKeyLeft, false, kEventLeft},      {kKeyRight, false, kEventRight},
      {kKeySpace, false, kEventSpace},    {kKeyHome, false, kEventHome},
      {kKeyEnd, false, kEventEnd},        {kKeyPgUp, false, kEventPgUp},
      {kKeyPgDn, false, kEventPgDn},      {kKeyEnter, true, kEventEnter},
      {kKeyUp, true, kEventUp},           {kKeyPgDn, true, kEventPgDn},
      // An edit field takes these; the step goes on to the Escape that follows.
      {kKeyLeft, true, kEventEscape},     {kKeyHome, true, kEventEscape},
      {kKeySpace, true, kEventEscape},    {'a', true, kEventEscape},
      {'a', false, kEventEscape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Env env;
    OpenDialog(env.ctx);
    CreateEditField(env.ctx, 1, "", 2, 5, 0, 0, 6, 5);
    env.script().ScriptKey(c.key);
    // Ends the step when the field takes the tested key or when nothing handles it, as with 'a'
    // and no field. If the key is an event itself, the Escape stays unread.
    env.script().ScriptKey(kKeyEscape);
    EXPECT_EQ(DialogStep(env.ctx, 0, c.with_field ? 1 : 0), c.want);
    EXPECT_EQ(DialogQuery(env.ctx, 0), c.want);
    // Asked twice because reading the code must not clear it.
    EXPECT_EQ(DialogQuery(env.ctx, 0), c.want);
  }
}

TEST(DialogStep, Clicks) {
  Env env;
  OpenDialog(env.ctx);
  CreateButton(env.ctx, 7, kButtonNormal, "Save", 9, 2, kPushButton);  // columns 11-18
  CreateEditField(env.ctx, 3, "abc", 2, 5, 0, 0, 6, 5);                 // columns 14-19
  // Column 20 is two past the button's last column, and DialogStep passes no place to store a
  // click, so the wait continues.
  env.script().ScriptMouse(13, 20, kMouseLeft);  // inside the window, on nothing: ignored
  env.script().ScriptMouse(13, 20, 0);
  env.script().ScriptMouse(13, 18, kMouseLeft);
  EXPECT_EQ(DialogStep(env.ctx, 0, 0), kEventButton);
  EXPECT_EQ(DialogQuery(env.ctx, 1), 7);
  env.script().ScriptMouse(13, 18, 0);  // the release is no event
  // The field starts at screen column 14 and is not scrolled, so column 15 puts the cursor at
  // position 1.
  env.script().ScriptMouse(6, 15, kMouseLeft);
  EXPECT_EQ(DialogStep(env.ctx, 0, 0), kEventEditField);
  env.script().ScriptMouse(6, 15, 0);
  EXPECT_EQ(DialogQuery(env.ctx, 2), 3);
  // The click put the cursor after "a".
  env.script().ScriptKey('X');
  env.script().ScriptKey(kKeyEnter);
  // The button release queued earlier is read first in this step and ignored, then X is inserted
  // at position 1.
  DialogStep(env.ctx, 0, 3);
  EXPECT_EQ(GetEditFieldText(env.ctx, 3), "aXbc");
  // The frame corner is one row above and one column left of the interior start at 5, 10.
  env.script().ScriptMouse(4, 9, kMouseLeft);  // the close box at the frame's top-left
  EXPECT_EQ(DialogStep(env.ctx, 0, 0), kEventCloseBox);
}

TEST(DialogStep, ClickOnAnotherWindow) {
  Env env;
  WindowSpec back;
  back.row1 = 3;
  back.col1 = 3;
  back.row2 = 20;
  back.col2 = 30;
  OpenWindow(env.ctx, 2, back);
  WindowSpec front;
  front.row1 = 5;
  front.col1 = 40;
  front.row2 = 10;
  front.col2 = 70;
  // Needed for this test, as a modal window in front would swallow the click and no event would
  // come.
  front.modal = false;
  OpenWindow(env.ctx, 6, front);
  // Row 15 is below the front window, whose frame ends at row 11, and inside the back one, so the
  // query returns handle 2.
  env.script().ScriptMouse(15, 10, kMouseLeft);
  EXPECT_EQ(DialogStep(env.ctx, 0, 0), kEventOtherWindow);
  EXPECT_EQ(DialogQuery(env.ctx, 3), 2);
}

TEST(DialogStep, WithoutTerminalOrScriptTheRunEnds) {
  Env env;
  OpenDialog(env.ctx);
  ::testing::internal::CaptureStderr();
  try {
    // Nothing is queued, so the input check throws before the first poll.
    DialogStep(env.ctx, 0, 0, "the node question");
    ADD_FAILURE() << "DialogStep returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "cronella: the node question needs an answer, but there is no terminal and no "
            "scripted input\n");
  ::testing::internal::CaptureStderr();
  // Without a name from the caller, the message falls back to the window title, here "Ask".
  EXPECT_THROW(DialogStep(env.ctx, 0, 0), ProgramEnd);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cronella: Ask needs an answer"),
            std::string::npos);
  // A terminal that TERM made unusable is named as the cause.
  env.script().set_no_terminal("TERM=dumb names a terminal that cannot move its cursor");
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(DialogStep(env.ctx, 0, 0, "the node question"), ProgramEnd);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "cronella: the node question needs an answer, but TERM=dumb names a terminal that "
            "cannot move its cursor, and there is no scripted input\n");
}

TEST(DialogStep, WaitsInHalfSecondPollsAndRunsTheIdleHook) {
  Env env(true);
  OpenDialog(env.ctx);
  int idles = 0;
  env.ctx.idle = [&] {
    // The key is queued from inside the sixth idle call, so it can only be read by a later poll.
    if (++idles == 6) env.script().ScriptKey(kKeyEnter);
  };
  const double start = env.base.clock.Monotonic();
  EXPECT_EQ(DialogStep(env.ctx, 0, 0), kEventEnter);
  EXPECT_EQ(idles, 7) << "six empty polls, and the one that brought the key";
  // Six polls of half a second each make up the 3.0 seconds.
  EXPECT_NEAR(env.base.clock.Monotonic() - start, 3.0, 0.01);
}

}  // namespace
}  // namespace cronella
