#include "data/schedcheck.h"

#include "platform/files.h"
#include "support/text.h"

namespace cronella {

const char* const kEventFlawTexts[kEventFlaws] = {
    "Error in event time format.",
    "Error in event days format.",
    "Error in suspend time format.",
    "Error in slide event. (Y\\N)",
    "Error in disallow uploads. (Y\\N)",
    "Error in disallow uploads time format.",
    "Error in batch file format or Path\\FileName.",
};

namespace {

bool Between(char c, char lo, char hi) { return c >= lo && c <= hi; }
bool Digit(char c) { return Between(c, '0', '9'); }

bool TimeOk(const std::string& t) {
  return t.size() == 5 && Between(t[0], '0', '2') && Digit(t[1]) && t[2] == ':' &&
         Between(t[3], '0', '5') && Digit(t[4]);
}

bool DaysOk(const std::string& d) {
  if (d.empty()) return false;
  for (char c : d)
    if (c != 'X' && c != ' ') return false;
  return true;
}

bool MinutesOk(const std::string& m) {
  return m.size() >= 2 && Between(m[0], '0', '5') && Digit(m[1]);
}

bool FlagOk(const std::string& f) { return f == "Y" || f == "N"; }

// A drive, a colon, a backslash, and a three-character extension.
bool BatchFormOk(const std::string& b) {
  return b.size() > 3 && Between(b[0], 'A', 'Z') && b[1] == ':' && b[2] == '\\' &&
         b[b.size() - 4] == '.';
}

}  // namespace

EventFlaws FlawsOf(const EventLines& e) {
  return {!TimeOk(e.time),  !DaysOk(e.days),      !MinutesOk(e.suspend),
          !FlagOk(e.slide), !FlagOk(e.no_upload), !MinutesOk(e.no_upload_minutes),
          !BatchFormOk(e.batch)};
}

ScheduleLines ReadScheduleLines(const std::string& text) {
  LineReader in(text);
  ScheduleLines s;
  s.count = RoundEven(NumericValue(in.Next()));
  while (!in.AtEnd()) {
    std::string lines[7];
    int got = 0;
    while (got < 7 && !in.AtEnd()) lines[got++] = in.Next();
    if (got < 7) {
      s.cut_inside = true;
      break;
    }
    auto field = [&](int i, size_t width) { return Trim(lines[i].substr(0, width)); };
    s.events.push_back({field(0, 5), field(1, 7), field(2, 2), field(3, 1), field(4, 1),
                        field(5, 2), Upper(field(6, 50))});
  }
  return s;
}

}  // namespace cronella
