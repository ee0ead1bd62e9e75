/*
 * Arms and switches off a PCBoard 15.x node's event in EVENT.DAT, and reads that state back for
 * judging and display. Both changes go through UnderLock, which reads and parses the file under
 * its lock, so a plan is made from the same bytes its writes then apply to. Refusals travel out of
 * the lock as text and become a log line and a false return, while file failures are thrown. The
 * viewing half takes no lock and writes nothing: ViewPcb15 collects the facts, and ArmedFrom15
 * lays them over the 14.5 reading.
 */
#include "engine/arm15.h"

#include <algorithm>

#include "engine/preview.h"
#include "platform/procedures.h"
#include "support/text.h"

namespace cronella {

namespace {

// 1439, the minute of 23:59. An end time is capped here because a record carries a single date and
// its window cannot run into the next day.
constexpr int kLastMinute = 23 * 60 + 59;

// Nothing was written: the log and standard error say why, naming the file.
bool Refuse(Context& ctx, ActivityLog& log, int node, const std::string& file,
            const std::string& why) {
  log.Line("*** NOT Updated: " + file + " " + why);
  ReportOnStderr(ctx, "cronella: node " + std::to_string(node) + ": " + file + ": " + why +
                          "; nothing written");
  return false;
}

// The index is the line number itself, so a short file is grown to n + 1 elements, with empty
// lines filling the gap.
void SetLine(BoardLines& lines, int n, const std::string& text) {
  if (lines.size() <= static_cast<size_t>(n)) lines.resize(n + 1);
  lines[n] = text;
}

// EVENT.DAT read and checked under our lock, then `change` with the file as read; a damaged
// file is `refusal`, and nothing is written.
void UnderLock(Context& ctx, const std::string& path, std::string& refusal,
               const std::function<void(const EventDat&)>& change) {
  Guarded(ctx, kFileByPath, [&] {
    ctx.files.CheckAndWrite(path, [&] {
      const std::string bytes = Guarded(ctx, kFileByPath, [&] { return ctx.files.ReadAll(path); });
      std::string why;
      const std::optional<EventDat> dat = EventDat::Parse(bytes, &why);
      // `change` is skipped on damage, so callers must test `refusal` before they use anything
      // `change` would have set.
      if (!dat) {
        refusal = "is damaged: " + why;
        return;
      }
      change(*dat);
    });
  });
}

// Slots count from 0 in the code and from 1 in the log: slot 63 is reported as record 64.
std::string RecordNumber(int r) { return std::to_string(r + 1); }

}  // namespace

std::optional<EventRecord> EventRecordFor(const NodeRecord& record, const CivilDate& today,
                                          const std::string& now) {
  const std::string time = FieldText(record.event_time);
  const int begin = EventClockMinute(time);
  // The exact length matters because the next comparison is on text: "4:00" has four characters
  // and is turned down, as it would sort after "22:00".
  if (begin < 0 || time.size() != kEventTimeSize) return std::nullopt;
  // Both sides are zero-padded HH:MM, so text order is time order. A time equal to now counts as
  // past: 23:30 armed at 23:30 goes to tomorrow.
  const CivilDate date = time > now.substr(0, kEventTimeSize) ? today : today.Next();
  EventRecord r;
  r.mode = Upper(FieldText(record.slide_flag)) == "Y" ? 'S' : 'E';
  // One bit for the weekday of the chosen date, not the schedule's RunDays: Sunday gives 0x01,
  // Tuesday 0x04.
  r.days = static_cast<uint8_t>(1u << PcbWeekday(date.Julian()));
  r.begin = time;
  // A fixed event at 02:00 ends at 03:00; one at 23:30 would reach minute 1470 and is cut to
  // 23:59.
  r.end = EventClockText(r.mode == 'S' ? kLastMinute
                                       : std::min(begin + kFixedEventWindow, kLastMinute));
  r.date = date.RecordText();
  return r;
}

// True means armed and logged. False means refused with nothing written; a failed read or write
// leaves as an exception instead.
bool Activate15(Context& ctx, const Pcb15Files& where, int node, const NodeRecord& record,
                ActivityLog& log, const StatusFn& status) {
  Routine routine(ctx, kProcActivateEvent, kAreaEvents);
  ActivationStart start = StartActivation(ctx, record, status);
  const EventSysSettings& settings = start.settings;
  const std::string& node_path = start.node_path;
  const std::string& board = start.board;
  BoardFile& file = start.file;
  if (where.batch_dir.empty())
    return Refuse(ctx, log, node, board, "names no directory for event batch files (line 231)");
  const std::optional<EventRecord> ours =
      EventRecordFor(record, CivilDate::FromText(ctx.clock.DateText()), ctx.clock.TimeText());
  if (!ours)
    return Refuse(ctx, log, node, where.event_dat,
                  "cannot hold the event time " + FieldText(record.event_time) + " (not HH:MM)");

  const std::string batch = EventBatchPath(where.batch_dir, OurBatchName(node), node);
  const std::string text = EventSysText(record, settings);
  std::string refusal;
  int armed = -1;
  ShowStep(status, "Writing EVENT.DAT");
  UnderLock(ctx, where.event_dat, refusal, [&](const EventDat& dat) {
    const EventDatPlan plan = PlanArm(dat, node, *ours);
    if (!plan.refusal.empty()) {
      refusal = plan.refusal;
      return;
    }
    // EVENT.DAT's own bytes first, so that a file we may not write stops the arming before
    // anything else is written; the active bit last, once PCBoard can find the batch file.
    std::vector<EventDatWrite> first, last;
    // Writes that only set bits are held back for the end; the others keep their planned order.
    for (const EventDatWrite& w : plan.writes) (w.set_bits ? last : first).push_back(w);
    ApplyEventDatWrites(ctx, where.event_dat, dat.length(), first);
    Guarded(ctx, kFileByPath, [&] { ctx.files.Replace(batch, text); });
    if (ctx.node_wide) {
      SetLine(file.lines, kLineSuspend, MinutesLine(RTrim(record.suspend_minutes)));
      SetLine(file.lines, kLineNoUpload, FlagLine(RTrim(record.no_upload_flag)));
      SetLine(file.lines, kLineNoUploadMinutes, MinutesLine(RTrim(record.no_upload_minutes)));
      RewriteBoardFile(ctx, board, file);
    }
    ApplyEventDatWrites(ctx, where.event_dat, dat.length(), last);
    // Set only after the last write, so the log below names a record that was really armed.
    armed = plan.record;
  });
  if (!refusal.empty()) return Refuse(ctx, log, node, where.event_dat, refusal);

  log.Line("Set Event ON in " + where.event_dat + " record " + RecordNumber(armed) +
           " for Node " + std::to_string(node) + ": " + ours->begin + "-" + ours->end + " on " +
           ours->date + (ours->mode == 'S' ? ", sliding" : ""));
  if (ctx.node_wide)
    log.Line("Updated  " + node_path + "\\PCBOARD.DAT lines 114, 115 and 172 (NODEWIDE).");
  // The sysop's switch, which we never set: while it is off the node runs none of its events.
  if (NumericValue(Trim(file.lines.size() > kLineEventActive ? file.lines[kLineEventActive] : "")) == 0)
    log.Line("Line 112 of " + board + " is 0: PCBoard 15.x runs none of this node's events");
  log.Line("Updated " + batch + " with batch file " + Trim(record.batch_file));
  return true;
}

bool Deactivate15(Context& ctx, const Pcb15Files& where, NodeRecord& record, int node,
                  ActivityLog& log) {
  Routine routine(ctx, kProcDeactivateEvent, kAreaEvents);
  // Read before EVENT.DAT is touched: an unreadable PCBoard.dat stops the switch-off early, and
  // its lines are needed later to find the caller log.
  const BoardFile file = ReadBoardFile(ctx, BoardPath(record.Path()));
  std::string refusal;
  int found = -1;
  UnderLock(ctx, where.event_dat, refusal, [&](const EventDat& dat) {
    const EventDatPlan plan = PlanSwitchOff(dat, node);
    ApplyEventDatWrites(ctx, where.event_dat, dat.length(), plan.writes);
    found = plan.record;
  });
  if (!refusal.empty()) return Refuse(ctx, log, node, where.event_dat, refusal);
  // Reached only without a refusal, so a refused switch-off leaves the caller's record as it was.
  record.event_time = "00:00";
  record.batch_file = "None";
  record.event_scheduled = "NO";
  // Having no record of ours is not an error: the node's event is off either way, and the result
  // is still true.
  log.Line(found < 0 ? "No record of Node " + std::to_string(node) + " in " + where.event_dat +
                           " to switch off"
                     : "Set Event OFF in " + where.event_dat + " record " + RecordNumber(found) +
                           " for Node " + std::to_string(node));
  NoEventNotice(ctx, file.lines, node);
  return true;
}

Pcb15View ViewPcb15(Context& ctx, const BoardLines& lines, int node, int days) {
  Pcb15View v;
  const std::optional<Pcb15Files> where = Pcb15FilesOf(lines);
  if (!where) return v;
  v.event_dat = where->event_dat;
  v.master_on = static_cast<size_t>(kLineEventActive) < lines.size() &&
                NumericValue(Trim(lines[kLineEventActive])) != 0;
  std::string bytes;
  try {
    bytes = ctx.files.ReadAll(where->event_dat);
  } catch (const Failure& f) {
    v.failure = f.number;
    return v;
  }
  const std::optional<EventDat> dat = EventDat::Parse(std::move(bytes), &v.damage);
  if (!dat) return v;
  for (int r = 0; r < dat->records() && v.our_record < 0; ++r) {
    if (OurRecordNode(dat->Record(r)) != node) continue;
    v.our_record = r;
    v.ours = dat->Record(r);
    v.our_active = dat->Active(r);
  }
  if (!v.master_on) return v;  // 0 in line 112: the node runs none of its events
  const std::string time = ctx.clock.TimeText();
  const int now = EventClockMinute(time.substr(0, kEventTimeSize));
  // Tells EventDatRuns whether a record's batch name leads to an existing file for this node.
  auto found = [&](const std::string& name) {
    return !EventBatchFor(where->batch_dir, name, node, [&](const std::string& path) {
              return ctx.files.IsFile(path);
            }).empty();
  };
  v.runs = EventDatRuns(*dat, node, CivilDate::FromText(ctx.clock.DateText()), now, days, found);
  return v;
}

ArmedEvent ArmedFrom15(const Pcb15View& view, const BoardLines& lines, const NodeRecord& record,
                       bool node_wide) {
  ArmedEvent a = ArmedFrom(lines, record);
  // Ours is the record's active bit. Line 112 is the sysop's switch of all the node's events,
  // which no reset writes: judged with it, a node switched off there is re-armed every run.
  a.on = view.our_record >= 0 && view.our_active;
  // With no record of ours these come from a default EventRecord, so they mean something only when
  // `our_record` is not negative.
  a.time = FieldText(view.ours.begin);
  a.slide = view.ours.mode == 'S' ? "-1" : "0";
  a.date = FieldText(view.ours.date);
  a.node_wide = node_wide;
  return a;
}

std::optional<Pcb15View> ViewIfPcb15(Context& ctx, const std::string& node_path, int node,
                                     int days) {
  BoardLines lines;
  try {
    lines = NumberedLines(ctx.files.ReadAll(BoardPath(node_path)));
  } catch (const Failure&) {
    return std::nullopt;
  }
  // Needed although ViewPcb15 makes the same test: it would return an empty view, which a caller
  // could not tell from a 15.x node.
  if (!Pcb15FilesOf(lines)) return std::nullopt;
  return ViewPcb15(ctx, lines, node, days);
}

}  // namespace cronella
