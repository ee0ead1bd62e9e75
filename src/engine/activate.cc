#include "engine/activate.h"

#include "data/callerlog.h"
#include "platform/procedures.h"
#include "support/text.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

// EVENT.SYS has no name in the failure handler's table; its failures show its path.
constexpr int kFileEventSys = kFileByPath;
constexpr int kWarningWindow = 2;


void Set(BoardLines& lines, int n, const std::string& text) {
  if (lines.size() <= static_cast<size_t>(n)) lines.resize(n + 1);
  lines[n] = text;
}

void WarningWindow(Context& ctx, int node) {
  OpenWindow(ctx, kWarningWindow, WindowSpec::At(8, 12, 13, 68).Colors(0, 7).Titled(" MESSAGE "));
  WindowColor(ctx, 12, 7);
  WindowLocate(ctx, 1, 24);
  WindowPrint(ctx, std::string(1, static_cast<char>(174)));
  WindowLocate(ctx, 1, 26);
  WindowPrint(ctx, "WARNING");
  WindowLocate(ctx, 1, 34);
  WindowPrint(ctx, std::string(1, static_cast<char>(175)));
  WindowSeparator(ctx, 2);
  WindowColor(ctx, 0, 7);
  const std::string lines[] = {"Cronella.dat does not contain at least one event for",
                               "the next 24 hour period. Turning OFF event operation",
                               "on Node " + std::to_string(node) + "."};
  for (int i = 0; i < 3; ++i) {
    WindowLocate(ctx, 3 + i, 3);
    WindowPrint(ctx, lines[i]);
  }
  ctx.video.Locate(22, 1);
  Click(ctx);
  TimedKeyWait(ctx);
  CloseWindow(ctx, kWarningWindow);
}

// PCBoard.dat's event off; the record's next event cleared. The lines as written.
BoardLines SwitchOff(Context& ctx, NodeRecord& record) {
  const std::string board = BoardPath(record.Path());
  // Read to the end as the activation reads it: a switch-off keeps every line too.
  BoardFile file = ReadBoardFile(ctx, board);
  BoardLines& lines = file.lines;
  Set(lines, kLineEventActive, "0");
  Set(lines, kLineEventTime, "00:00");
  record.event_time = lines[kLineEventTime];
  record.batch_file = "None";
  record.event_scheduled = "NO";
  RewriteBoardFile(ctx, board, file);
  return lines;
}

// PCBoard.dat as it was before the activation, byte for byte.
void PutBack(Context& ctx, const std::string& board, const std::string& before,
             ActivityLog& log) {
  try {
    ctx.files.Replace(board, before);
    log.Line("Put back " + board + ": EVENT.SYS could not be written");
  } catch (const Failure&) {
    log.Line("*** " + board + " NOT put back: it names an event EVENT.SYS does not run");
  }
}

}  // namespace

EventSysSettings EventSysSettingsOf(const Context& ctx) {
  return {ctx.dos, ctx.use_call, ctx.reload_board, ctx.board_batch};
}

std::string EventSysText(const NodeRecord& record, const EventSysSettings& s) {
  const std::string path = Fixed(record.node_path, 50);
  const std::string drive = Upper(path.substr(0, 2));
  const std::string cd = "CD " + Upper(path.substr(2));
  const std::string batch = Fixed(record.batch_file, 50);
  // 4DOS answers before the version is asked for, and then reads as 0.0.
  const int major = s.dos.four_dos ? 0 : (s.dos.major == 0 ? 1 : s.dos.major);
  const int minor = s.dos.four_dos ? 0 : s.dos.minor;

  std::vector<std::string> lines = {
      "ECHO OFF",
      "Rem * Node" + Signed(record.node_number) + " EVENT.SYS File",
      "Rem * This Event Will Be Executed At " + RTrim(record.event_time),
      "Rem * DOS Version " + std::to_string(major) + "." + std::to_string(minor) +
          " Detected By Cronella v3.1",
  };
  // CALL exists from DOS 4 on; without it DOS never comes back from the event's batch file.
  if ((major == 4 || major == 5) && s.use_call) {
    lines.push_back("Rem * Modified Batch File Command With 'CALL'");
    lines.push_back("CALL " + Trim(batch));
    lines.push_back(drive);
  } else {
    lines.push_back(drive);
    lines.push_back(cd);
    lines.push_back(batch);
    if (major == 4 || major == 5) lines.push_back("REM * Environment Set = 'NOCALL'");
  }
  if (s.reload_board) {
    lines.push_back(cd);
    lines.push_back(s.board_batch);
  } else {
    lines.push_back("REM * Environment Set = 'NOLOAD'");
  }
  return JoinLines(lines);
}

