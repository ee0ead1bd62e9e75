/*
 * Reads an EVENT.DAT image, works out which of its bytes must change for one node's event, writes
 * those changes and lists the runs a node has ahead. EventDat::Parse checks the layout once, and
 * the offsets used afterwards rely on that check. PlanArm and PlanSwitchOff only compute: they
 * turn the parsed image into an ordered list of EventDatWrite, which ApplyEventDatWrites carries
 * out on the real file, given the length the image had when read. EventDatRuns uses the same image
 * with the date and clock helpers to tell what will run and when.
 */
#include "data/eventdat.h"

#include <algorithm>

#include "support/text.h"

namespace cronella {

namespace {

// Marks a record as Cronella's. OurBatchName writes it and OurRecordNode looks for it, in capitals
// because the name is upper-cased before the comparison.
constexpr char kOurPrefix[] = "CRONL";
constexpr size_t kOurPrefixSize = sizeof(kOurPrefix) - 1;
constexpr int kMinutesPerDay = 1440;

// Little-endian, so the bytes 40 00 (hex) give 64. The casts through uint8_t matter where char is
// signed: a byte of 0x80 or more would otherwise sign-extend and spoil the high half. Both bytes
// must lie inside the string.
uint16_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               static_cast<uint8_t>(bytes[at + 1]) << 8);
}

std::string WordBytes(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Rounds up to whole bytes: 8 records need 1 byte, 9 need 2, 64 need 8.
size_t FlagBytes(int records) { return (static_cast<size_t>(records) + 7) / 8; }

size_t RecordsStart(int records) { return kEventDatFlagsOffset + FlagBytes(records); }

// For 64 records: 2 + 8 + 64 * 33 = 2122, the offset of the first last-date cell.
size_t CellsStart(int records) {
  return RecordsStart(records) + static_cast<size_t>(records) * kEventRecordSize;
}

// The explicit length 2 keeps the NUL in the set of blanks; built from the bare literal, the
// string would end before it. Empty text counts as blank too.
bool Blank(const std::string& text) {
  return text.find_first_not_of(std::string(" \0", 2)) == std::string::npos;
}

// One part of a record's date: "00", "XX" or blank matches anything.
bool PartMatches(const std::string& part, int value) {
  if (Blank(part) || part == "00" || Upper(part) == "XX") return true;
  // Anything but two digits matches no date, so a malformed part keeps the record from running
  // instead of acting as a wildcard.
  if (part.size() != 2 || part[0] < '0' || part[0] > '9' || part[1] < '0' || part[1] > '9')
    return false;
  return (part[0] - '0') * 10 + (part[1] - '0') == value;
}

bool LeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[(month - 1) % 12];
}

std::string TwoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// A node number as PCBoard puts it in an extension: "001".
std::string ThreeDigits(int node) {
  // Pads but never cuts: 7 gives "007", while 1000 would stay four digits long. PlanArm refuses
  // nodes above kEventDatMaxNode for that reason.
  const std::string digits = std::to_string(node);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

}  // namespace

namespace {

template <class Line>
std::optional<Pcb15Files> Pcb15FilesBy(Line line) {
  if (line(kLineEventDat).empty()) return std::nullopt;
  return Pcb15Files{line(kLineEventDat), line(kLineEventBatchDir)};
}

}  // namespace

std::optional<Pcb15Files> Pcb15FilesOf(const std::vector<std::string>& lines) {
  return Pcb15FilesBy([&](int n) {
    // A PCBoard.dat with too few lines reads as blank here, so it counts as a 14.5 node's.
    return static_cast<size_t>(n) < lines.size() ? Trim(lines[n]) : std::string();
  });
}

std::optional<Pcb15Files> Pcb15FilesIn(const std::string& text) {
  return Pcb15FilesBy([&](int n) { return Trim(LineOfText(text, static_cast<size_t>(n))); });
}

std::vector<std::string> NumberedLines(const std::string& text) {
  std::vector<std::string> split = SplitLines(text);
  std::vector<std::string> lines;
  lines.reserve(split.size() + 1);
  lines.emplace_back();
  for (std::string& line : split) lines.push_back(std::move(line));
  return lines;
}

const char* PcbVersionText(bool pcb15) { return pcb15 ? "PCBoard 15.x" : "PCBoard 14.5"; }

