#include "eventguard/portcull.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "data/eventdat.h"
#include "eventguard/edit.h"
#include "eventguard/errorlvl.h"
#include "eventguard/lib.h"
#include "platform/context.h"
#include "support/parse.h"
#include "support/text.h"

namespace cronella {
namespace {

constexpr int64_t kRecordLength = 170;
constexpr size_t kNodePathOffset = 4;
constexpr size_t kNodePathLength = 50;
constexpr int kBoardLines = 120;
constexpr int kEventTimeLine = 113;
constexpr int kSlideLine = 116;
constexpr int kMaxTries = 20;
constexpr double kRetrySeconds = 5;

constexpr int kLock = 10;
constexpr int kUsage = 1;
constexpr int kNotConfigured = 15;

constexpr int kBrightWhite = 15;
constexpr int kLightGrey = 7;
constexpr int kBlink = 16;
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kRed = 4;

const char kCrLf[] = "\r\n";

// What one run keeps between its steps and its failure handler.
struct Run {
  explicit Run(Context& c, Video* s) : ctx(c), snapshot(s) {}
  Context& ctx;
  Video* snapshot;
  int16_t errorlevel = 0;
  int retry = 0;         // 0 until the command line is accepted
  std::string location;  // the open under way, for failure messages
};

// The report every run ends with; it never returns.
[[noreturn]] void Report(Run& run) {
  Video& v = run.ctx.video;
  v.Color(kBrightWhite, kBlack);
  v.Print("The DOS Errorlevel has been set to -> " + Signed(run.errorlevel), true);
  PauseForReader(run.ctx, 2);
  if (run.snapshot) *run.snapshot = v;
  v.Color(kLightGrey, kBlack);
  v.Clear();
  v.Locate(21, 1);
  Errorlevel(run.errorlevel);
}

// The tail of every early end: tones, a pause for the reader, the report.
[[noreturn]] void EndEarly(Run& run, int errorlevel, std::initializer_list<int> tones,
                           double pause) {
  for (int hz : tones) Tone(run.ctx, hz, 5);
  PauseForReader(run.ctx, pause);
  run.errorlevel = static_cast<int16_t>(errorlevel);
  Report(run);
}

std::string FailureLine(int number, const std::string& location) {
  switch (number) {
    case 7: return "  Out of memory";
    case 52:
    case 53: return "  File not found " + location;
    case 57: return "  Device i/o error";
    case 61: return "  Disk full";
    case 64: return "  Bad file name";
    case 67: return "  Too many files";
    case 68: return "  Device unavailable";
    case 69: return "  Communication-buffer overflow";
    case 71: return "  Disk not ready";
    case 72: return "  Disk-media error";
    case 75:
    case 76: return "  Path/file access error opening " + location;
    case 255: return "  Carrier drop";
    default: return "  Misc Error";
  }
}

// Logs to home + "Portcull.ERR" and either returns, so that the guard runs the refused
// operation again, or ends the run with the failure number. A failure of the log itself is
// not caught here.
class PortcullHandler : public FailureHandler {
 public:
  explicit PortcullHandler(Run& run) : run_(run) {}

  void Handle(Context& ctx, int number) override {
    try {
      HandleLogged(ctx, number);
    } catch (const Failure&) {
      // The log itself failed, and that failure ends the run untrapped: standard error (a
      // batch log, cron's mail) still gets the one the log was to take.
      const std::string what =
          number != kPermissionDenied ? Trim(FailureLine(number, run_.location))
          : ctx.lasting_denial.empty() ? "Permission denied opening file " + Location(ctx)
                                       : "Permission denied opening file " + Location(ctx) +
                                             ": " + ctx.lasting_denial;
      ReportOnStderr(ctx, "portcull: Error " + std::to_string(number) + ": " + what);
      throw;
    }
  }
  void HandleMinimal(Context& ctx, int number) override { Handle(ctx, number); }
  void HandleDateTime(Context& ctx, int number) override { Handle(ctx, number); }

