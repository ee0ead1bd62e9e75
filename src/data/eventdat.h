// EVENT.DAT: where PCBoard 15.0 and later keep the timed events of every node. One file for all
// nodes, named by line 230 of each node's PCBoard.dat; the event batch files lie in the
// directory of line 231. All numbers are 16-bit little-endian, decoded byte by byte.
//
//   offset                     size        holds
//   0                          2           E, the number of records (PCBSetup writes 64)
//   2                          ceil(E/8)   active flags: record r is bit r % 8 of byte r / 8
//   2 + ceil(E/8)              E * 33      the records
//   after the records          E * M * 2   last date run, a PCBoard julian date (0 = never),
//                                          per record and node: cell r * M + (n - 1)
//
// M, the node count PCBoard was built for, follows from the length: (length - start of the
// last-date area) / (2 * E). A file whose length leaves no whole M is damaged.
//
// A record (33 bytes):
//   0      mode: 'E' runs at its begin time (a caller is cut short), 'S' slides to the node's
//          next idle moment before its end; other letters are not timed events
//   1      OS/2 only: a DOS PCBoard skips a record where this is not 0
//   2-3    node (PCBoard does not use it; ours hold their node's number)
//   4      days: bit 0 Sunday ... bit 6 Saturday
//   5-9    begin "HH:MM"       10-14  end "HH:MM" (a window never crosses midnight)
//   15-22  date "MM-DD-YY": a part "00", "XX" or blank matches any month, day or year
//   23-32  batch file base name, at most 8 characters, NUL padded. A node runs NAME.NNN
//          (NNN its number) from line 231's directory, else the bare NAME, else nothing.
//
// PCBoard and PCBSetup keep the file open and write their own bytes in place, so it is never
// replaced: we change only the bytes we own, by small writes at their fixed offsets, under our
// check-and-write lock, and never grow or shrink it. Our record of node n has the batch name
// "CRONL" + n in three digits; only "CRONL001.001" exists for node 1, so no other node runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

inline constexpr int kEventDatMaxRecords = 64;
inline constexpr size_t kEventDatCountOffset = 0;
inline constexpr size_t kEventDatFlagsOffset = 2;
inline constexpr size_t kEventRecordSize = 33;
inline constexpr size_t kEventModeOffset = 0;
inline constexpr size_t kEventOs2Offset = 1;
inline constexpr size_t kEventNodeOffset = 2;
inline constexpr size_t kEventDaysOffset = 4;
inline constexpr size_t kEventBeginOffset = 5;
inline constexpr size_t kEventEndOffset = 10;
inline constexpr size_t kEventDateOffset = 15;
inline constexpr size_t kEventBatchOffset = 23;
inline constexpr size_t kEventTimeSize = 5;
inline constexpr size_t kEventDateSize = 8;
inline constexpr size_t kEventBatchSize = 10;
inline constexpr size_t kEventBatchNameMax = 8;
inline constexpr size_t kLastRunCellSize = 2;
/// PCBoard names a node's batch file with three digits.
inline constexpr int kEventDatMaxNode = 999;

/// PCBoard.dat's lines of a 15.x node.
inline constexpr int kLineEventDat = 230;
inline constexpr int kLineEventBatchDir = 231;

/// Where a 15.x node's events are: lines 230 and 231 of its PCBoard.dat, trimmed.
struct Pcb15Files {
  std::string event_dat;  // the file's name and location
  std::string batch_dir;  // the directory of the event batch files
};
/// A PCBoard.dat (1-based lines, element 0 unused) whose line 230 is not blank is a 15.x
/// node's; nullopt for a 14.5 node's.
std::optional<Pcb15Files> Pcb15FilesOf(const std::vector<std::string>& lines);
/// The same of a PCBoard.dat's text, without taking all of it apart.
std::optional<Pcb15Files> Pcb15FilesIn(const std::string& text);
/// A text file's lines numbered from 1 (element 0 empty), as Pcb15FilesOf takes them.
std::vector<std::string> NumberedLines(const std::string& text);
/// "PCBoard 15.x" or "PCBoard 14.5", as the displays and reports name a node's PCBoard.
const char* PcbVersionText(bool pcb15);

/// One 33-byte record.
struct EventRecord {
  char mode = 0;
  uint8_t os2 = 0;
  uint16_t node = 0;
  uint8_t days = 0;
  std::string begin = std::string(kEventTimeSize, '\0');
  std::string end = std::string(kEventTimeSize, '\0');
  std::string date = std::string(kEventDateSize, '\0');
  std::string batch = std::string(kEventBatchSize, '\0');  // as stored, NUL padded

  static EventRecord Decode(const std::string& bytes);  // 33 bytes
  std::string Encode() const;                           // 33 bytes
  /// The batch base name without its padding (NULs and blanks).
  std::string BatchName() const;
};

/// The whole file as read, its layout checked against its length.
class EventDat {
 public:
  /// nullopt when the length does not agree with the header; `why` says how.
  static std::optional<EventDat> Parse(std::string bytes, std::string* why);

