// Push buttons, check boxes, option buttons, edit fields and the dialog step, inside the
// current window.
#pragma once

#include <string>

#include "platform/context.h"

namespace cronella {

enum ButtonKind : int { kPushButton = 1, kCheckBox = 2, kOptionButton = 3 };
/// Push button: 1 normal, 2 focused. Check box and option button: 1 clear, 2 set.
enum ButtonState : int { kButtonNormal = 1, kButtonFocused = 2, kButtonClear = 1, kButtonSet = 2 };

void CreateButton(Context& ctx, int id, int state, const std::string& caption, int row, int col,
                  int kind);
void SetButtonState(Context& ctx, int id, int state);
void ToggleButton(Context& ctx, int id);
int GetButtonState(Context& ctx, int id);

/// An edit field; fg/bg 0,0 take the window colours (not the current text colours).
/// `visible` columns show; at most
/// `max_length` characters are taken.
void CreateEditField(Context& ctx, int id, const std::string& text, int row, int col, int fg,
                     int bg, int visible, int max_length);
std::string GetEditFieldText(Context& ctx, int id);

/// Dialog step event codes.
enum DialogEvent : int {
  kEventNone = 0,
  kEventButton = 1,
  kEventEditField = 2,
  kEventOtherWindow = 3,
  kEventCloseBox = 4,
  kEventResized = 5,
  kEventEnter = 6,
  kEventTab = 7,
  kEventShiftTab = 8,
  kEventEscape = 9,
  kEventUp = 10,
  kEventDown = 11,
  kEventLeft = 12,
  kEventRight = 13,
  kEventSpace = 14,
  kEventMoved = 15,
  kEventHome = 16,
  kEventEnd = 17,
  kEventPgUp = 18,
  kEventPgDn = 19,
  kEventMenu = 20,
  kEventWheel = 21,  // the mouse wheel turned: DialogQuery(ctx, 4) gives the lines, negative up
};

/// Waits for one event in the current window, with the given button (or 0) drawn focused and
/// the given edit field (or 0) taking typed keys. Returns the event code. Without a terminal and
/// with no scripted input left, no answer can ever come: the run ends (exit status 1) with a
/// message on standard error naming `what`.
int DialogStep(Context& ctx, int focus_button, int focus_edit, const std::string& what = "");
/// 0: the last code (kept); 1: the clicked button's id; 2: the clicked edit field's id;
/// 3: the clicked window; 4: the lines the wheel turned (one a notch, three with Shift,
/// negative up).
int DialogQuery(Context& ctx, int what);

}  // namespace cronella