 private:
  std::string Location(const Context& ctx) const {
    return run_.location.empty() ? ctx.failed_file : run_.location;
  }

  void HandleLogged(Context& ctx, int number) {
    const std::string log = ctx.home + "Portcull.ERR";
    std::string text;
    if (run_.retry <= 1) {
      const std::string date = ctx.clock.DateText();
      text += date.substr(0, 6) + date.substr(date.size() - 2) + " " +
              ctx.clock.TimeText().substr(0, 5) + " Error " + Signed(number) + kCrLf;
    }
    if (number != kPermissionDenied) {
      ctx.files.Append(log, text + FailureLine(number, run_.location) + kCrLf);
      End(number);
    }
    if (!ctx.lasting_denial.empty()) RefusedForGood(ctx, log, text);
    if (run_.retry <= 1) {
      text += "  Permission denied opening file " + run_.location + kCrLf;
      text += std::string("  ReTry in 5 seconds ") + kCrLf;
    }
    // Written before the pause, so the log shows the lock while it lasts.
    if (!text.empty()) ctx.files.Append(log, text);
    Video& v = ctx.video;
    v.Color(kBrightWhite, kBlack);
    v.Locate(22, 2);
    v.Print(" File " + run_.location + " Locked ", true);
    v.Locate(23, 2);
    v.Print(" Number of Times Tried = " + Signed(run_.retry) + " ", true);
    v.Locate(24, 2);
    // The line end leaves the cursor on row 25, so what follows starts on a line of its own.
    v.Print(" ReTry in 5 seconds ", true);
    PauseLogic(ctx, kRetrySeconds);
    if (run_.retry < kMaxTries) {
      ctx.files.Append(log, "  Tried " + Signed(run_.retry) + " Times." + kCrLf);
      ++run_.retry;
      return;
    }
    ctx.files.Append(log, "  Tried " + Signed(run_.retry) + " Times.  Aborting." + kCrLf);
    End(number);
  }
  // The mode bits, a read-only file or file system: retrying 20 times would only keep the door
  // shut for longer. Logged with the reason instead of the count, and the run ends at once.
  [[noreturn]] void RefusedForGood(Context& ctx, const std::string& log, std::string text) {
    const std::string location = Location(ctx);
    text += "  Permission denied opening file " + location + kCrLf;
    text += "  " + ctx.lasting_denial + ".  Aborting." + kCrLf;
    ctx.files.Append(log, text);
    Video& v = ctx.video;
    v.Color(kBrightWhite, kBlack);
    v.Locate(22, 2);
    v.Print(" File " + location + " Refused ", true);
    v.Locate(23, 2);
    v.Print(" " + ctx.lasting_denial + " ", true);
    End(kPermissionDenied);
  }

  [[noreturn]] void End(int number) {
    run_.errorlevel = static_cast<int16_t>(number);
    Report(run_);
  }
  Run& run_;
};

// Installs the handler for the rest of the run and takes it away on every way out.
class ArmedHandler {
 public:
  ArmedHandler(Context& ctx, FailureHandler* handler) : ctx_(ctx), saved_(ctx.handler) {
    ctx.handler = handler;
  }
  ~ArmedHandler() { ctx_.handler = saved_; }
  ArmedHandler(const ArmedHandler&) = delete;
  ArmedHandler& operator=(const ArmedHandler&) = delete;

