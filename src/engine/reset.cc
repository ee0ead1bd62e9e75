#include "engine/reset.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "data/actlog.h"
#include "data/boardfile.h"
#include "data/nodecfg.h"
#include "data/schedule.h"
#include "engine/activate.h"
#include "engine/arming.h"
#include "engine/nodestate.h"
#include "engine/select.h"
#include "engine/status.h"
#include "engine/wallclock.h"
#include "platform/procedures.h"
#include "support/text.h"
#include "toolkit/dialogs.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kPreCheckAttempts = 20;
constexpr double kRetrySeconds = 5;
constexpr int kErrorWindow = 6;

std::string Number(int n) { return std::to_string(n); }

void ErrorText(Context& ctx, int row, int col, const std::string& text) {
  WindowLocate(ctx, row, col);
  WindowPrint(ctx, text);
}

// After 20 failed pre-check attempts: the node is not updated, the run goes on.
void FileErrorReport(Context& ctx, ActivityLog& log) {
  log.Separator();
  log.Line("* File Error * " + LogTime(ctx) + " on " + LogDate(ctx));
  CloseStatusWindow(ctx);
  OpenWindow(ctx, kErrorWindow,
             WindowSpec::At(10, 10, 16, 70).Text(4, 7).Highlight(4).Modeless().Frame(2).Titled(
                 " ERROR! "));
  WindowColor(ctx, 0, 7);
  ErrorText(ctx, 2, 2, "    While checking for needed files for this node Cronella");
  ErrorText(ctx, 3, 2, "has Found that either Cronella.dat or PCBoard.dat does not");
  ErrorText(ctx, 4, 2, "exist.  Please replace these files and try again.");
  WindowColor(ctx, 20, 7);
  ErrorText(ctx, 6, 23, "* Restore Failed *");
  log.Line("*** Update NOT Successful ***");
  log.Separator();
  Tone(ctx, 1000, 3);
  PauseLogic(ctx, kRetrySeconds);
  CloseWindow(ctx, kErrorWindow);
}

// A schedule too short to hold one event ends the whole program.
[[noreturn]] void FormatError(Context& ctx, ActivityLog& log, const std::string& schedule) {
  log.Line("*** ERROR Can not continue. " + schedule + " NOT in Proper FORMAT!");
  Video& v = ctx.video;
  v.Color(7, 0);
  v.Clear();
  v.Color(20, 0);
  v.Print(" ERROR ", true);
  v.Color(7, 0);
  v.Print("   Can not continue. " + schedule + " NOT in Proper FORMAT or no events!", true);
  v.Print("   See Cronella.doc for the file format.", true);
  Tone(ctx, 1800, 5);
  Tone(ctx, 1000, 3);
  throw ProgramEnd{ctx.refusal_exit_code};
}

// A backup that failed for a reason a retry cannot mend (a full disk, a device error, the
// mode bits) goes to the failure handler naming the file, not to "does not exist" after 20
// attempts. A file that vanished or is held by another program is tried again.
bool BackedUp(Context& ctx, int file_code, const std::function<Failure()>& copy) {
  ctx.file_code = file_code;
  const Failure failure = copy();
  if (failure.number == 0) return true;
  const bool passing = failure.number == kFileNotFound || failure.number == kPathNotFound ||
                       (failure.number == kPermissionDenied && failure.lasting.empty());
  if (!passing) Guarded(ctx, file_code, [&failure] { throw failure; });
  return false;
}

// A file that the mode bits hide (behind a directory this user may not enter) does not appear
// by waiting: the failure handler names it at once. A missing file is looked for again.
void NotHidden(Context& ctx, int file_code, const std::string& path) {
  Failure failure{0};
  try {
    ctx.files.Length(path);
    return;
  } catch (const Failure& f) {
    failure = f;
  }
  if (failure.number == kPermissionDenied && !failure.lasting.empty())
    Guarded(ctx, file_code, [&failure] { throw failure; });
}

// Both files present and both backups made. Event.bat, the copy of EVENT.SYS that PCBoard ran,
// goes: its absence is what the node waits look for.
bool PreCheckAttempt(Context& ctx, const std::string& node_path, bool removes_event_bat,
                     std::optional<std::string> board_bytes) {
  const std::string schedule = SchedulePath(node_path);
  const std::string board = BoardPath(node_path);
  ctx.file_code = kFileSchedule;
  const bool schedule_there = FileExists(ctx, schedule) != 0;
  ctx.file_code = kFileBoard;
  const bool board_there = FileExists(ctx, board) != 0;
  ctx.file_code = kFileEventBat;
  const std::string event_bat = node_path + "\\Event.bat";
  if (removes_event_bat && FileExists(ctx, event_bat)) DeleteFile(ctx, event_bat);
  if (!schedule_there) NotHidden(ctx, kFileSchedule, schedule);
  if (!board_there) NotHidden(ctx, kFileBoard, board);
  if (!schedule_there || !board_there) return false;
  if (!BackedUp(ctx, kFileScheduleBackup, [&] {
        return CopyFileFailure(ctx, schedule, ScheduleBackupPath(node_path));
      }))
    return false;
  // A file that is no PCBoard.dat (a NUL, far too many lines) is refused before its backup
  // is made: the backup may be the sysop's last good copy. The backup is what was checked:
  // on the first attempt, what the node's first look read a moment ago.
  const std::string checked = CheckedBoardBytes(
      ctx, board_bytes ? std::move(*board_bytes)
                       : Guarded(ctx, kFileBoard, [&] { return ctx.files.ReadAll(board); }));
  return BackedUp(ctx, kFileBoardBackup, [&] {
    return CopyDataFailure(ctx, checked, BoardBackupPath(node_path));
  });
}

