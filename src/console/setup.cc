/*
 * Asks for the program's options and keeps the options file and the copy in ctx.options in step.
 * Installation leaves at once when the file is valid; otherwise it empties the file, writes a
 * fresh record and runs the dialogs, each of which reads that record again and updates its own
 * part. Question serves seven one-field forms from a single layout table, and the two flag dialogs
 * share FlagQuestion. The record must therefore be written before the first dialog runs.
 */
#include "console/setup.h"

#include "platform/procedures.h"
#include "data/nodecfg.h"
#include "data/options.h"
#include "engine/reset.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kToneEntries = 300;
constexpr int16_t kDefaultTone = 500;

void Heading(Context& ctx, bool upgrade) {
  ctx.video.Color(15, 1);
  ctx.video.Locate(1, 10);
  ctx.video.Print(upgrade ? "Up-Grade Cronella Files" : "Installing Cronella Options");
}

std::string Number(int n) { return std::to_string(n); }

struct Prompt {
  int row, col;
  const char* text;
};

// Positions count from the window, not the screen. The box lies one cell outside the field: a
// field at column 33 with 13 visible columns covers 33 to 45, and its box runs from 32 to 46. In
// each entry max_length is one less than visible.
struct QuestionLayout {
  const char* status;  // nullptr: none
  Prompt prompts[2];
  int box_row1, box_col1, box_row2, box_col2;
  int field_row, field_col, visible, max_length;
};

// Kinds 1-7, in order.
const QuestionLayout kLayouts[] = {
    {"Command to load your TEXT editor.   [ESC] to Exit",
     {{2, 3, "Command to load TEXT Editor:"}, {0, 0, nullptr}}, 1, 32, 3, 46, 2, 33, 13, 12},
    {"Maximum KBytes to allow Cronella Log(s)?   [ESC] to Exit",
     {{2, 2, "Maximum Kbytes for Cronella Log(s):"}, {4, 14, "(1 Kbyte = 1024 bytes)"}},
     1, 38, 3, 43, 2, 39, 4, 3},
    {"Minuets without activity to start screen burn protection?  [ESC] to Exit",
     {{2, 4, "Minutes for screen burn:"}, {0, 0, nullptr}}, 1, 33, 3, 36, 2, 34, 2, 1},
    {"DOS Command to load your TEXT file viewer.",
     {{2, 3, "Command to load the Viewer:"}, {0, 0, nullptr}}, 1, 32, 3, 46, 2, 33, 13, 12},
    {nullptr,
     {{1, 2, "Path to PCBoard.dat:"}, {6, 2, "Path to this Nodes Home Directory.  Example C:\\PCB "}},
     2, 2, 4, 54, 3, 3, 51, 50},
    {nullptr, {{2, 2, "Number of Nodes to Install:"}, {0, 0, nullptr}}, 1, 30, 3, 35, 2, 31, 4, 3},
    {nullptr, {{2, 5, "Node Number to Edit/Add:"}, {0, 0, nullptr}}, 1, 33, 3, 38, 2, 34, 4, 3},
};

std::string InitialText(int kind, const OptionsRecord& r, const std::string& text) {
  switch (kind) {
    case kAskEditor: return Trim(r.editor_command);
    // A stored limit of zero or below is offered as 999, the value that Question also stores for
    // such an answer.
    case kAskLogLimit: return Number(r.log_max_kbytes <= 0 ? 999 : r.log_max_kbytes);
    case kAskBurnMinutes: return Number(r.burn_minutes <= 0 ? 999 : r.burn_minutes);
    case kAskViewer: {
      std::string v = Trim(r.viewer_command);
      return v.empty() ? "@INT" : v;
    }
    case kAskBoardPath: return text;
    default: return "";
  }
}

// Runs the dialog loop; true when it ended with Escape or the close box.
bool QuestionLoop(Context& ctx) {
  // The focus is either on the field or on the one button, and DialogStep gets 0 for the one
  // without it. Enter accepts from both places, but Space accepts only on the button.
  enum { kOnField, kOnButton } focus = kOnField;
  for (;;) {
    int event = DialogStep(ctx, focus == kOnButton ? 1 : 0, focus == kOnField ? 1 : 0, "Question");
    switch (event) {
      case kEventEnter:
      case kEventButton:
        return false;
      case kEventSpace:
        if (focus == kOnButton) return false;
        break;
      case kEventEscape:
      case kEventCloseBox:
        return true;
      case kEventEditField:
        focus = kOnField;
        break;
      case kEventTab:
      case kEventShiftTab:
      case kEventUp:
      case kEventDown:
        focus = focus == kOnField ? kOnButton : kOnField;
        break;
      default:
        break;
    }
  }
}