 private:
  Context& ctx_;
  FailureHandler* saved_;
};

// The home directory from the first item of CRONELLA that looks like a path ("X:\...").
std::string HomeFromEnvironment(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    if (Upper(entry.substr(0, 9)) != "CRONELLA=") continue;
    std::vector<std::string> items(4);
    ParseLine(entry.substr(9), ";", items);
    for (const std::string& raw : items) {
      std::string item = Trim(Upper(raw));
      if (item.find(":\\") == std::string::npos) continue;
      if (item.back() != '\\') item += '\\';
      return item;
    }
  }
  return "";
}

void SetUpScreen(Video& v) {
  v.PrintArea(1, Video::kRows);
  v.Color(kLightGrey, kBlack);
  v.Clear();
}

[[noreturn]] void AnswerReset(Run& run) {
  Video& v = run.ctx.video;
  v.Color(kBrightWhite, kRed);
  v.Print(" Portcull  Version  1.3a ", true);
  v.Color(kLightGrey, kBlack);
  v.Print(" Dos ErrorLevel set to 0 ", true);
  if (run.snapshot) *run.snapshot = v;
  Errorlevel(0);
}

void DrawTitle(Video& v) {
  SetUpScreen(v);
  v.Color(kBrightWhite, kRed);
  DrawBox(v, 1, 1, 6, 40);
  v.Locate(2, 9);
  v.Print("Portcull  Version  1.3a");
  v.Locate(3, 9);
  v.Print("A PCBoard 14.5 Utility");
  v.Locate(10, 1);
  v.Color(kBrightWhite, kBlack);
}

struct CommandLine {
  int node = 0;
  int lead = 0;
  bool slide = false;
};

CommandLine ParseCommandLine(const std::string& tail) {
  std::vector<std::string> words(3);
  ParseLine(Upper(LTrim(tail)), ":", words);
  CommandLine cmd;
  cmd.node = IntValue(words[0]);
  cmd.lead = IntValue(words[1]);
  cmd.slide = Upper(Trim(words[2])) == "Y";
  return cmd;
}

[[noreturn]] void ShowUsage(Run& run) {
  Video& v = run.ctx.video;
  v.Color(kBrightWhite, kBlack);
  v.Print("Proper Syntax: ");
  v.Print("Portcull ");
  v.Print("###:##", true);
  v.Print("Node Number : Minuets Before Event Time to Lock the Door", true);
  v.Color(kLightGrey, kBlack);
  EndEarly(run, kUsage, {5000, 1000, 5000}, 5);
}

[[noreturn]] void ShowConfigMissing(Run& run) {
  Video& v = run.ctx.video;
  v.Color(kBrightWhite + kBlink, kBlue);
  v.Print(" ********  Cronella.cfg Not Found  ******** ", true);
  v.Print("", true);
  v.Color(kBrightWhite, kBlue);
  v.Print("Portcull can not find " + run.ctx.home + "Cronella.cfg", true);
  v.Color(kLightGrey, kBlack);
  EndEarly(run, kNotConfigured, {5000, 1000, 5000}, 5);
}

[[noreturn]] void ShowNewInstallation(Run& run) {
  Video& v = run.ctx.video;
  v.Color(kBrightWhite, kBlack);
  v.Print("", true);
  v.Print("New instalation detected!  Please Configure Cronella ", true);
  v.Print("BEFORE you run Portcull.", true);
  v.Color(kLightGrey, kBlack);
  EndEarly(run, kNotConfigured, {1000, 5000}, 5);
}

[[noreturn]] void ShowNodeNotFound(Run& run) {
  Video& v = run.ctx.video;
  v.Color(kBrightWhite + kBlink, kBlack);
  v.Print(" ********  Node Number Not Found  ******** ", true);
  v.Print("", true);
  v.Color(kBrightWhite, kBlack);
  v.Print("Portcull can not find the node number in Cronella.cfg", true);
  v.Color(kLightGrey, kBlack);
  EndEarly(run, kNotConfigured, {5000, 1000, 5000}, 5);
}

[[noreturn]] void ShowBoardMissing(Run& run, const std::string& node_path) {
  Video& v = run.ctx.video;
  v.Color(kBrightWhite + kBlink, kBlack);
  v.Print(" ********  PCBoard.dat Not Found  ******** ", true);
  v.Print("", true);
  v.Color(kBrightWhite, kBlack);
  v.Print("Portcull can not find " + node_path + "\\PCBoard.dat", true);
  v.Color(kLightGrey, kBlack);
  EndEarly(run, kNotConfigured, {5000, 1000, 5000}, 2);
}

// NodePath of the node's record, trailing blanks removed; the early ends of a missing or
// short file happen here.
std::string ReadNodePath(Run& run, int node) {
  Context& ctx = run.ctx;
  const std::string cfg = ctx.home + "Cronella.cfg";
  // The location names the file for every step on it, the existence test included. The file
  // is only read, so it is opened for reading.
  run.location = cfg + "Loc = 0";
  if (!Guarded(ctx, kFileNodeConfig, [&] { return FileNotEmpty(ctx, cfg); })) {
    run.location.clear();
    ShowConfigMissing(run);
  }
  const int64_t length = Guarded(ctx, kFileNodeConfig, [&] { return ctx.files.Length(cfg); });
  run.location.clear();
  if (length < kRecordLength) ShowNewInstallation(run);
  if (length / kRecordLength < node) ShowNodeNotFound(run);
  run.location = cfg + "Loc = 0";
  const std::string record = Guarded(ctx, kFileNodeConfig, [&] {
    // A negative node number passes the range test and fails here, as a bad record number.
    if (node < 1) throw Failure{kBadRecordNumber};
    return ctx.files.ReadAt(cfg, (node - 1) * kRecordLength, kRecordLength);
  });
  run.location.clear();
  return RTrim(Fixed(record.substr(std::min(record.size(), kNodePathOffset)), kNodePathLength));
}

// What a 15.x node runs first, today or tomorrow.
struct Pcb15Event {
  bool pcb15 = false;
  bool found = false;
  std::string time;  // "HH:MM": its begin, or now for a window open now
  bool slides = false;
  std::string note;  // which record, whose
};

Pcb15Event FirstPcb15Event(Run& run, const std::string& board, int node) {
  Pcb15Event first;
  const std::vector<std::string> lines = NumberedLines(board);
  const std::optional<Pcb15Files> where = Pcb15FilesOf(lines);
  if (!where) return first;
  first.pcb15 = true;
  Context& ctx = run.ctx;
  run.location = where->event_dat;
  const std::string bytes =
      Guarded(ctx, kFileByPath, [&] { return ctx.files.ReadAll(where->event_dat); });
  std::string why;
  const std::optional<EventDat> dat = EventDat::Parse(bytes, &why);
  if (!dat) {
    ctx.video.Print(where->event_dat + " is damaged: " + why, true);
    Guarded(ctx, kFileByPath, [&]() -> int { throw Failure{kBadRecordNumber, where->event_dat}; });
  }
  run.location.clear();
  first.note = "PCBoard 15.x: " + where->event_dat;
  if (NumericValue(Trim(lines.size() > 112 ? lines[112] : "")) == 0) {
    first.note += ": line 112 switches every event off";
    return first;
  }
  auto found = [&](const std::string& name) {
    return !EventBatchFor(where->batch_dir, name, node, [&](const std::string& path) {
              return ctx.files.IsFile(path);
            }).empty();
  };
  const std::string now = ctx.clock.TimeText();
  const std::vector<EventRun> runs =
      EventDatRuns(*dat, node, CivilDate::FromText(ctx.clock.DateText()),
                   EventClockMinute(now.substr(0, 5)), 1, found);
  if (runs.empty()) {
    first.note += ": no event today or tomorrow";
    return first;
  }
  const EventRun& r = runs.front();
  first.found = true;
  first.time = EventClockText(r.at);
  first.slides = r.mode == 'S';
  first.note += " record " + std::to_string(r.record + 1) + " " + r.batch +
                (r.ours == node ? " (Cronella's)" : " (not ours)") +
                (r.day ? ", tomorrow" : r.open_now ? ", due now" : "");
  return first;
}

}  // namespace