EventRecord EventRecord::Decode(const std::string& raw) {
  // Padding to the full record size first keeps each offset below within the string, even when raw
  // is short.
  const std::string b = Fixed(raw, kEventRecordSize, '\0');
  EventRecord r;
  r.mode = b[kEventModeOffset];
  r.os2 = static_cast<uint8_t>(b[kEventOs2Offset]);
  r.node = Word(b, kEventNodeOffset);
  r.days = static_cast<uint8_t>(b[kEventDaysOffset]);
  r.begin = b.substr(kEventBeginOffset, kEventTimeSize);
  r.end = b.substr(kEventEndOffset, kEventTimeSize);
  r.date = b.substr(kEventDateOffset, kEventDateSize);
  r.batch = b.substr(kEventBatchOffset, kEventBatchSize);
  return r;
}

// The order of appending is the layout, so it must follow the kEvent...Offset constants that
// Decode reads by. The texts are cut or padded to their field sizes, which makes the length 1 + 1
// + 2 + 1 + 5 + 5 + 8 + 10 = 33 whatever the members hold.
std::string EventRecord::Encode() const {
  std::string b;
  b += mode;
  b += static_cast<char>(os2);
  b += WordBytes(node);
  b += static_cast<char>(days);
  b += Fixed(begin, kEventTimeSize, '\0');
  b += Fixed(end, kEventTimeSize, '\0');
  b += Fixed(date, kEventDateSize, '\0');
  b += Fixed(batch, kEventBatchSize, '\0');
  return b;
}

// Stops at the first NUL, so leftover bytes behind a shorter name do not become part of it.
std::string EventRecord::BatchName() const {
  std::string name;
  for (char c : batch) {
    if (c == '\0') break;
    name += c;
  }
  return Trim(name);
}

// Checks from the outside in: room for the count, the count's range, then the length. With 64
// records the cells start at 2122 and a node takes 128 bytes, so a file of 2634 bytes has (2634 -
// 2122) / 128 = 4 nodes. At least one node is required. The lower bound on the count also keeps
// per_node from being zero in the divisions.
std::optional<EventDat> EventDat::Parse(std::string bytes, std::string* why) {
  auto refuse = [why](const std::string& text) -> std::optional<EventDat> {
    if (why) *why = text;
    return std::nullopt;
  };
  const size_t size = bytes.size();
  if (size < kEventDatFlagsOffset)
    return refuse("its " + std::to_string(size) + " bytes hold no record count");
  const int records = Word(bytes, kEventDatCountOffset);
  if (records < 1 || records > kEventDatMaxRecords)
    return refuse("its header says " + std::to_string(records) + " records (PCBoard keeps 1-" +
                  std::to_string(kEventDatMaxRecords) + ")");
  const size_t start = CellsStart(records);
  const size_t per_node = static_cast<size_t>(records) * kLastRunCellSize;
  const std::string layout = "its header says " + std::to_string(records) + " records: " +
                             std::to_string(start) + " bytes of flags and records, then " +
                             std::to_string(per_node) + " bytes per node";
  if (size < start + per_node)
    return refuse(layout + ", but it has only " + std::to_string(size) + " bytes");
  if ((size - start) % per_node != 0)
    return refuse(layout + ", and its " + std::to_string(size) + " bytes leave " +
                  std::to_string((size - start) % per_node) + " over");
  EventDat dat;
  dat.records_ = records;
  dat.nodes_ = static_cast<int>((size - start) / per_node);
  dat.bytes_ = std::move(bytes);
  return dat;
}

size_t EventDat::RecordOffset(int r) const {
  return RecordsStart(records_) + static_cast<size_t>(r) * kEventRecordSize;
}

// Cells are grouped by record, then by node, and nodes count from 1. With 4 nodes, record 2 and
// node 3 give cell 2 * 4 + 2 = 10, which is 20 bytes into the area.
size_t EventDat::CellOffset(int r, int node) const {
  return CellsStart(records_) +
         (static_cast<size_t>(r) * nodes_ + static_cast<size_t>(node - 1)) * kLastRunCellSize;
}

bool EventDat::Active(int r) const {
  return (static_cast<uint8_t>(bytes_[FlagByte(r)]) & FlagBit(r)) != 0;
}