// "Yes"/"No" on a flag of the options record: true when it was turned over.
bool FlagQuestion(Context& ctx, char& flag, const std::string& name, const std::string& on_text,
                  const std::string& off_text, const std::string& turn_on,
                  const std::string& turn_off) {
  // The caller's flag is put right even when the answer is "No", so later copies hold '0' or '1'.
  // An 'x' counts as off: "Yes" makes it '1', "No" leaves '0'.
  if (flag != '1') flag = '0';
  const bool on = flag == '1';
  Click(ctx);
  // With sound off this gives "Cronella Sound||Sound is now Off|Turn Sound On?".
  const std::string text = name + "|" + "|" + (on ? on_text + "|" + turn_off : off_text + "|" + turn_on);
  // Only the first button turns the flag over; every other result counts as "No".
  if (AlertBox(ctx, text, 9, 10, 14, 70, "Yes", "No") != 1) return false;
  flag = on ? '0' : '1';
  return true;
}

}  // namespace

std::vector<std::string> ToneList() {
  std::vector<std::string> items;
  // SoundDialog works out tones and positions with the same arithmetic instead of parsing these
  // strings, so a new start or step has to be changed there too.
  for (int n = 1; n <= kToneEntries; ++n) items.push_back(Number(50 + 25 * (n - 1)));
  return items;
}

std::string Question(Context& ctx, int kind, const std::string& text) {
  Routine routine(ctx, kProcQuestion, kAreaOptions);
  // This check keeps the table index below in range. The table is read at kind - 1, so its entries
  // must stay in the order of the enum values.
  if (kind < kAskEditor || kind > kAskNodeNumber) return "";
  const QuestionLayout& l = kLayouts[kind - 1];
  const bool option = kind <= kAskViewer;
  OptionsRecord record;
  // Kinds 5 to 7 leave the record at its defaults, as InitialText takes nothing from it for them.
  if (option) record = ReadOptionsRecord(ctx);

  OpenWindow(ctx, 1,
             (kind == kAskBoardPath ? WindowSpec::At(7, 10, 14, 70) : WindowSpec::At(8, 15, 13, 65))
                 .WithCloseBox());
  if (l.status) StatusMessage(ctx, l.status);
  WindowColor(ctx, 0, 7);
  for (const Prompt& p : l.prompts) {
    if (!p.text) continue;
    WindowLocate(ctx, p.row, p.col);
    WindowPrint(ctx, p.text);
  }
  WindowBox(ctx, l.box_row1, l.box_col1, l.box_row2, l.box_col2);
  CreateEditField(ctx, 1, InitialText(kind, record, text), l.field_row, l.field_col, 0, 0,
                  l.visible, l.max_length);
  if (kind == kAskViewer) {
    WindowColor(ctx, 1, 7);
    WindowLocate(ctx, 4, 3);
    WindowPrint(ctx, "For the Cronella internal Viewer select @INT");
    WindowColor(ctx, 0, 7);
  }
  const bool big = kind == kAskBoardPath;
  WindowSeparator(ctx, big ? 7 : 5);
  CreateButton(ctx, 1, kButtonFocused, "OK", big ? 8 : 6, big ? 25 : 22, kPushButton);

  Click(ctx);
  const bool escaped = QuestionLoop(ctx);
  // The field was created in this window, so its text is taken before the window closes.
  const std::string answer = GetEditFieldText(ctx, 1);
  CloseWindow(ctx, 1);
  StatusMessage(ctx, "");
  // For kinds 5 to 7 the caller can't tell an escaped dialog from an empty field, as both return
  // empty text.
  if (!option) return escaped ? "" : answer;

  // Whatever key ended the dialog, the field's text is stored.
  auto store = [&](OptionsRecord& r) {
    switch (kind) {
      case kAskEditor:
        // The command is kept at a fixed width of 8: "VI" is stored with six blanks after it.
        r.editor_command = Fixed(answer, 8);
        break;
      case kAskLogLimit: {
        int16_t v = IntValue(answer);
        r.log_max_kbytes = v <= 0 ? 999 : v;
        break;
      }
      case kAskBurnMinutes: {
        int16_t v = IntValue(answer);
        // An answer of "0" is stored as 9, the largest number the one-character field can take.
        r.burn_minutes = v <= 0 ? 9 : v;
        break;
      }
      case kAskViewer:
        // Trim serves only to detect a blank answer, which falls back to the internal viewer.
        r.viewer_command = Fixed(Trim(answer).empty() ? "@INT" : answer, 8);
        break;
    }
  };
  // The same change goes to the stored record and to ctx.options, so the running program uses the
  // new value without loading the file again. It touches one field, which leaves the others as
  // they were.
  UpdateOptions(ctx, store);
  store(ctx.options);
  return answer;
}

