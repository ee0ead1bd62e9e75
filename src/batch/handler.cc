#include "batch/handler.h"

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "data/actlog.h"
#include "platform/video.h"
#include "support/text.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kMaxRetries = 40;
constexpr char kNoName[] = "????????.???";
constexpr char kDeniedLine[] = "  Permission denied opening file :";

// Single-line box drawing, code page 437.
constexpr uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr uint8_t kHorizontal = 196, kVertical = 179;

}  // namespace

// The error log may itself be out of reach (a full disk, a missing node directory): what
// cannot be logged still goes to the screen, and to standard error.
void ErrorHandler::LogLine(Context& ctx, const std::string& text) {
  if (log_failure_) return;
  try {
    ctx.files.Append(ErrorLogPath(ctx), text + "\r\n");
  } catch (const Failure& f) {
    log_failure_ = f.number;
  }
}

// Standard error gets the failure the log could not take, once per failure.
void ErrorHandler::ReportUnlogged(Context& ctx, const std::string& what) {
  if (!log_failure_) return;
  ReportOnStderr(ctx, "cronella: " + what + " (" + ErrorLogPath(ctx) +
                          " could not be written: failure " + std::to_string(log_failure_) + ")");
  log_failure_ = 0;
}

void ErrorHandler::LogHeader(Context& ctx) {
  LogLine(ctx, Repeat('*', 63));
  LogLine(ctx, LogStamp(ctx) + "Cronella v3.1");
}

namespace {

[[noreturn]] void EndRun(Context& ctx) {
  ctx.video.Color(15, 0);
  ctx.video.Locate(23, 1);
  throw ProgramEnd{ctx.refusal_exit_code};
}

// Which node's file it was, on the rows the box leaves free: a sysop with twelve nodes cannot
// tell from "Misc Error = 62" alone. Nothing is cut to fit: what does not fit is not shown.
void NodeAndFile(Context& ctx, const std::string& line2, const std::string& file) {
  constexpr size_t kRoom = 56;  // columns 12-67
  static const int kNodeFiles[] = {kFileSchedule, kFileScheduleBackup, kFileBoard,
                                   kFileBoardBackup, kFileEventBat, kFileCallerLog};
  bool node_file = false;
  for (int code : kNodeFiles) node_file = node_file || ctx.file_code == code;
  std::string node = node_file && ctx.node > 0 ? "Node " + std::to_string(ctx.node) : "";
  const bool named = line2.find(file) != std::string::npos || file == kNoName;
  std::string where = named ? "" : file;
  if (!node.empty() && !where.empty() && node.size() + 2 + where.size() <= kRoom) {
    node += ": " + where;
    where.clear();
  }
  const uint8_t text = Attr(0, 7);
  if (!node.empty()) ctx.video.PutText(13, 12, node, text);
  if (!where.empty() && where.size() <= kRoom) ctx.video.PutText(node.empty() ? 13 : 14, 12, where, text);
}

void ErrorBox(Context& ctx, const std::string& line1, const std::string& line2) {
  Video& v = ctx.video;
  const uint8_t frame = Attr(4, 7), text = Attr(0, 7);
  std::string top;
  top += static_cast<char>(kTopLeft);
  top += std::string(24, static_cast<char>(kHorizontal));
  top += " Error! ";
  top += std::string(26, static_cast<char>(kHorizontal));
  top += static_cast<char>(kTopRight);
  v.PutText(10, 10, top, frame);
  for (int row = 11; row <= 16; ++row) {
    v.PutChar(row, 10, kVertical, frame);
    v.Fill(row, 11, row, 68, ' ', frame);
    v.PutChar(row, 69, kVertical, frame);
  }
  std::string bottom;
  bottom += static_cast<char>(kBottomLeft);
  bottom += std::string(58, static_cast<char>(kHorizontal));
  bottom += static_cast<char>(kBottomRight);
  v.PutText(17, 10, bottom, frame);
  v.PutText(12, 12, line1, text);
  v.PutText(15, 12, line2, text);
}

long long MemAvailableKb() {
  std::ifstream f("/proc/meminfo");
  std::string key;
  long long value = 0;
  std::string unit;
  while (f >> key >> value >> unit)
    if (key == "MemAvailable:") return value;
  return 0;
}

}  // namespace