  int records() const { return records_; }
  int nodes() const { return nodes_; }
  int64_t length() const { return static_cast<int64_t>(bytes_.size()); }
  const std::string& bytes() const { return bytes_; }

  size_t FlagByte(int r) const { return kEventDatFlagsOffset + static_cast<size_t>(r) / 8; }
  uint8_t FlagBit(int r) const { return static_cast<uint8_t>(1u << (r % 8)); }
  size_t RecordOffset(int r) const;
  size_t CellOffset(int r, int node) const;

  bool Active(int r) const;
  EventRecord Record(int r) const;
  uint16_t LastRun(int r, int node) const;

 private:
  std::string bytes_;
  int records_ = 0;
  int nodes_ = 0;
};

/// The batch base name of node n's own record: "CRONL" + three digits.
std::string OurBatchName(int node);
/// The node whose own record this is (by its batch name), or 0 for a record of the sysop's.
int OurRecordNode(const EventRecord& record);
/// What every 15.x node's free record looks like to us: inactive, with no batch name.
bool FreeRecord(const EventDat& dat, int r);

/// PCBoard's julian date (USERSYS.DOC): days from about 1900; `year` in full (two digits: below
/// 79 means 20YY). 0 stands for "never".
uint16_t PcbJulian(int month, int day, int year);
/// 0 Sunday ... 6 Saturday: the days bit of a julian date.
int PcbWeekday(uint16_t julian);

/// A date as the clock gives it, "MM-DD-YYYY", stepped by days without a calendar library.
struct CivilDate {
  int month = 1, day = 1, year = 2000;
  static CivilDate FromText(const std::string& mm_dd_yyyy);
  CivilDate Next() const;
  uint16_t Julian() const { return PcbJulian(month, day, year); }
  /// "MM-DD-YY", as a record holds it.
  std::string RecordText() const;
};

/// True when the record's date field lets it run on `date`.
bool DateMatches(const std::string& field, const CivilDate& date);

/// One change to the file: bytes at a fixed offset, or bits of one byte (the active flags,
/// read again just before their write so that a flag PCBSetup changed meanwhile is kept).
struct EventDatWrite {
  size_t offset = 0;
  std::string bytes;      // a plain write when not empty
  uint8_t set_bits = 0;   // otherwise the flag byte at `offset`
  uint8_t clear_bits = 0;
};

/// What arming or switching off node n's record changes. `refusal` is not empty when it must
/// not be done (no free record, a node the file has no cells for); it reads on from the
/// file's name ("has no free record: ...").
struct EventDatPlan {
  int record = -1;  // 0-based, -1 when there is none
  std::vector<EventDatWrite> writes;
  std::string refusal;
};

/// Node n's record set to `ours` (its batch name and node number are filled in here), its
/// last-date cell cleared so that it can run today, its active bit set; in that order, so that
/// PCBoard never sees the old event active with its cell cleared. Another record of the node's
/// own is switched off. A node without a record of its own takes the last free one.
EventDatPlan PlanArm(const EventDat& dat, int node, EventRecord ours);
/// Node n's records' active bits cleared; nothing else.
EventDatPlan PlanSwitchOff(const EventDat& dat, int node);

/// The writes, each at its offset, each after a check that the file still has the length it
/// was read with (a file of another length is not written at all: failure 63). File code by
/// path.
void ApplyEventDatWrites(Context& ctx, const std::string& path, int64_t length,
                         const std::vector<EventDatWrite>& writes);

/// A time "HH:MM" as minutes of the day, or -1.
int EventClockMinute(const std::string& time);
/// "HH:MM" of a minute of the day.
std::string EventClockText(int minute);

/// When a node will run one record.
struct EventRun {
  int record = 0;        // 0-based
  int ours = 0;          // the node whose own record it is, 0 for the sysop's
  char mode = 0;
  std::string batch;     // the base name
  int day = 0;           // days after today (0 today)
  CivilDate date;
  int begin = 0, end = 0;  // minutes of the day
  int at = 0;            // the minute it runs: `begin`, or now for a window open now
  bool open_now = false; // its window is open and it has not run today
};

/// The records node n will run within `days` days from `today` at `now_minute`, in time order:
/// active, timed ('E' or 'S'), not OS/2's, day and date matching, a batch file the node finds
/// (`found` is asked with the batch base name), and today neither run already nor past its end.
std::vector<EventRun> EventDatRuns(const EventDat& dat, int node, const CivilDate& today,
                                   int now_minute, int days,
                                   const std::function<bool(const std::string& name)>& found);

/// `dir` (line 231) + "\" + NAME + "." + the node's number in three digits.
std::string EventBatchPath(const std::string& dir, const std::string& name, int node);
/// The file a record's batch name runs on node n from `dir` (line 231): NAME.NNN when it is
/// there, else NAME, else "" (the node skips the event).
std::string EventBatchFor(const std::string& dir, const std::string& name, int node,
                          const std::function<bool(const std::string& path)>& exists);

}  // namespace cronella
