/*
 * Plays a node's schedule forward without touching the node, and tells whether what is armed
 * agrees with what the schedule wants. PreviewNode alternates between the selection a reset makes
 * and the minute at which PCBoard would fire it, each firing minute being the start of the next
 * selection. ArmedFrom gathers the armed state from the board lines and the node's record, and
 * Compare sets it against an expected record. Times are a day number and a minute of that day,
 * with 1440 minutes to a day, so clock changes do not show here.
 */
#include "engine/preview.h"

#include "engine/activate.h"
#include "engine/select.h"
#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {

constexpr int kMinutesPerDay = 1440;

// A PCBoard.dat that ends before line n gives an empty text instead of an access past the end.
std::string Line(const BoardLines& lines, int n) {
  return static_cast<size_t>(n) < lines.size() ? Trim(lines[n]) : std::string();
}

// "MM-DD-YY" of the next minute whose clock shows `time`, as PCBoard fires it.
std::string NextDateOf(const std::string& time, Minute now) {
  const std::optional<int> at = ClockMinute(time);
  if (!at) return "";
  Minute o{now.day, *at};
  // The time has to lie strictly ahead: at 04:00 an armed 04:00 means tomorrow's.
  if (!(now < o)) ++o.day;
  const std::string date = DateTextOf(o);
  return date.substr(0, 6) + date.substr(8, 2);
}

// No expected record means the node should be off. The date is compared only when the armed state
// carries one, and suspend and no-upload only for a node-wide arming.
bool Matches(const ArmedEvent& armed, const std::optional<NodeRecord>& expected, Minute now) {
  if (!expected) return !armed.on;
  if (!armed.on) return false;
  if (!armed.date.empty() && armed.date != NextDateOf(armed.time, now)) return false;
  // Sized so that kLineSlide, the highest line compared here, is a valid index.
  BoardLines want(kLineSlide + 1);
  SetEventLines(want, *expected);
  // PCBoard's own set-up writes its numbers as it likes ("5" for "05", "1" for "-1").
  auto same = [&](const std::string& have, int line) {
    return NumericValue(have) == NumericValue(want[line]);
  };
  return armed.time == want[kLineEventTime] &&
         (!armed.node_wide || (same(armed.suspend, kLineSuspend) &&
                               same(armed.no_upload, kLineNoUpload))) &&
         same(armed.slide, kLineSlide) &&
         Upper(armed.batch) == Upper(FieldText(expected->batch_file));
}

}  // namespace

// Zero bytes go first, so blanks that stood in front of them reach the end and are trimmed too.
std::string FieldText(const std::string& field) {
  std::string out;
  for (char c : field)
    if (c != '\0') out += c;
  return Trim(out);
}

// Reads fixed positions, so "04:30" gives minute 270. `time` needs at least three characters, or
// the second substr throws.
Minute MinuteOf(const std::string& date, const std::string& time) {
  Minute m;
  m.day = Date2Julian(date);
  m.minute = static_cast<int>(NumericValue(time.substr(0, 2))) * 60 +
             static_cast<int>(NumericValue(time.substr(3, 2)));
  return m;
}

// Works on the running total, so 23:50 plus 20 minutes carries into the next day at 00:10. The
// total must not be negative, as the remainder would be negative too.
Minute AddMinutes(Minute m, int64_t minutes) {
  const int64_t total = m.Total() + minutes;
  Minute out;
  out.day = static_cast<int32_t>(total / kMinutesPerDay);
  out.minute = static_cast<int>(total % kMinutesPerDay);
  return out;
}

std::string DateTextOf(const Minute& m) { return Julian2Date(m.day); }

std::string TimeTextOf(const Minute& m) {
  return MakeTime(static_cast<int16_t>(m.minute / 60), static_cast<int16_t>(m.minute % 60), 0)
      .substr(0, 5);
}

std::string IsoMinute(const Minute& m) {
  const std::string date = DateTextOf(m);  // MM-DD-YYYY
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) + "T" +
         TimeTextOf(m);
}

std::optional<int> ClockMinute(const std::string& time) {
  // The editors' check, but without the blanks it lets follow the time.
  if (time.size() != 5 || !EventTimeValid(time)) return std::nullopt;
  // Plain digit arithmetic is enough, because the check above has already refused a text such as
  // "7:05".
  return ((time[0] - '0') * 10 + (time[1] - '0')) * 60 + (time[3] - '0') * 10 + (time[4] - '0');
}

// Each round moves `t` strictly forward, so the walk ends at a stop or at `end`, which is itself
// outside the window. The first selection fills `armed_now` even when its event falls beyond the
// window.
NodePreview PreviewNode(const std::vector<EventEntry>& entries,
                        const std::optional<MonthlyEvent>& monthly, int node, Minute from,
                        int64_t minutes) {
  NodePreview p;
  const Minute end = AddMinutes(from, minutes);
  Minute t = from;
  for (bool first = true;; first = false) {
    const std::string date = DateTextOf(t);
    const std::string now = TimeTextOf(t);
    const NextEvent chosen =
        SelectNextEvent(entries, now, WeekdayNumber(date), DateDay(date), node, monthly);
    if (chosen.kind == NextEvent::kNone) {
      p.stop = NodePreview::kSwitchedOff;
      p.stopped_at = t;
      return p;
    }
    const bool is_monthly = chosen.kind == NextEvent::kMonthly;
    NodeRecord r;
    if (is_monthly)
      RecordMonthly(r, *monthly);
    else
      RecordEntry(r, entries[chosen.index]);
    r = NodeRecord::Decode(r.Encode());  // the record's field widths, as the reset stores it
    if (first) {
      p.armed_now = r;
      p.armed_now_monthly = is_monthly;
    }
    const std::optional<int> at = ClockMinute(FieldText(r.event_time));
    if (!at) {
      p.stop = NodePreview::kNeverFires;
      p.stopped_at = t;
      return p;
    }
    // PCBoard knows only the time of day: it fires at the next minute whose clock shows it.
    Minute o{t.day, *at};
    if (!(t < o)) ++o.day;
    if (!(o < end)) return p;
    p.next.push_back({o, r, is_monthly});
    t = o;
  }
}

// The batch file comes from the record, and `date` stays empty, so Matches skips its date check.
ArmedEvent ArmedFrom(const BoardLines& lines, const NodeRecord& record) {
  ArmedEvent a;
  a.on = NumericValue(Line(lines, kLineEventActive)) != 0;
  a.time = Line(lines, kLineEventTime);
  a.suspend = Line(lines, kLineSuspend);
  a.no_upload = Line(lines, kLineNoUpload);
  a.slide = Line(lines, kLineSlide);
  a.batch = FieldText(record.batch_file);
  return a;
}

Agreement Compare(const ArmedEvent& armed, const std::optional<NodeRecord>& expected, Minute now,
                  int event_minutes) {
  if (Matches(armed, expected, now)) return Agreement::kAgrees;
  if (armed.on) {
    if (const std::optional<int> at = ClockMinute(armed.time)) {
      // Adding a day keeps the difference from going negative past midnight: armed for 23:50 and
      // seen at 00:20, it is 30 minutes, which counts as in the event when `event_minutes` is 60.
      const int since = (now.minute - *at + kMinutesPerDay) % kMinutesPerDay;
      if (since < event_minutes) return Agreement::kInEvent;
    }
  }
  return Agreement::kDiffers;
}

}  // namespace cronella