std::string FileCodeName(const Context& ctx, int code) {
  const std::string node = Trim(ctx.node_path);
  const std::string& home = ctx.home;
  switch (code) {
    case 1: return node + "\\Cronella.dat";
    case 2: return node + "\\Cronella.da$";
    case 3: return node + "\\PCBoard.dat";
    case 4: return node + "\\PCBoard.da$";
    case 5: return Trim(home) + "Cronella.cfg";
    case 6: return Trim(home) + "Cronella.opt";
    case 7: return node + "\\Event.bat";
    case 8: return home + "Editor.hlp";
    case 9: return home + "HotKeys.hlp";
    case 10: return home + "Menu.hlp";
    case 11: return home + "Monthly.hlp";
    case 13: return home + "Cronella.mth";
    case 14: return ctx.caller_log.empty() ? "Caller Log" : "Caller Log " + ctx.caller_log;
    case 15: return home + "Command.hlp";
    case 16: return home + "Cronella.doc";
    case 17: return home + "QConfig.Hlp";
    default: return kNoName;
  }
}

namespace {

std::string BaseName(const std::string& dos) {
  const size_t cut = dos.find_last_of("\\:");
  return Upper(Trim(cut == std::string::npos ? dos : dos.substr(cut + 1)));
}

}  // namespace

std::string FailedFileName(const Context& ctx) {
  const std::string named = FileCodeName(ctx, ctx.file_code);
  const std::string& failed = ctx.failed_file;
  // The caller log's code stands for whatever name PCBoard.dat gives it.
  if (failed.empty() || ctx.file_code == kFileCallerLog) return named;
  if (named == kNoName || BaseName(named) != BaseName(failed)) return failed;
  return named;
}

std::string ErrorLogPath(const Context& ctx) {
  std::string node = Trim(ctx.node_path);
  if (node.size() <= 2) node.clear();
  return node + "\\CRONELLA.ERR";
}

std::string ErrorCodeLine(const Context& ctx) {
  return "Error Code 0:" + std::to_string(ctx.procedure);
}

MemoryFigures HostMemoryFigures(const void* stack_base) {
  MemoryFigures m;
  m.string_kb = MemAvailableKb();
  m.largest_kb = m.string_kb;
  struct rlimit as {};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    long long cap = static_cast<long long>(as.rlim_cur / 1024);
    if (cap < m.largest_kb) m.largest_kb = cap;
  }
  struct rlimit st {};
  long long limit = 8LL * 1024 * 1024;
  if (getrlimit(RLIMIT_STACK, &st) == 0 && st.rlim_cur != RLIM_INFINITY)
    limit = static_cast<long long>(st.rlim_cur);
  char here = 0;
  long long used = stack_base ? static_cast<long long>(reinterpret_cast<uintptr_t>(stack_base)) -
                                    static_cast<long long>(reinterpret_cast<uintptr_t>(&here))
                              : 0;
  if (used < 0) used = -used;
  m.stack_bytes = limit > used ? limit - used : 0;
  return m;
}

ErrorHandler::ErrorHandler() {
  char base = 0;  // the handler is made in main, near the bottom of the stack
  const void* at = &base;
  const uintptr_t address = reinterpret_cast<uintptr_t>(at);
  memory = [address] { return HostMemoryFigures(reinterpret_cast<const void*>(address)); };
}