void RefuseControlCharacters(Context& ctx, const NodeRecord& record) {
  // A DOS name never holds a control character, and a bare CR in EVENT.SYS could be read as
  // a second command: such a schedule entry is a bad file name, before anything is written.
  for (const std::string& field :
       {record.batch_file, record.event_time, record.node_path, ctx.board_batch})
    if (HasControlCharacter(field))
      Guarded(ctx, kFileSchedule, [] { throw Failure{kBadFileName}; });
}

void SetEventLines(BoardLines& lines, const NodeRecord& record) {
  Set(lines, kLineEventActive, "-1");
  // Record fields are read as readers of the file read them: without trailing blanks.
  Set(lines, kLineEventTime, RTrim(record.event_time));
  Set(lines, kLineSlide, FlagLine(RTrim(record.slide_flag)));
  Set(lines, kLineSuspend, MinutesLine(RTrim(record.suspend_minutes)));
  Set(lines, kLineNoUpload, FlagLine(RTrim(record.no_upload_flag)));
  Set(lines, kLineNoUploadMinutes, MinutesLine(RTrim(record.no_upload_minutes)));
}

void ShowStep(const StatusFn& status, const std::string& text) {
  if (status) status(text);
}

ActivationStart StartActivation(Context& ctx, const NodeRecord& record, const StatusFn& status) {
  ActivationStart start;
  ShowStep(status, "Reading Environment");
  start.settings = EventSysSettingsOf(ctx);
  start.node_path = record.Path();
  start.board = BoardPath(start.node_path);
  RefuseControlCharacters(ctx, record);
  ShowStep(status, "Reading PCBoard.dat");
  start.file = ReadBoardFile(ctx, start.board);
  return start;
}

void ActivateEvent(Context& ctx, const NodeRecord& record, ActivityLog& log,
                   const StatusFn& status) {
  Routine routine(ctx, kProcActivateEvent, kAreaEvents);
  ActivationStart start = StartActivation(ctx, record, status);
  const EventSysSettings& settings = start.settings;
  const std::string& node_path = start.node_path;
  const std::string& board = start.board;
  BoardFile& file = start.file;
  // As it was, to put back when EVENT.SYS cannot follow: line 113 must never name an event
  // that EVENT.SYS does not run.
  const std::string before = *file.raw;
  SetEventLines(file.lines, record);
  ShowStep(status, "Writing PCBoard.dat");
  RewriteBoardFile(ctx, board, file);
  // Logged once EVENT.SYS is written too (or has failed): a log line written between the two
  // flushed rewrites would make the second flush write the log out as well.
  auto board_logged = [&] {
    log.Line("Set Event Status ON and Next Event to " + RTrim(record.event_time) + " in " +
             node_path + "\\PCBoard.dat");
    log.Line("Updated  " + node_path + "\\PCBOARD.DAT For Next Event.");
  };

  ShowStep(status, "Writing Event.sys");
  const std::string text = EventSysText(record, settings);
  const std::string event_sys = node_path + "\\EVENT.SYS";
  try {
    // Written from empty in one step: PCBoard never finds half a batch file.
    Guarded(ctx, kFileEventSys, [&] { ctx.files.Replace(event_sys, text); });
  } catch (const ProgramEnd&) {
    board_logged();
    PutBack(ctx, board, before, log);
    throw;
  } catch (const Failure&) {
    board_logged();
    PutBack(ctx, board, before, log);
    throw;
  }
  board_logged();
  log.Line("Updated " + event_sys + " with batch file " + Trim(record.batch_file));
}

void HoldEvent(Context& ctx, NodeRecord& record, ActivityLog& log, const std::string& until) {
  Routine routine(ctx, kProcDeactivateEvent, kAreaEvents);
  SwitchOff(ctx, record);
  log.Line("Event Status OFF until " + until +
           ": the clock shows the next event's time again before it is due");
}

void DeactivateEvent(Context& ctx, NodeRecord& record, int node) {
  Routine routine(ctx, kProcDeactivateEvent, kAreaEvents);
  const BoardLines lines = SwitchOff(ctx, record);
  NoEventNotice(ctx, lines, node);
}

void NoEventNotice(Context& ctx, const BoardLines& lines, int node) {
  const std::string stars(62, '*');
  AppendCallerLog(
      ctx, CallerLogName(lines),
      [&]() -> std::vector<std::string> {
        return {stars, LogStamp(ctx) + "Cronella",
                "    No Available Event - Shut down Event Activity", stars};
      },
      false);
  WarningWindow(ctx, node);
}

}  // namespace cronella