EventRecord EventDat::Record(int r) const {
  return EventRecord::Decode(bytes_.substr(RecordOffset(r), kEventRecordSize));
}

uint16_t EventDat::LastRun(int r, int node) const { return Word(bytes_, CellOffset(r, node)); }

std::string OurBatchName(int node) { return kOurPrefix + ThreeDigits(node); }

// The name must be the prefix and exactly three digits, in either case. "CRONL12" and "CRONLOG1"
// are therefore the sysop's and give 0, which keeps PlanArm from taking them over.
int OurRecordNode(const EventRecord& record) {
  const std::string name = Upper(record.BatchName());
  if (name.size() != kOurPrefixSize + 3 || name.compare(0, kOurPrefixSize, kOurPrefix) != 0)
    return 0;
  int node = 0;
  for (size_t i = kOurPrefixSize; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    node = node * 10 + (name[i] - '0');
  }
  return node;
}

// Both conditions are needed: a record with a name but no active bit is an event that is merely
// switched off, and must not be overwritten.
bool FreeRecord(const EventDat& dat, int r) {
  return !dat.Active(r) && dat.Record(r).BatchName().empty();
}

uint16_t PcbJulian(int month, int day, int year) {
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (year < 100) year += year < 79 ? 2000 : 1900;
  if (month < 1 || month > 12) return 0;
  // Works in hundredths of a day, 365.25 days being 36525, to stay in integers; 64 bits leave room
  // for the product.
  int64_t d = int64_t{36525} * year;
  // The product is a multiple of 100 exactly when the year divides by four. Before March such a
  // year has not had its leap day yet, and taking off one hundredth makes the division below drop
  // a whole day.
  if (d % 100 == 0 && month < 3) d -= 1;
  // For 01-01-2000: 73050000 - 1 - 69397500 = 3652499, divided by 100 is 36524, plus day 1 and 0
  // days before January gives 36525.
  d = (d - int64_t{1900} * 36525) / 100 + day + kDaysBefore[month - 1];
  return static_cast<uint16_t>(d);
}

int PcbWeekday(uint16_t julian) { return julian % 7; }  // day 1 was Monday, 01-01-1900

// Takes the parts by position, 0, 3 and 6, so the text must have two-digit months and days and a
// four-digit year.
CivilDate CivilDate::FromText(const std::string& text) {
  CivilDate d;
  d.month = static_cast<int>(NumericValue(text.substr(0, 2)));
  d.day = static_cast<int>(NumericValue(text.substr(3, 2)));
  d.year = static_cast<int>(NumericValue(text.substr(6, 4)));
  return d;
}

CivilDate CivilDate::Next() const {
  CivilDate d = *this;
  // Carries the day into the month and the month into the year: 12-31-1999 becomes 12-32, then
  // 13-01, then 01-01-2000.
  if (++d.day > DaysInMonth(d.month, d.year)) {
    d.day = 1;
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
  return d;
}

std::string CivilDate::RecordText() const {
  return TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year % 100);
}

// The field is brought to 8 characters first, so the three substr calls stay in range for a short
// one. The separators at positions 2 and 5 are not compared, and the year is compared by its last
// two digits only.
bool DateMatches(const std::string& field, const CivilDate& date) {
  const std::string f = Fixed(field, kEventDateSize, '\0');
  if (Blank(f) || f == "00-00-00") return true;
  return PartMatches(f.substr(0, 2), date.month) && PartMatches(f.substr(3, 2), date.day) &&
         PartMatches(f.substr(6, 2), date.year % 100);
}