void ErrorHandler::Handle(Context& ctx, int number) {
  const std::string file = FailedFileName(ctx);
  int area = ctx.area >= 1 && ctx.area <= 7 ? ctx.area : 1;
  int& retries = ctx.retries[area];
  if (number == kPermissionDenied && ctx.lasting_denial.empty()) {
    PermissionDenied(ctx, file, retries);
    return;  // the guard runs the operation again
  }
  if (retries == 0 || retries == 1) LogHeader(ctx);
  if (number == kPermissionDenied) RefusedForGood(ctx, file);

  const std::string code_line = ErrorCodeLine(ctx);
  std::string line1, line2, log;
  switch (number) {
    case kOutOfMemory: {
      MemoryFigures m = memory ? memory() : MemoryFigures{};
      line1 = "Out of memory";
      line2 = "Str=" + std::to_string(m.string_kb) + "*Left=" + std::to_string(m.largest_kb) +
              "*Stack=" + std::to_string(m.stack_bytes);
      log = line1 + line2;
      break;
    }
    case kBadFileNumber:
    case kFileNotFound:
      line1 = "File not found:";
      line2 = file;
      log = line1 + file;
      break;
    case kBadFileName:
      line1 = "Bad file name: ";
      line2 = file;
      log = line1 + file;
      break;
    case kPathFileAccessError:
    case kPathNotFound:
      line1 = "Path/file access error opening:";
      line2 = file;
      log = "  Path/file access error opening " + file;
      break;
    default: {
      static const struct {
        int number;
        const char* text;
        bool code_line;
      } kPlain[] = {
          {kDeviceIoError, "Device i/o error", true},
          {kDiskFull, "Disk full", true},
          {kTooManyFiles, "Too many files", true},
          {kDeviceUnavailable, "Device unavailable", false},
          {kCommBufferOverflow, "Communication-buffer overflow", false},
          {kDiskNotReady, "Disk not ready", true},
          {kDiskMediaError, "Disk-media error", true},
      };
      line1 = "Misc Error = " + Signed(number);
      line2 = code_line;
      for (const auto& p : kPlain) {
        if (p.number != number) continue;
        line1 = p.text;
        line2 = p.code_line ? code_line : "";
      }
      log = line1;
      break;
    }
  }
  LogLine(ctx, log);
  LogLine(ctx, "  " + code_line);
  // A file that no file code names (the USERNET file) is known only from the failure: the log
  // says which one, as the box does.
  if (FileCodeName(ctx, ctx.file_code) == kNoName && file != kNoName &&
      log.find(file) == std::string::npos)
    LogLine(ctx, "  File: " + file);
  ReportUnlogged(ctx, line1 + (line1.back() == ':' || line1.back() == ' ' ? "" : ": ") +
                          (line2 == code_line ? file : line2) + " (" + code_line + ")");

  Tone(ctx, 1000, 2, true);
  Tone(ctx, 300, 1, true);
  Tone(ctx, 1000, 3, true);
  ErrorBox(ctx, line1, line2);
  NodeAndFile(ctx, line2, file);
  PauseForReader(ctx, 10);
  EndRun(ctx);
}

namespace {

// What a denial is, for the window's first line and the log: what holds it when that is known
// (a writer of ours holding a lock), else the system's own words.
std::string DeniedLine(const Context& ctx) {
  return ctx.denial_holder.empty() ? kDeniedLine : "  " + ctx.denial_holder + " :";
}

// A save in the console gives back what the sysop typed; anything else ends the run.
[[noreturn]] void EndDenied(Context& ctx) {
  if (ctx.save_in_hand) throw SaveRefused{};
  EndRun(ctx);
}

}  // namespace

// Window 7 with the file and the error code; the caller adds row 6.
void ErrorHandler::DeniedWindow(Context& ctx, const std::string& file) {
  OpenWindow(ctx, 7, WindowSpec::At(14, 12, 19, 68).Titled(" Error !"));
  WindowColor(ctx, 4, 7);
  WindowLocate(ctx, 1, 2);
  WindowPrint(ctx, DeniedLine(ctx));
  WindowLocate(ctx, 2, 2);
  WindowPrint(ctx, "  " + file);
  WindowColor(ctx, 0, 7);
  WindowLocate(ctx, 4, 2);
  WindowPrint(ctx, "  " + ErrorCodeLine(ctx));
  WindowSeparator(ctx, 3);
  WindowLocate(ctx, 6, 2);
}

