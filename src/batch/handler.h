// The common failure handler of the event manager: names the file from the file code, logs to
// CRONELLA.ERR in the node directory, sounds three tones, shows the error box and ends the run;
// a permission-denied failure is retried every five seconds, up to 40 times per area, unless
// no wait can end it (the mode bits, a read-only file or file system): that one ends the run
// at once, naming the file and the reason.
#pragma once

#include <functional>
#include <string>

#include "platform/context.h"

namespace cronella {

/// The file name a failure names for a file code ("????????.???" for a code not in use).
std::string FileCodeName(const Context& ctx, int code);
/// The file a failure names: the file code's name, unless the failure was on another file
/// than the code stands for (an activity log while Cronella.cfg's code is in force) or on one
/// that has no code; that file's own path then. "????????.???" only for a code without a
/// name and a failure on no file.
std::string FailedFileName(const Context& ctx);
/// Node directory + "\CRONELLA.ERR"; a node directory of two characters or fewer counts as
/// empty, which puts the log at the root of the current drive.
std::string ErrorLogPath(const Context& ctx);
/// "Error Code 0:" + the procedure number.
std::string ErrorCodeLine(const Context& ctx);

/// The three figures of an out-of-memory report.
struct MemoryFigures {
  long long string_kb = 0;    // free string space, KBytes
  long long largest_kb = 0;   // largest free block, KBytes
  long long stack_bytes = 0;  // free stack, bytes
};
/// From the host: MemAvailable of /proc/meminfo for the string space, the same capped by the
/// address-space limit for the largest block, and the stack limit less the depth between
/// `stack_base` (an address near the bottom of the stack) and the caller.
MemoryFigures HostMemoryFigures(const void* stack_base);

class ErrorHandler : public FailureHandler {
 public:
  ErrorHandler();
  void Handle(Context& ctx, int number) override;
  void HandleMinimal(Context& ctx, int number) override;
  void HandleDateTime(Context& ctx, int number) override;

  /// Where the memory figures of failure 7 come from (tests put fixed figures here).
  std::function<MemoryFigures()> memory;

 private:
  void PermissionDenied(Context& ctx, const std::string& file, int& retries);
  [[noreturn]] void RefusedForGood(Context& ctx, const std::string& file);
  void DeniedWindow(Context& ctx, const std::string& file);
  void LogLine(Context& ctx, const std::string& text);
  void LogHeader(Context& ctx);
  void ReportUnlogged(Context& ctx, const std::string& what);

  int log_failure_ = 0;  // why the error log could not be written, while it is reported
};

}  // namespace cronella
