// Arming a node's next event in PCBoard (its PCBoard.dat event lines and EVENT.SYS, the batch
// file PCBoard runs at the event time), and switching PCBoard's event off when there is none.
#pragma once

#include <functional>
#include <string>

#include "data/actlog.h"
#include "data/boardfile.h"
#include "data/nodecfg.h"
#include "platform/context.h"

namespace cronella {

/// Shows one status step (the reset run's Status window); may be empty.
using StatusFn = std::function<void(const std::string&)>;

/// The settings EVENT.SYS depends on.
struct EventSysSettings {
  DosInfo dos;
  bool use_call = true;
  bool reload_board = true;
  std::string board_batch = "BOARD";
};

/// The settings as read from the environment at start-up (held in ctx).
EventSysSettings EventSysSettingsOf(const Context& ctx);
/// The whole text of EVENT.SYS for the record's next event, CR LF after each line.
std::string EventSysText(const NodeRecord& record, const EventSysSettings& settings);
/// PCBoard.dat's event lines.
inline constexpr int kLineEventActive = 112;
inline constexpr int kLineEventTime = 113;
inline constexpr int kLineSuspend = 114;
inline constexpr int kLineNoUpload = 115;
inline constexpr int kLineSlide = 116;
inline constexpr int kLineNoUploadMinutes = 172;

/// A record field or BB:name holding a control character is failure 64 (file code 1), before
/// anything is written.
void RefuseControlCharacters(Context& ctx, const NodeRecord& record);
/// PCBoard.dat's event lines 112-116 and 172 set for the record's next event.
void SetEventLines(BoardLines& lines, const NodeRecord& record);

/// A step of an arming on its status line, where it has one.
void ShowStep(const StatusFn& status, const std::string& text);
/// What every arming starts from, whichever PCBoard the node runs: the settings of EVENT.SYS,
/// the record's texts checked, and the node's PCBoard.dat as read.
struct ActivationStart {
  EventSysSettings settings;
  std::string node_path, board;
  BoardFile file;
};
ActivationStart StartActivation(Context& ctx, const NodeRecord& record, const StatusFn& status);

/// ActivateEvent: PCBoard.dat's event lines, EVENT.SYS written from empty, three log lines.
/// All or nothing: when EVENT.SYS cannot be written, PCBoard.dat is put back as it was.
void ActivateEvent(Context& ctx, const NodeRecord& record, ActivityLog& log,
                   const StatusFn& status = {});
/// DeactivateEvent: PCBoard.dat's event off, the record's next event cleared ("00:00", "None",
/// "NO"; the caller writes it back), a note in the caller log and the warning window.
void DeactivateEvent(Context& ctx, NodeRecord& record, int node);
/// The event held off until `until` ("HH:MM"), after which a reset arms it safely: PCBoard.dat
/// as DeactivateEvent leaves it and the record cleared (the caller writes it back), one line in
/// the activity log; no caller-log note, no warning (the node has its events).
void HoldEvent(Context& ctx, NodeRecord& record, ActivityLog& log, const std::string& until);
/// What a switch-off tells: four lines in the caller log that PCBoard.dat's `lines` name, and
/// the warning window.
void NoEventNotice(Context& ctx, const BoardLines& lines, int node);

}  // namespace cronella