// Each conflict is logged once with its header and the file it is on, then one line per
// retry: a log whose first entry named no file, or named a retry twice, told the sysop less.
void ErrorHandler::PermissionDenied(Context& ctx, const std::string& file, int& retries) {
  const std::string l4 = "  ReTry #" + std::to_string(retries + 1) + " in 5 Seconds";
  const std::string l5 = "  Tried" + Signed(retries) + " Times.  Aborting.";
  const std::string what = Trim(DeniedLine(ctx));

  DeniedWindow(ctx, file);
  if (!ctx.retrying) {
    LogHeader(ctx);
    LogLine(ctx, DeniedLine(ctx));
    LogLine(ctx, "  " + file);
    LogLine(ctx, "  " + ErrorCodeLine(ctx));
  }
  if (retries < kMaxRetries) {
    WindowPrint(ctx, l4);
    LogLine(ctx, l4);
    ReportUnlogged(ctx, what.substr(0, what.size() - 2) + " " + file);
    PauseLogic(ctx, 5);
    ++retries;
    CloseWindow(ctx, 7);
    return;
  }
  WindowPrint(ctx, l5);
  LogLine(ctx, l5);
  ReportUnlogged(ctx, what.substr(0, what.size() - 2) + " " + file + l5);
  Tone(ctx, 1000, 1.5, true);
  Tone(ctx, 100, 0.5, true);
  PauseForReader(ctx, 10);
  CloseWindow(ctx, 7);
  EndDenied(ctx);
}

// The mode bits, a read-only file or file system: no other node will release it, so waiting
// 40 times 5 seconds would only hold the node up. The retry window and its log lines, with the
// reason where the count would stand, and the run ends at once.
void ErrorHandler::RefusedForGood(Context& ctx, const std::string& file) {
  const std::string reason = "  " + ctx.lasting_denial + ".  Aborting.";
  DeniedWindow(ctx, file);
  // The window holds 56 columns from where the line starts; a longer reason (a directory's,
  // long owner names) takes the empty row above as well, broken at a blank.
  constexpr size_t kWidth = 56;
  if (reason.size() <= kWidth) {
    WindowPrint(ctx, reason);
  } else {
    size_t cut = reason.rfind(' ', kWidth);
    if (cut == std::string::npos || cut <= 2) cut = kWidth;
    WindowLocate(ctx, 5, 2);
    WindowPrint(ctx, reason.substr(0, cut));
    WindowLocate(ctx, 6, 2);
    WindowPrint(ctx, ("  " + reason.substr(reason.find_first_not_of(' ', cut))).substr(0, kWidth));
  }
  LogLine(ctx, DeniedLine(ctx));
  LogLine(ctx, "  " + file);
  LogLine(ctx, "  " + ErrorCodeLine(ctx));
  LogLine(ctx, reason);
  // A batch run's screen ends without the window: its log (and cron's mail) gets the cause.
  if (!ctx.console.Interactive() && !log_failure_)
    ReportOnStderr(ctx, "cronella: permission denied: " + file + ": " + ctx.lasting_denial);
  ReportUnlogged(ctx, "Permission denied opening file " + file + ": " + ctx.lasting_denial);
  Tone(ctx, 1000, 1.5, true);
  Tone(ctx, 100, 0.5, true);
  PauseForReader(ctx, 10);
  CloseWindow(ctx, 7);
  EndDenied(ctx);
}

void ErrorHandler::HandleMinimal(Context& ctx, int number) {
  ctx.video.Color(14, 1);
  ctx.video.Clear();
  ctx.video.Print("Error " + Signed(number), true);
  ctx.video.Color(15, 1);
  throw ProgramEnd{ctx.refusal_exit_code};
}

void ErrorHandler::HandleDateTime(Context& ctx, int number) {
  std::string records;
  auto record = [&](const std::string& text) { records += Fixed(text, 62) + "\r\n"; };
  record(Repeat('*', 62));
  record(LogStamp(ctx) + "Cronella v3.0" + static_cast<char>(0xE1));
  record("  Error in DATE/TIME (Event4) = " + Signed(number));
  try {
    ctx.files.Append(ErrorLogPath(ctx), records);
  } catch (const Failure& f) {
    log_failure_ = f.number;
    ReportUnlogged(ctx, "Error in DATE/TIME (Event4) = " + Signed(number));
  }
  EndRun(ctx);
}

}  // namespace cronella