// The node chosen in the list box, or 0 when the sysop cancels.
int ChooseNode(Context& ctx, int count) {
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i) items.push_back("Node " + Number(i));
  StatusMessage(ctx, std::string("Select Node to Reset   [TAB], [") + static_cast<char>(24) + "], [" +
                      static_cast<char>(25) + "], [Enter] or [ESC]");
  Click(ctx);
  const int choice = ListBox(ctx, items, 14, "Select Node");
  if (choice < 1 || choice > count) return 0;
  StatusMessage(ctx, "");
  return choice;
}

// How a reset treats the node's Event.bat, the sign that the node is in its event.
enum class EventBat {
  kDelete,        // the node's own batch file: a left-over Event.bat goes, a running one stays
  kSpareInEvent,  // a reset of all nodes or the console's: a node in its event is left alone
  kKeep,          // the re-arming run: never deletes it
};

bool InItsEvent(Context& ctx, const NodeRecord& record, int n) {
  // A node without an Event.bat is in no event: nothing more of it is read for that.
  if (!ctx.files.ModifiedTime(record.Path() + "\\Event.bat")) return false;
  return InItsEvent(ReadNodeFacts(ctx, record, n, MonthlyFacts{}), ctx.clock.EpochSeconds());
}

// The node's own reset leaves the Event.bat that DOS still runs; its arming, in a later second
// than that Event.bat was written, rewrites PCBoard.dat and so marks it spent for the waits.
void AfterEventBat(Context& ctx, const std::string& node_path) {
  const std::optional<int64_t> bat = ctx.files.ModifiedTime(node_path + "\\Event.bat");
  // A DOS clock far ahead of the host's is not waited for.
  for (int i = 0; bat && i < 12 && ctx.clock.EpochSeconds() <= *bat; ++i) ctx.clock.Sleep(0.25);
}