// Goes over the records once to find the node's own record, the last free one and the counts for
// the refusal text, then adds writes only where the image differs from what is wanted. Arming an
// event that is already in place with an empty cell thus gives an empty plan. The caller's batch
// and node are replaced.
EventDatPlan PlanArm(const EventDat& dat, int node, EventRecord ours) {
  EventDatPlan plan;
  if (node < 1 || node > kEventDatMaxNode) {
    plan.refusal = "cannot serve node " + std::to_string(node) +
                   ": PCBoard names a node's event batch file with three digits";
    return plan;
  }
  if (node > dat.nodes()) {
    plan.refusal = "has last-date cells for " + std::to_string(dat.nodes()) +
                   (dat.nodes() == 1 ? " node" : " nodes") + ", none for node " +
                   std::to_string(node);
    return plan;
  }
  int sysops = 0, others = 0, free = -1;
  for (int r = 0; r < dat.records(); ++r) {
    const int owner = OurRecordNode(dat.Record(r));
    // The range check above keeps node at 1 or more, so the 0 that stands for a sysop's record
    // cannot match here.
    if (owner == node) {
      if (plan.record < 0) {
        plan.record = r;
      } else if (dat.Active(r)) {  // a second one of ours would run the node's batch twice
        plan.writes.push_back({dat.FlagByte(r), "", 0, dat.FlagBit(r)});
      }
    } else if (FreeRecord(dat, r)) {
      free = r;  // the last one: the sysop's list in PCBSetup stays at the top
    } else if (owner != 0) {
      ++others;
    } else {
      ++sysops;
    }
  }
  // A record of the node's own wins over a free one, so arming again reuses it instead of filling
  // up the file.
  if (plan.record < 0) plan.record = free;
  if (plan.record < 0) {
    plan.writes.clear();
    plan.refusal = "has no free record: all " + std::to_string(dat.records()) + " are taken (" +
                   std::to_string(sysops) + " of the sysop's, " + std::to_string(others) +
                   " of Cronella's for other nodes)";
    return plan;
  }
  const int r = plan.record;
  ours.batch = Fixed(OurBatchName(node), kEventBatchSize, '\0');
  ours.node = static_cast<uint16_t>(node);
  const std::string bytes = ours.Encode();
  // Compares against the image as read, so an unchanged record is left out of the plan.
  if (dat.bytes().compare(dat.RecordOffset(r), kEventRecordSize, bytes) != 0)
    plan.writes.push_back({dat.RecordOffset(r), bytes});
  // Looked at apart from the record: the same event armed again after it ran still gets its cell
  // cleared, and may run once more.
  if (dat.LastRun(r, node) != 0) plan.writes.push_back({dat.CellOffset(r, node), WordBytes(0)});
  // The empty bytes select the bit path in ApplyEventDatWrites. This comes last, so a record taken
  // from the free ones is complete before it becomes active.
  if (!dat.Active(r)) plan.writes.push_back({dat.FlagByte(r), "", dat.FlagBit(r), 0});
  return plan;
}

// Goes through all the records, since a node may have more than one of its own; plan.record is the
// first of them. The record texts and cells stay, so PlanArm finds the same record again. Node
// must be 1 or more, because 0 is what OurRecordNode gives for a sysop's record.
EventDatPlan PlanSwitchOff(const EventDat& dat, int node) {
  EventDatPlan plan;
  for (int r = 0; r < dat.records(); ++r) {
    if (OurRecordNode(dat.Record(r)) != node) continue;
    if (plan.record < 0) plan.record = r;
    if (dat.Active(r)) plan.writes.push_back({dat.FlagByte(r), "", 0, dat.FlagBit(r)});
  }
  return plan;
}

void ApplyEventDatWrites(Context& ctx, const std::string& path, int64_t length,
                         const std::vector<EventDatWrite>& writes) {
  // Each write has its own check and its own guard, in plan order. When one fails, those before it
  // stay in the file, so the order of a plan has to make sense at each step.
  for (const EventDatWrite& w : writes) {
    Guarded(ctx, kFileByPath, [&] {
      // Another length is another layout: PCBSetup rewrote it, or it is damaged.
      const int64_t now = ctx.files.Length(path);
      // A flag change carries no bytes but still touches one, which the bounds check must count.
      const size_t size = w.bytes.empty() ? 1 : w.bytes.size();
      if (now != length || static_cast<int64_t>(w.offset + size) > now)
        throw Failure{kBadRecordNumber, path};
      if (!w.bytes.empty()) {
        ctx.files.WriteAt(path, static_cast<int64_t>(w.offset), w.bytes);
        return;
      }
      const std::string flags = ctx.files.ReadAt(path, static_cast<int64_t>(w.offset), 1);
      if (flags.size() != 1) throw Failure{kInputPastEnd, path};
      const uint8_t before = static_cast<uint8_t>(flags[0]);
      // Works on the byte just read, not on the image, and changes only the named bits: 0x13 with
      // clear_bits 0x10 becomes 0x03. An unchanged byte is not written.
      const uint8_t after = static_cast<uint8_t>((before | w.set_bits) & ~w.clear_bits);
      if (after != before)
        ctx.files.WriteAt(path, static_cast<int64_t>(w.offset),
                          std::string(1, static_cast<char>(after)));
    });
  }
}

