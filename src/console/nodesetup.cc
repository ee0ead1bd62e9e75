// Node setup: adds a node (its PCBoard directory and first event) or changes a node's
// directory; on a fresh installation, the automatic installation of N nodes one after another.
#include "console/nodesetup.h"

#include <optional>

#include "console/editevent.h"
#include "console/editors.h"
#include "console/mainmenu.h"
#include "console/setup.h"
#include "data/actlog.h"
#include "data/boardfile.h"
#include "data/nodecfg.h"
#include "data/schedule.h"
#include "engine/arming.h"
#include "platform/procedures.h"
#include "support/text.h"
#include "toolkit/dialogs.h"
#include "toolkit/screens.h"

namespace cronella {

namespace {

std::string Number(int n) { return std::to_string(n); }

// The number typed in a form, rounded; an empty answer is 0.
int FormNumber(const std::string& answer) {
  const double v = RoundEven(NumericValue(answer));
  return v > 32767 ? 32767 : v < -32768 ? -32768 : static_cast<int>(v);
}

// The directory as typed, without surrounding blanks and without a trailing backslash: every
// file name is appended to it with one (a drive root "C:\" is kept as "C:").
std::string CleanPath(const std::string& typed) {
  std::string p = Trim(typed);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

enum class PathCheck { kFound, kMissing, kQuit };

// FileExists on the directory's PCBoard.dat. A drive that cannot be selected is the run-time
// error of a path check: the "Path Not Found!" alert, "Continue" asks again, "Quit" ends.
PathCheck CheckPath(Context& ctx, const std::string& path) {
  const std::string board = path + "\\PCBoard.dat";
  bool error = false;
  if (path.size() >= 2 && path[1] == ':') {
    const char drive = static_cast<char>(Upper(path.substr(0, 1))[0]);
    error = drive < 'A' || drive > 'Z' || !ctx.files.drives().Mapped(drive);
  }
  if (!error) {
    try {
      error = !ctx.files.drives().Resolve(board).has_value();
    } catch (const Failure&) {
      error = true;
    }
  }
  if (!error) return FileExists(ctx, board) ? PathCheck::kFound : PathCheck::kMissing;
  for (int i = 0; i < 3; ++i) Click(ctx);
  if (AlertBox(ctx, "Path Not Found!|", 10, 25, 12, 55, "Continue", "Quit") == 1)
    return PathCheck::kMissing;
  StatusMessage(ctx, "Aborted!");
  return PathCheck::kQuit;
}

// The path form until a directory with PCBoard.dat is given; nothing when it is left empty or
// the sysop quits. The form starts with `shown`.
std::optional<std::string> AskPath(Context& ctx, int node, bool new_node, const std::string& shown) {
  for (;;) {
    StatusMessage(ctx, (new_node ? " Setting up Event Information for Node " : " Editing Path Information for Node ") +
                    Number(node) + "   [ESC] to Exit");
    const std::string path = CleanPath(Question(ctx, kAskBoardPath, shown));
    StatusMessage(ctx, "");
    if (path.empty()) return std::nullopt;
    switch (CheckPath(ctx, path)) {
      case PathCheck::kFound:
        return path;
      case PathCheck::kQuit:
        return std::nullopt;
      case PathCheck::kMissing:
        break;
    }
  }
}

// Another console saved the node first: what this sysop typed is not saved yet, and nothing of
// the other save is undone. `theirs` is the node as it now is; a new node goes in as `next`,
// and not into the directory of the node just set up (its Cronella.dat would be replaced).
void ChangedNotice(Context& ctx, int node, bool new_node, const NodeRecord& theirs, int next,
                   bool same_directory) {
  std::string text;
  if (new_node && same_directory)
    text = "Node " + Number(node) + " was set up by another program|"
           "while you were entering it, in the directory you typed:|" + theirs.Path() +
           "||Your node is NOT saved yet.  Select Ok to give|"
           "Node " + Number(next) + " a directory of its own; your event|"
           "comes back as you typed it.  [ESC] leaves it.";
  else if (new_node)
    text = "Node " + Number(node) + " was set up by another program|while you were entering it, in|" +
           theirs.Path() +
           "||Your node is NOT saved yet.  Select Ok to go back|"
           "to it as you typed it: Save adds it as Node " + Number(next) + ",|"
           "[ESC] or Cancel leaves the nodes as they are.";
  else
    text = "Node " + Number(node) + " was changed by another program|"
           "while you were entering it: its directory is now|" + theirs.Path() +
           "||Your change is NOT saved yet.  Select Ok to go|"
           "back to it as you typed it: Enter saves it over|"
           "that directory, [ESC] leaves the node as it is.";
  Click(ctx);
  AlertBox(ctx, text, 6, 10, 16, 70, "Ok");
}

// The per-node setup; the node saved, or 0 when it was abandoned. After a save that found the
// node saved meanwhile by another console, the path form and the first event come back as typed.
int SetUpNode(Context& ctx, int node, bool new_node) {
  Routine routine(ctx, kProcAutoInstall, kAreaOptions);
  NodeRecord record = ReadNode(ctx, node);
  std::string shown = new_node ? "" : record.Path();
  EventEntry event;  // every field blank: the check boxes start clear
  for (;;) {
    const std::optional<std::string> path = AskPath(ctx, node, new_node, shown);
    if (!path) return 0;
    shown = *path;
    if (new_node && !EditEvent(ctx, 1, node, event)) {
      Click(ctx);
      return 0;
    }
    const SaveOutcome saved = SaveNodeSetup(ctx, node, new_node, *path, event, record);
    if (saved == SaveOutcome::kSaved) break;
    if (saved == SaveOutcome::kRefused) {
      NotSavedNotice(ctx, "Cronella.cfg", BackAsTyped(new_node ? "Your node" : "Your change"));
      continue;
    }
    const int next = new_node ? NodeCount(ctx) + 1 : node;
    const bool same_directory = Upper(record.Path()) == Upper(*path);
    ChangedNotice(ctx, node, new_node, record, next, same_directory);
    if (new_node) {
      node = next;
      record = ReadNode(ctx, node);
      if (same_directory) shown.clear();
    }
  }
  record = ReadNode(ctx, node);

  ActivityLog log(ctx, node);
  log.Separator();
  log.Line("Working on Node  " + Number(node) + "  at " + LogTime(ctx) + " on " + LogDate(ctx));
  log.Line("Editing Config file for node  " + Number(node) + " ");
  ArmingFor(ctx, record.Path())->Activate(ctx, node, record, log);
  log.Line("Node updated");
  return node;
}

// The nodes up to `count`: a node that another console added meanwhile counts among them.
void AutoInstall(Context& ctx) {
  StatusMessage(ctx, "Number Of Nodes : 0");
  const int count = FormNumber(Question(ctx, kAskNodeCount));
  if (count <= 0) return;
  StatusMessage(ctx, "");
  for (int node = 1; node <= count;) {
    const int saved = SetUpNode(ctx, node, true);
    if (saved == 0) return;
    node = saved + 1;
  }
}

}  // namespace

SaveOutcome SaveNodeSetup(Context& ctx, int node, bool new_node, const std::string& path,
                          const EventEntry& event, NodeRecord& record) {
  // The look at the configuration and the writes are one step for every other writer of
  // Cronella.cfg: another console's node setup, a reset writing a node's next event.
  bool written = false;
  const std::string config = NodeConfigPath(ctx);
  const bool done = GuardedSave(ctx, kFileNodeConfig, [&] {
    ctx.files.CheckAndWrite(config, [&] {
      const NodeRecord now = ReadNode(ctx, node);
      // A new node that another console added meanwhile would be silently replaced; another
      // console's new directory for this node would be undone.
      const bool theirs =
          new_node ? NodeCount(ctx) != node - 1 : now.Path() != record.Path();
      // The record as it is now: a reset may have armed another event meanwhile, which stays.
      record = now;
      if (theirs) return;
      if (new_node) {
        record.event_time = event.event_time;
        record.run_days = event.run_days;
        record.suspend_minutes = event.suspend_minutes;
        record.slide_flag = Upper(event.slide_flag);
        record.no_upload_flag = Upper(event.no_upload_flag);
        record.no_upload_minutes = event.no_upload_minutes;
        record.batch_file = event.batch_file;
        EventEntry first = event;
        first.batch_file = Trim(first.batch_file);
        WriteSchedule(ctx, SchedulePath(path), {first});
      }
      record.node_number = static_cast<int16_t>(node);
      record.node_path = path;
      record.board_tag = "PCB";
      WriteNode(ctx, node, record);
      UpdateNodeCount(ctx);
      written = true;
    });
  });
  return !done ? SaveOutcome::kRefused : written ? SaveOutcome::kSaved : SaveOutcome::kChanged;
}

void NodeSetup(Context& ctx) {
  Routine routine(ctx, kProcNodeSetup, kAreaMain);
  // Opened for update, as BASIC opens it: a missing file is made empty, under the lock of
  // every writer of it.
  Guarded(ctx, kFileNodeConfig, [&] {
    const std::string config = NodeConfigPath(ctx);
    if (ctx.files.IsFile(config))
      ctx.files.OpenRandom(config);
    else
      ctx.files.CheckAndWrite(config, [&] { ctx.files.OpenRandom(config); });
  });
  RedrawMainScreen(ctx);
  if (NodeCount(ctx) == 0) {
    Click(ctx);
    const int answer = AlertBox(
        ctx,
        "New instalation detected! ||AUTO INSTALL will set up all nodes with the defaults you|"
        "specify in the next few screens. Auto Install will set|"
        "up one event for each node for you.  You may then add more|"
        "at another time.|||Select Ok to Auto Install Now or Quit to Exit Auto Install|",
        7, 9, 19, 69, "Ok", "Quit");
    if (answer == 1) return AutoInstall(ctx);
    if (answer == 2) return;
  }
  for (;;) {
    const int count = NodeCount(ctx);
    const int listed = count >= 1 ? ReadNode(ctx, 1).node_count : 0;
    StatusMessage(ctx, "Number Of Nodes : " + Number(listed));
    const int node = FormNumber(Question(ctx, kAskNodeNumber));
    if (node <= 0) {
      Click(ctx);
      return;
    }
    if (node > count + 1) continue;
    StatusMessage(ctx, "");
    Click(ctx);
    const bool new_node = node == count + 1;
    if (AlertBox(ctx, (new_node ? "Add Node" : "Edit Node") + Signed(node), 10, 25, 12, 55, "Yes",
                 "No") != 1)
      return;
    SetUpNode(ctx, node, new_node);
    return;
  }
}

}  // namespace cronella