int EventDecision(const std::string& time_now, const std::string& event_time, int lead_minutes,
                  bool slide) {
  if (slide) return 0;
  const std::string now = Fixed(time_now, 5);
  const std::string event = Fixed(event_time, 5);
  int current_hour = IntValue(now.substr(0, 2));
  const int current_minute = IntValue(now.substr(3, 2));
  int event_hour = IntValue(event.substr(0, 2));
  const int event_minute = IntValue(event.substr(3, 2));
  if (current_hour == 0) current_hour = 24;
  if (event_hour == 0) event_hour = 24;
  const bool next_hour =
      event_hour == current_hour + 1 || (current_hour == 24 && event_hour == 1);
  // Only an event later this hour or early in the next can be due within 59 minutes; any
  // other (an hour already past, or this hour's minute gone) next comes tomorrow.
  if (next_hour && current_minute > event_minute)
    return event_minute - current_minute + 60 <= lead_minutes ? kLock : 0;
  if (event_hour == current_hour && current_minute <= event_minute)
    return current_minute + lead_minutes >= event_minute ? kLock : 0;
  return 0;
}

int RunPortcull(Context& ctx, const std::string& command_tail, Video* last_screen) {
  Run run(ctx, last_screen);
  try {
    ctx.home = HomeFromEnvironment(ctx.environment);
    SetUpScreen(ctx.video);
    if (Upper(Trim(command_tail)) == "RESET") AnswerReset(run);
    DrawTitle(ctx.video);

    PortcullHandler handler(run);
    ArmedHandler armed(ctx, &handler);

    const CommandLine cmd = Guarded(ctx, 0, [&] { return ParseCommandLine(command_tail); });
    if (cmd.node == 0 || cmd.lead < 1 || cmd.lead > 59) ShowUsage(run);
    run.retry = 1;

    const std::string node_path = ReadNodePath(run, cmd.node);
    const std::string board = node_path + "\\PCBoard.dat";
    run.location = board + " Loc = 16";
    if (!Guarded(ctx, kFileBoard, [&] { return FileNotEmpty(ctx, board); })) {
      run.location.clear();
      ShowBoardMissing(run, node_path);
    }
    // 120 lines is all the utility reads; the file is bounded as any DOS text file is.
    const std::string content = Guarded(ctx, kFileBoard, [&] { return ctx.files.ReadAll(board); });
    run.location.clear();

    Video& v = ctx.video;
    v.Color(kBrightWhite);
    v.Print("Reading PCBoard.dat", true);
    v.Print("", true);
    std::string line113, line116;
    Guarded(ctx, kFileBoard, [&] {
      LineReader reader(content);
      for (int n = 1; n <= kBoardLines; ++n) {
        const std::string line = reader.Next();  // past the end: 62
        if (n == kEventTimeLine) line113 = line;
        if (n == kSlideLine) line116 = line;
      }
    });
    // A 15.x node: the event that comes first in EVENT.DAT, ours or the sysop's, stands for
    // lines 113 and 116, which 15.x does not schedule from.
    const Pcb15Event first = FirstPcb15Event(run, content, cmd.node);
    if (first.pcb15) {
      line113 = first.found ? first.time : "none";
      line116 = first.slides ? "-1" : "0";
    }
    const std::string event_time = first.pcb15 && !first.found ? "" : Fixed(line113, 5);
    v.Print("Event Time -> " + Trim(line113) + "   Time Now -> " +
                ctx.clock.TimeText().substr(0, 5), true);
    v.Print("", true);
    if (first.pcb15) {
      v.Print(first.note, true);
      v.Print("", true);
    }
    const bool slide = cmd.slide && NumericValue(line116) == 0;
    v.Print(slide ? "Slide Event -> Selected" : "Slide Event -> Not Selected", true);
    v.Print("", true);

    v.Color(kBrightWhite, kBlack);
    v.Print("Comparing Times", true);
    v.Color(kLightGrey, kBlack);
    v.Print("", true);
    run.errorlevel = static_cast<int16_t>(
        event_time.empty() ? 0 : EventDecision(ctx.clock.TimeText(), event_time, cmd.lead, slide));
    Report(run);
  } catch (const ProgramEnd& end) {
    return end.code;
  }
}

}  // namespace cronella