void SoundDialog(Context& ctx) {
  Routine routine(ctx, kProcSoundDialog, kAreaSound);
  OptionsRecord record = ReadOptionsRecord(ctx);
  char flag = record.sound_flag;
  const bool turned = FlagQuestion(ctx, flag, "Cronella Sound", "Sound is now On",
                                   "Sound is now Off", "Turn Sound On?", "Turn Sound Off?");
  // The flag is stored before the list opens, so a "Yes" is kept even if the run ends while the
  // list waits. The tone list follows whatever the answer was.
  if (turned) UpdateOptions(ctx, [&](OptionsRecord& r) { r.sound_flag = flag; });

  StatusMessage(ctx, std::string("Select Sound Tone     [TAB], [") + '\x18' + "], [" + '\x19' +
                  "], [Enter] or [ESC]");
  Click(ctx);
  // The list opens on the tone in use, when it is one of the list's.
  const int current = record.tone_frequency >= 50 && (record.tone_frequency - 50) % 25 == 0
                          ? (record.tone_frequency - 50) / 25 + 1
                          : 0;
  const int chosen = ListBox(ctx, ToneList(), 14, "Select Tone", current);
  int16_t tone = record.tone_frequency;
  // This reverses the position above: entry 19 gives 50 + 25 * 18 = 500, and entry 300 gives 7525,
  // which fits 16 bits. A cancelled list falls outside the range and keeps the stored tone.
  if (chosen >= 1 && chosen <= kToneEntries) tone = static_cast<int16_t>(50 + 25 * (chosen - 1));
  // This write also happens after "No", so a flag byte other than '1' is stored as '0' from here
  // on.
  UpdateOptions(ctx, [&](OptionsRecord& r) {
    r.sound_flag = flag;
    r.tone_frequency = tone;
  });
  StatusMessage(ctx, "");
  ctx.options.sound_flag = flag;
  ctx.options.tone_frequency = tone;
}

void MemoryDisplayDialog(Context& ctx) {
  Routine routine(ctx, kProcMemoryDisplay, kAreaOptions);
  OptionsRecord record = ReadOptionsRecord(ctx);
  char flag = record.memory_display_flag;
  if (FlagQuestion(ctx, flag, "Cronella Debug Memory", "Memory Display is now On",
                   "Memory Display is now Off", "Turn Display On?", "Turn Display Off?"))
    UpdateOptions(ctx, [&](OptionsRecord& r) { r.memory_display_flag = flag; });
  // After "No" the file is not written, yet the copy in memory still gets the flag as FlagQuestion
  // left it, '0' or '1'.
  ctx.options.memory_display_flag = flag;
}

void Installation(Context& ctx) {
  Routine routine(ctx, kProcInstallation, kAreaEditors);
  // One node record is enough to make this an upgrade, which changes the texts and resets the
  // nodes at the end.
  const bool upgrade = NodeCount(ctx) >= 1;
  if (OptionsValid(ctx)) {
    LoadOptions(ctx);
    return;
  }
  Click(ctx);
  const std::string path = OptionsPath(ctx);
  Guarded(ctx, kFileOptions, [&] {
    // The old file is removed first so that none of its bytes remain in the new one.
    if (ctx.files.IsFile(path)) ctx.files.Remove(path);
    ctx.files.OpenRandom(path);  // empty now: quitting below leaves it invalid
  });

  Heading(ctx, upgrade);
  const std::string first =
      upgrade ? "            Up-Grading Cronella files to v3.1  ||"
              : "            Installing Cronella Options for v3.1  ||";
  AlertBox(ctx,
           first + "  Cronella v3.1 will ask you for these 6 things:|"
                   "         1) Select Sound On or Off|"
                   "            Turns on or off sound to the speaker.|"
                   "         2) Select Debug Memory|"
                   "            Displays memory usage for debugging.|"
                   "         3) DOS Command to load your text Editor|"
                   "            This is what you would type at the DOS|"
                   "            prompt to load your text file editor|"
                   "            An example would be QEDIT for Qedit.exe.|"
                   "         4) DOS Command to load your text Viewer|"
                   "            This is what you would type at the DOS|"
                   "            prompt to load your text file viewer|"
                   "            An example would be LIST for List.com.|",
           5, 10, 22, 70, "", "", "", 1);
  Click(ctx);
  if (upgrade) Heading(ctx, upgrade);
  const std::string second = upgrade ? "            Up-Grading Cronella files to v3.1||"
                                     : "            Installing Cronella Options for v3.1||";
  const int answer = AlertBox(ctx,
                              second + "         5) Maximum KBytes to allow Cronella.log before|"
                                       "            it will be deleted.||"
                                       "         6) Minuets until Screen Burn Protection.||"
                                       "   Select Continue to upgrade or Quit to exit Cronella.|",
                              8, 10, 18, 70, "Continue", "Quit", "", 1);
  // Any result but "Continue" ends the run here with code 0. No record has been written yet, so
  // the file is still empty.
  if (answer != 1) throw ProgramEnd{0};

  // The rebuilt record: blank commands and flags off (zero bytes would show in the edit
  // fields), and a click tone that sounds should the tone list be cancelled.
  OptionsRecord record;
  record.opt_version = kOptVersion;
  record.sound_flag = '0';
  record.memory_display_flag = '0';
  record.tone_frequency = kDefaultTone;
  // From here on the file holds a record of the current version, which each dialog below reads and
  // updates. It also supplies the 500 tone that stays when the list is cancelled.
  WriteOptionsRecord(ctx, record);

  Question(ctx, kAskEditor);
  Question(ctx, kAskViewer);
  Question(ctx, kAskLogLimit);
  Question(ctx, kAskBurnMinutes);
  SoundDialog(ctx);
  MemoryDisplayDialog(ctx);

  // Every node's PCBoard.dat is rewritten by this version.
  if (upgrade) ResetAllNodes(ctx, false);
}

}  // namespace cronella