// True when the node was brought up to date (or left in its event).
bool ResetOne(Context& ctx, int n, int count, bool write_back, EventBat event_bat) {
  StatusMessage(ctx, "Processing Node " + Number(n) + " of " + Number(count) + " Nodes");
  NodeRecord record = ReadNode(ctx, n);
  const std::string node_path = record.Path();
  OpenStatusWindow(ctx);
  WindowLocate(ctx, 2, 12);
  WindowColor(ctx, 0, 7);
  WindowPrint(ctx, " Working on Node " + Number(n));

  auto status = [&ctx](const std::string& text) { StatusStep(ctx, text); };
  ActivityLog log(ctx, n, status);
  // Which PCBoard the node runs; when PCBoard.dat cannot be read yet, decided after the
  // pre-check has waited for it.
  std::optional<std::string> board_bytes;
  std::unique_ptr<Arming> arming = ArmingIfReadable(ctx, node_path, &board_bytes);
  log.Separator();
  log.Line("Working on Node " + Number(n) + " at " + LogTime(ctx) + " on " + LogDate(ctx) +
           (arming ? arming->HeaderNote() : ""));

  const bool down = ReadEventMarkers(ctx, node_path).Down();
  if (event_bat == EventBat::kSpareInEvent && down && InItsEvent(ctx, record, n)) {
    // Its Event.bat stays, so that the waits still see it down; its own batch file re-arms it.
    log.Line("Node " + Number(n) + " is in its event: left as it is");
    CloseStatusWindow(ctx);
    return true;
  }
  StatusStep(ctx, "Checking For Files ......");
  bool ready = false;
  for (int attempt = 1; attempt <= kPreCheckAttempts; ++attempt) {
    if ((ready = PreCheckAttempt(ctx, node_path,
                                 event_bat != EventBat::kKeep && !down &&
                                     (!arming || arming->ResetRemovesEventBat()),
                                 std::exchange(board_bytes, std::nullopt))))
      break;
    if (attempt < kPreCheckAttempts) {
      StatusStep(ctx, "File Access Error. RETRY" + Signed(attempt + 1));
      PauseLogic(ctx, kRetrySeconds);
    }
  }
  if (!ready) {
    PauseLogic(ctx, kRetrySeconds);
    FileErrorReport(ctx, log);
    return false;
  }

  if (!arming) arming = ArmingFor(ctx, node_path);
  if (down && !arming->Pcb15()) AfterEventBat(ctx, node_path);
  bool armed = true;
  const std::string schedule = SchedulePath(node_path);
  // The read, the write-back and the arming are one step for the other writers of the file
  // (a console saving it, another reset): nothing saved meanwhile is undone by this arming.
  auto read_and_arm = [&] {
    StatusStep(ctx, "Reading Cronella.dat");
    const std::string text = Guarded(ctx, kFileSchedule, [&] { return ctx.files.ReadAll(schedule); });
    const TakenSchedule taken = TakeSchedule(text, false);
    if (taken.refusal == TakenSchedule::kTooShort) FormatError(ctx, log, schedule);
    if (taken.refusal == TakenSchedule::kFailed)
      Guarded(ctx, kFileSchedule, [&] { throw Failure{taken.failure, schedule}; });
    const std::vector<EventEntry>& entries = taken.entries;
    for (size_t i = 0; i < taken.skipped.size(); ++i)
      log.Line("Skipped Event" + Signed(static_cast<long long>(taken.skipped[i])) + " of " +
               schedule + ": its time " + RTrim(taken.skipped_times[i]) + " is not HH:MM");
    if (entries.size() >= 2) StatusStep(ctx, "Sorting Cronella.dat");
    if (write_back && taken.read.Partial()) {
      // The lines of an unfinished entry cannot be written back whole: the file stays.
      log.Line("NOT Sorted " + schedule + ": it ends inside an event");
    } else if (write_back) {
      StatusStep(ctx, "Writing Cronella.dat");
      const std::string backup = ScheduleBackupPath(node_path);
      ctx.file_code = kFileScheduleBackup;
      CopyFile(ctx, schedule, backup);
      log.Line("Backed Up " + schedule + " AS " + backup);
      if (!taken.count_agrees)
        log.Line("Count line of " + schedule + " was" + Signed(taken.read.count_line) + ", now" +
                 Signed(static_cast<long long>(entries.size())));
      // The rewrite replaces the file in one step, so it needs no delete before it.
      WriteSchedule(ctx, schedule, entries);
      log.Line("Sorted " + schedule);
    }

    const ArmingPlan plan = SelectAndRecord(ctx, n, record, entries, log);
    if (plan.kind == ArmingPlan::kArm) {
      if (!(armed = arming->Activate(ctx, n, record, log, status))) return;
      StatusStep(ctx, "All Done!");
    } else if (plan.kind == ArmingPlan::kHold && !arming->Pcb15()) {
      HoldEvent(ctx, record, log, HourMinute(WallAt(plan.until).minute));
      WriteNodeEvent(ctx, n, record);
    } else {
      if (!(armed = arming->Deactivate(ctx, record, n, log))) return;
      WriteNodeEvent(ctx, n, record);
    }
  };
  Guarded(ctx, kFileSchedule, [&] { ctx.files.CheckAndWrite(schedule, read_and_arm); });
  if (!armed) {
    CloseStatusWindow(ctx);
    return false;
  }
  CloseStatusWindow(ctx);
  log.Line("Node Updated Successfully");
  return true;
}

}  // namespace

namespace {

bool ResetDesignated(Context& ctx, const std::string& designation, bool batch_mode,
                     bool write_back, EventBat event_bat) {
  Routine routine(ctx, kProcResetNode, kAreaReset);
  const int count = NodeCount(ctx);
  if (batch_mode && !write_back) ScreenStartup(ctx);
  if (count >= 1) ReadNode(ctx, 1);

  double node = 0;
  if (Trim(designation) == "Menu" && !batch_mode) {
    node = ChooseNode(ctx, count);
    if (node == 0) return false;
  } else {
    node = RoundEven(NumericValue(designation));
  }
  if (node < 1 || node > count) {
    CommandSyntaxWindow(ctx);
    return false;
  }
  return ResetOne(ctx, static_cast<int>(node), count, write_back, event_bat);
}

}  // namespace

bool ResetNode(Context& ctx, const std::string& designation, bool batch_mode, bool write_back) {
  return ResetDesignated(ctx, designation, batch_mode, write_back,
                         batch_mode ? EventBat::kDelete : EventBat::kSpareInEvent);
}

bool RearmNode(Context& ctx, int n) {
  return ResetDesignated(ctx, Number(n), false, false, EventBat::kKeep);
}

ResetRun ResetAllNodes(Context& ctx, bool write_back) {
  Routine routine(ctx, kProcResetAllNodes, kAreaReset);
  ResetRun run;
  const int count = NodeCount(ctx);
  if (count < 1) {
    NoNodeNotice(ctx);
    return run;
  }
  run.nodes = count;
  ReadNode(ctx, 1);
  ScreenStartup(ctx);
  for (int i = 1; i <= count; ++i) {
    DrawProgressBar(ctx, i, count);
    bool done = false;
    try {
      // The count and the first record were read for the whole run.
      Routine node(ctx, kProcResetNode, kAreaReset);
      done = ResetOne(ctx, i, count, write_back, EventBat::kSpareInEvent);
    } catch (const ProgramEnd&) {
      // The failure is logged and shown already; the other nodes still get armed.
      CloseStatusWindow(ctx);
    }
    if (done) continue;
    run.failed.push_back(i);
    if (run.first_failed == 0) run.first_failed = i;
  }
  return run;
}

}  // namespace cronella
