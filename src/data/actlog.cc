#include "data/actlog.h"

#include <cstdio>

#include "support/dattime.h"
#include "support/text.h"

namespace cronella {

namespace {
constexpr size_t kSeparatorWidth = 63;
constexpr int64_t kKByte = 1024;
}  // namespace

std::string ActivityLogPath(const Context& ctx, int node) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", node);
  return ctx.home + "Cronella." + digits;
}

std::string LogTime(Context& ctx) { return ctx.clock.TimeText().substr(0, 5); }

std::string LogDate(Context& ctx) { return ShortDate(ctx.clock.DateText()); }

std::string LogStamp(Context& ctx) { return LogDate(ctx) + " (" + LogTime(ctx) + ") "; }

ActivityLog::ActivityLog(Context& ctx, int node,
                         const std::function<void(const std::string&)>& status)
    : ctx_(ctx), path_(ActivityLogPath(ctx, node)) {
  // The log has no file code of its own: a failure names the file of the step in progress.
  const int code = ctx.file_code;
  const int64_t length = Guarded(ctx, code, [&] {
    out_ = ctx.files.OpenAppend(path_);  // created when absent
    return ctx.files.Length(path_);
  });
  if (ctx.options.log_max_kbytes > length / kKByte) return;
  if (status) status("Purged Log File");
  // The fresh log replaces the old one in one step, so it is never missing in between.
  const std::string fresh = Repeat('*', kSeparatorWidth) + "\r\n" +
                            "Purged Log * Max KBytes Detected * " + LogTime(ctx) + " on " +
                            LogDate(ctx) + "\r\n";
  Guarded(ctx, code, [&] {
    ctx.files.Replace(path_, fresh);
    out_ = ctx.files.OpenAppend(path_);
  });
}

void ActivityLog::Line(const std::string& text) {
  const std::string line = text + "\r\n";
  Guarded(ctx_, ctx_.file_code, [&] {
    if (!out_) out_ = ctx_.files.OpenAppend(path_);
    try {
      out_->Write(line);
    } catch (const Failure&) {
      out_.reset();  // a retry opens the log again
      throw;
    }
  });
}

void ActivityLog::Separator() { Line(Repeat('*', kSeparatorWidth)); }

}  // namespace cronella
