// Program-wide state and the platform services, passed by reference everywhere. Tests build
// one with fakes. There are no other globals.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/video.h"

namespace cronella {

struct Context;
class ToolkitState;  // the window toolkit's open windows and controls (src/toolkit)

/// File codes: set before each file operation so that a failure can name its file.
enum FileCode : int {
  kFileSchedule = 1,        // node directory + "\Cronella.dat"
  kFileScheduleBackup = 2,  // node directory + "\Cronella.da$"
  kFileBoard = 3,           // node directory + "\PCBoard.dat"
  kFileBoardBackup = 4,     // node directory + "\PCBoard.da$"
  kFileNodeConfig = 5,      // home + "Cronella.cfg"
  kFileOptions = 6,         // home + "Cronella.opt"
  kFileEventBat = 7,        // node directory + "\Event.bat"
  kFileEditorHelp = 8,
  kFileHotKeysHelp = 9,
  kFileMenuHelp = 10,
  kFileMonthlyHelp = 11,
  kFileMonthly = 13,        // home + "Cronella.mth"
  kFileCallerLog = 14,      // "Caller Log"
  kFileCommandHelp = 15,
  kFileDoc = 16,
  kFileQConfigHelp = 17,
  /// A file with no code in the table (an activity log, EVENT.SYS): a failure names its path.
  kFileByPath = 0,
};

/// The failure handler of the running program, installed by main. `Handle` returns only when
/// the failed operation is to be run again (a permission-denied retry); otherwise it ends the
/// run by throwing ProgramEnd.
class FailureHandler {
 public:
  virtual ~FailureHandler() = default;
  /// The common handler, for the area in ctx.area.
  virtual void Handle(Context& ctx, int number) = 0;
  /// The minimal handler of the small shared routines.
  virtual void HandleMinimal(Context& ctx, int number) = 0;
  /// The trap of the date routines.
  virtual void HandleDateTime(Context& ctx, int number) = 0;
};

/// The 29-byte options record, held in memory for the whole run (file format in
/// data/options.h).
struct OptionsRecord {
  std::string opt_version = std::string(5, '\0');
  char sound_flag = '0';
  std::string editor_command = std::string(8, ' ');
  std::string viewer_command = std::string(8, ' ');
  int16_t log_max_kbytes = 0;
  char memory_display_flag = '0';
  int16_t burn_minutes = 0;
  int16_t tone_frequency = 0;
};

/// What the node's DOS reports (CRONELLA_DOSVER), and the presence queries.
struct DosInfo {
  int major = 5;
  int minor = 0;
  bool four_dos = false;
  bool sharing = true;
  bool netware = false;
  bool desqview = false;
  /// From CRONELLA_DOSVER: "6.22", "4.01", "3.30", "4DOS"; unset or unreadable gives 5.0.
  static DosInfo FromText(const char* text);
};

struct Context {
  Context(FileSystem& f, Clock& c, Video& v, Console& con) : files(f), clock(c), video(v), console(con) {}

  // Services.
  FileSystem& files;
  Clock& clock;
  Video& video;
  Console& console;
  std::vector<std::string> environment;  // "NAME=value", in order
  DosInfo dos;

  // Failure state: read only by the handler.
  int file_code = 0;
  /// The failed operation's file (DOS path, "" when it was on none) and, for a permission
  /// denial that no wait can end, why (Failure::lasting); set for the handler by the guard.
  std::string failed_file;
  std::string lasting_denial;
  /// What holds a refusal that waiting may end, when known (Failure::holder).
  std::string denial_holder;
  /// The failed operation failed before and the handler had it run again.
  bool retrying = false;
  /// A console save is in hand (GuardedSave): a permission denial the handler gives up on
  /// ends the save (SaveRefused), not the run, so that what the sysop typed is kept.
  bool save_in_hand = false;
  int procedure = 0;
  int area = 1;
  std::array<int, 8> retries{};  // per area 1-7
  FailureHandler* handler = nullptr;

  // Program-wide settings.
  std::string home;  // empty, or ends with a backslash
  bool use_call = true;
  bool reload_board = true;
  std::string board_batch = "BOARD";
  bool super_shell = false;
  bool no_share_check = false;
  /// NODEWIDE: on a PCBoard 15.x node, lines 114, 115 and 172 (which hold for all of its
  /// events) are written from each event we arm.
  bool node_wide = false;
  OptionsRecord options;
  /// NodePath of the node record currently in memory (the handler's "node directory"), and
  /// that record's number (0 before one is read).
  std::string node_path;
  int node = 0;
  /// The caller log looked for last: the handler names it after "Caller Log".
  std::string caller_log;
  /// Exit code when the run ends on a failure or a refusal. A node wait sets its "not
  /// reached" code, so a batch file never takes a wait that did not watch as a success.
  int refusal_exit_code = 0;