// "04:30" gives 270; "24:00" and "4:30" give -1. Characters after the fifth are ignored.
int EventClockMinute(const std::string& time) {
  if (time.size() < kEventTimeSize || time[2] != ':') return -1;
  for (size_t i : {0, 1, 3, 4})
    if (time[i] < '0' || time[i] > '9') return -1;
  const int hour = (time[0] - '0') * 10 + (time[1] - '0');
  const int minute = (time[3] - '0') * 10 + (time[4] - '0');
  if (hour > 23 || minute > 59) return -1;
  return hour * 60 + minute;
}

std::string EventClockText(int minute) {
  // The second modulo brings negative minutes into range: -30 gives 1410, shown as "23:30", and
  // 1440 gives "00:00".
  minute = ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
  return TwoDigits(minute / 60) + ":" + TwoDigits(minute % 60);
}

std::vector<EventRun> EventDatRuns(const EventDat& dat, int node, const CivilDate& today,
                                   int now_minute, int days,
                                   const std::function<bool(const std::string& name)>& found) {
  std::vector<EventRun> runs;
  if (node < 1 || node > dat.nodes()) return runs;  // the node has no cells: PCBoard's build
  for (int r = 0; r < dat.records(); ++r) {
    if (!dat.Active(r)) continue;
    const EventRecord rec = dat.Record(r);
    if ((rec.mode != 'E' && rec.mode != 'S') || rec.os2 != 0) continue;
    const int begin = EventClockMinute(rec.begin.substr(0, kEventTimeSize));
    const int end = EventClockMinute(rec.end.substr(0, kEventTimeSize));
    // Also drops a malformed end, since its -1 is below any valid begin.
    if (begin < 0 || end < begin) continue;
    const std::string name = rec.BatchName();
    // Asked once per record and before the day loop, so found is not repeated for each day.
    if (name.empty() || !found(name)) continue;
    CivilDate date = today;
    // The bound is inclusive: days = 1 covers today and tomorrow. The date moves on in the loop
    // header, so that the continue statements below do not skip the step.
    for (int day = 0; day <= days; ++day, date = date.Next()) {
      if (!(rec.days & (1u << PcbWeekday(date.Julian()))) || !DateMatches(rec.date, date))
        continue;
      EventRun run{r, OurRecordNode(rec), rec.mode, name, day, date, begin, end, begin, false};
      if (day == 0) {
        // Today only: a run already noted in the cell, or a window that has closed, does not
        // count. The minute of end itself still lies in the window.
        if (dat.LastRun(r, node) == date.Julian() || now_minute > end) continue;
        if (now_minute >= begin) {
          run.open_now = true;
          run.at = now_minute;
        }
      }
      runs.push_back(run);
    }
  }
  // Stable, so that runs at the same day and minute stay in the order of their records.
  std::stable_sort(runs.begin(), runs.end(), [](const EventRun& a, const EventRun& b) {
    return a.day != b.day ? a.day < b.day : a.at < b.at;
  });
  return runs;
}

namespace {

std::string InDirectory(const std::string& dir, const std::string& name) {
  std::string base = RTrim(dir);
  // Adds the backslash only when it is missing, and none for an empty directory, which leaves the
  // bare name.
  if (!base.empty() && base.back() != '\\') base += '\\';
  return base + name;
}

}  // namespace

std::string EventBatchPath(const std::string& dir, const std::string& name, int node) {
  return InDirectory(dir, name + "." + ThreeDigits(node));
}

// The node's own file wins over the bare name, so one record can run a different batch on each
// node.
std::string EventBatchFor(const std::string& dir, const std::string& name, int node,
                          const std::function<bool(const std::string& path)>& exists) {
  const std::string own = EventBatchPath(dir, name, node);
  if (exists(own)) return own;
  const std::string bare = InDirectory(dir, name);
  return exists(bare) ? bare : "";
}

}  // namespace cronella
