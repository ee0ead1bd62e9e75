/*
 * Checks the text of one schedule entry and reports a flaw flag for each of its seven fields.
 * CutEvent first cuts the raw lines to their field widths and trims them, and FlawsOf then judges
 * the result, so the small checks rely on text already cut. The flags and the message texts share
 * one order and have to be changed together.
 */
#include "data/schedcheck.h"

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

bool DaysOk(const std::string& d) {
  if (d.empty()) return false;
  for (char c : d)
    if (c != 'X' && c != ' ') return false;
  return true;
}

// Accepts 00 to 59: "60" fails on its first digit and "5" on its length.
bool MinutesOk(const std::string& m) {
  return m.size() >= 2 && Between(m[0], '0', '5') && Digit(m[1]);
}

bool FlagOk(const std::string& f) { return f == "Y" || f == "N"; }

// A drive, a colon, a backslash, and a three-character extension.
bool BatchFormOk(const std::string& b) {
  // The length test comes first because the indexes after it, size - 4 among them, need at least
  // four characters.
  return b.size() > 3 && Between(b[0], 'A', 'Z') && b[1] == ':' && b[2] == '\\' &&
         b[b.size() - 4] == '.';
}

}  // namespace

EventLines CutEvent(const EventEntry& entry) {
  // Cutting comes before trimming, so " 15" at width 2 becomes "1" and fails as minutes.
  auto field = [](const std::string& line, size_t width) { return Trim(line.substr(0, width)); };
  EventLines e;
  // The whole line is kept as well, because the time check judges it uncut.
  e.time_line = entry.event_time;
  e.time = field(entry.event_time, 5);
  e.days = field(entry.run_days, 7);
  e.suspend = field(entry.suspend_minutes, 2);
  e.slide = field(entry.slide_flag, 1);
  e.no_upload = field(entry.no_upload_flag, 1);
  e.no_upload_minutes = field(entry.no_upload_minutes, 2);
  // Upper case is needed by the drive test, which accepts A to Z only: c:\e.bat passes as
  // C:\E.BAT.
  e.batch = Upper(field(entry.batch_file, 50));
  return e;
}

EventFlaws FlawsOf(const EventLines& e) {
  return {!EventTimeValid(e.time_line), !DaysOk(e.days),       !MinutesOk(e.suspend),
          !FlagOk(e.slide),             !FlagOk(e.no_upload), !MinutesOk(e.no_upload_minutes),
          !BatchFormOk(e.batch)};
}

}  // namespace cronella
