/*
 * Runs one file maintenance round: a dialog asks for a file specification, a list offers the
 * matching files, and the chosen one goes to the editor, the viewer command or the built-in
 * viewer. FileMaintenance drives the steps in order and closes window 6 on each way out, before
 * any program or viewer starts. MatchSpecification checks the specification and its directory
 * before it searches. The search yields bare names, so SpecDirectory supplies the prefix that
 * turns a chosen name back into a path.
 */
#include "console/filemaint.h"

#include "console/shell.h"
#include "console/viewer.h"
#include "data/options.h"
#include "platform/procedures.h"
#include "support/extfspec.h"
#include "support/text.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/mouse.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kWindow = 6;
constexpr int kSpecField = 1;
constexpr int kOkButton = 1;
constexpr int kQuitButton = 2;

// Positions after the WindowSpec count from the window's interior, whose first cell is screen row
// 8, column 10. The field at 4, 5 therefore stands at row 8+4-1 = 11, column 10+5-1 = 14.
void OpenDialog(Context& ctx) {
  OpenWindow(ctx, kWindow,
             WindowSpec::At(8, 10, 15, 70).Text(0, 7).Colors(0, 7).Highlight(15).WithCloseBox().Frame(2));
  WindowLocate(ctx, 0, 23);
  WindowPrint(ctx, " File Maintainence ");
  WindowLocate(ctx, 2, 4);
  WindowPrint(ctx, "Enter a file specification:");
  WindowBox(ctx, 3, 4, 5, 58);
  CreateEditField(ctx, kSpecField, "*.BAT", 4, 5, 0, 0, 53, 52);
  WindowSeparator(ctx, 7);
  CreateButton(ctx, kOkButton, kButtonFocused, "OK", 8, 15, kPushButton);
  CreateButton(ctx, kQuitButton, kButtonNormal, "Quit", 8, 37, kPushButton);
}

// The dialog loop: true for OK, false for Quit. Tab, Shift+Tab, Up and Down all step the
// focus round edit field, OK, Quit.
bool AskSpecification(Context& ctx) {
  enum { kOnField, kOnOk, kOnQuit };
  int focus = kOnField;
  for (;;) {
    // 0 stands for no focused button while the field has the focus; the field argument below is
    // likewise 0 while a button has it.
    const int button = focus == kOnOk ? kOkButton : focus == kOnQuit ? kQuitButton : 0;
    switch (DialogStep(ctx, button, focus == kOnField ? kSpecField : 0, "File Maintenance")) {
      case kEventCloseBox:
      case kEventEscape:
        return false;
      case kEventEnter:
        // Enter accepts wherever the focus is, even on Quit; Space is what acts on the focused
        // button.
        return true;
      case kEventButton:
        if (DialogQuery(ctx, 1) == kQuitButton) return false;
        if (DialogQuery(ctx, 1) == kOkButton) return true;
        break;
      case kEventSpace:
        if (focus == kOnQuit) return false;
        if (focus == kOnOk) return true;
        break;
      case kEventEditField:
        focus = kOnField;
        break;
      case kEventTab:
      case kEventShiftTab:
      case kEventUp:
      case kEventDown:
        focus = (focus + 1) % 3;
        break;
      default:
        break;
    }
  }
}

bool DirectoryExists(Context& ctx, std::string dir) {
  if (dir.empty()) return true;  // the current directory
  // "\", "D:" and "D:\" stand as they are; "DIR\" is asked for as "DIR".
  const bool drive = dir.size() >= 2 && dir[1] == ':';
  // The limit keeps a bare root whole: "D:\" has 3 characters and "\" has 1, so neither is cut,
  // while "DIR\" with 4 loses its slash.
  if (dir.size() > (drive ? 3u : 1u) && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return ctx.files.drives().DirExists(dir);
}

}  // namespace

std::string SpecDirectory(const std::string& spec) {
  const size_t cut = spec.find_last_of("\\/");
  if (cut != std::string::npos) return spec.substr(0, cut + 1);
  if (spec.size() >= 2 && spec[1] == ':') return spec.substr(0, 2);
  return "";
}

SpecMatches MatchSpecification(Context& ctx, const std::string& spec) {
  SpecMatches out;
  std::string full;
  int code = 0;
  ExpandFileSpec(ctx.files.drives(), spec, "", full, code);
  // A missing directory is rejected here, so an empty name list can only mean that the directory
  // exists and holds no matching file.
  if (code == kSpecInvalid || code == kSpecNoDrive || !DirectoryExists(ctx, SpecDirectory(spec))) {
    out.rejected = true;
    return out;
  }
  for (const DirEntry& e : ctx.files.drives().Search(spec))
    if (!e.directory) out.names.push_back(e.name);
  return out;
}

void FileMaintenance(Context& ctx) {
  Routine routine(ctx, kProcFileMaintenance, kAreaStamps);
  LoadOptions(ctx);
  const std::string editor = Trim(ctx.options.editor_command);
  const std::string viewer = Trim(ctx.options.viewer_command);

  OpenDialog(ctx);
  Click(ctx);
  if (!AskSpecification(ctx)) {
    CloseWindow(ctx, kWindow);
    return;
  }
  // The field is read while its window is still open; each return below has to close the window
  // itself.
  const std::string spec = GetEditFieldText(ctx, kSpecField);
  const SpecMatches found = MatchSpecification(ctx, spec);
  if (found.rejected) {
    Click(ctx);
    AlertBox(ctx, "You selected a Non-Valad Path\\FileName.", 10, 15, 12, 62, "OK");
    CloseWindow(ctx, kWindow);
    return;
  }
  if (found.names.empty()) {
    Click(ctx);
    AlertBox(ctx, "No match to your file specification could be found.", 10, 10, 12, 70, "OK");
    CloseWindow(ctx, kWindow);
    return;
  }

  StatusMessage(ctx, "Shell to your Editor / View Selected File");
  Click(ctx);
  const int chosen = ListBox(ctx, found.names, 14, "File List");
  if (chosen == 0) {
    CloseWindow(ctx, kWindow);
    return;
  }
  // ListBox counts from 1 and gives 0 for no choice, so choice 1 is names[0].
  const std::string path = SpecDirectory(spec) + found.names[chosen - 1];
  Click(ctx);
  const int action =
      AlertBox(ctx, "Edit or View File:|" + path + "|", 10, 10, 13, 70, "Edit", "View", "Cancel");
  CloseWindow(ctx, kWindow);
  // Only View looks for "@INT", anywhere in the command and in any case; Edit runs its command as
  // it stands.
  if (action == 2 && Upper(viewer).find("@INT") != std::string::npos) {
    ViewFile(ctx, path);
    return;
  }
  if (action != 1 && action != 2) return;
  if (action == 1)
    RunOnFile(ctx, editor, path, "Text Editor");
  else
    RunOnFile(ctx, viewer, path, "Text Viewer");
  MouseShow(ctx);
  MenuClock(ctx, true);
}

}  // namespace cronella