  /// Called about twice a second while the program waits for input (the menu clock).
  std::function<void()> idle;

  /// Lines for standard error held while a terminal shows the screen (written over it they
  /// would scroll it); the host writes them once it has given the terminal back.
  std::vector<std::string> stderr_after_screen;

  /// Owned by the toolkit, created on first use.
  std::shared_ptr<ToolkitState> toolkit;
};

/// Sets the procedure number and program area for a routine's lifetime.
class Routine {
 public:
  Routine(Context& ctx, int procedure, int area)
      : ctx_(ctx), procedure_(ctx.procedure), area_(ctx.area) {
    ctx.procedure = procedure;
    ctx.area = area;
  }
  ~Routine() {
    ctx_.procedure = procedure_;
    ctx_.area = area_;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

 private:
  Context& ctx_;
  int procedure_;
  int area_;
};

/// Runs a file operation; on a failure the installed handler either ends the run or returns,
/// and then the operation runs again from its start. Without a handler the failure goes on up.
/// Memory exhausted inside the operation is failure 7, as out of string space was.
template <class F>
auto Guarded(Context& ctx, int file_code, F&& op) -> decltype(op()) {
  for (bool again = false;; again = true) {
    ctx.file_code = file_code;
    int number = 0;
    try {
      return op();
    } catch (const Failure& f) {
      if (!ctx.handler) throw;
      number = f.number;
      ctx.failed_file = f.file;
      ctx.lasting_denial = f.lasting;
      ctx.denial_holder = f.holder;
    } catch (const std::bad_alloc&) {
      if (!ctx.handler) throw Failure{kOutOfMemory};
      number = kOutOfMemory;
      ctx.failed_file.clear();
      ctx.lasting_denial.clear();
      ctx.denial_holder.clear();
    }
    ctx.retrying = again;
    ctx.handler->Handle(ctx, number);
  }
}

/// As Guarded, for a console save of what the sysop typed: false when the handler gave up on
/// a permission denial (its retries ended, or no wait can end it), and the run goes on.
template <class F>
bool GuardedSave(Context& ctx, int file_code, F&& op) {
  struct InHand {
    Context& ctx;
    bool outer;
    ~InHand() { ctx.save_in_hand = outer; }
  } in_hand{ctx, ctx.save_in_hand};
  ctx.save_in_hand = true;
  try {
    Guarded(ctx, file_code, op);
  } catch (const SaveRefused&) {
    return false;
  }
  return true;
}

/// As Guarded, for the small shared routines, whose failures get the minimal handler.
template <class F>
auto GuardedMinimal(Context& ctx, F&& op) -> decltype(op()) {
  try {
    return op();
  } catch (const Failure& f) {
    if (!ctx.handler) throw;
    ctx.failed_file = f.file;
    ctx.lasting_denial = f.lasting;
    ctx.denial_holder = f.holder;
    ctx.handler->HandleMinimal(ctx, f.number);
    throw ProgramEnd{0};
  }
}

/// Shows the screen and waits up to `seconds`, ending early on a key (or, with
/// `mouse_ends`, a mouse movement). Returns the key, or 0. Logic pauses always wait.
int PauseLogic(Context& ctx, double seconds, bool mouse_ends = false);
/// A pause that only holds a message for a reader: skipped without a terminal.
int PauseForReader(Context& ctx, double seconds, bool mouse_ends = false);
/// One line for standard error: at once without a terminal, else after the screen.
void ReportOnStderr(Context& ctx, const std::string& line);
/// Waits up to `timeout` seconds for one input event, then lets the idle work run (the menu
/// clock) whether or not something came, so that a stream of mouse reports never stops it.
bool PollInput(Context& ctx, InputEvent* event, double timeout);
/// A key if one is waiting, else 0 (mouse events are taken in passing).
int ReadKeyNoWait(Context& ctx);
/// A tone through the backend (its duration is slept by the backend, never longer).
void Tone(Context& ctx, int hz, double ticks, bool always = true);

}  // namespace cronella
