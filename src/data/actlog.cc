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
  // The log has no file code of its own: a failure names its path. The code of the step in
  // progress stays in force around it.
  const int code = ctx.file_code;
  const int64_t length = Guarded(ctx, kFileByPath, [&] {
    out_ = ctx.files.OpenAppend(path_);  // created when absent
    return out_->length();
  });
  ctx.file_code = code;
  if (ctx.options.log_max_kbytes > length / kKByte) return;
  if (status) status("Purged Log File");
  // The fresh log replaces the old one in one step, so it is never missing in between.
  const std::string fresh = Repeat('*', kSeparatorWidth) + "\r\n" +
                            "Purged Log * Max KBytes Detected * " + LogTime(ctx) + " on " +
                            LogDate(ctx) + "\r\n";
  Guarded(ctx, kFileByPath, [&] {
    ctx.files.Replace(path_, fresh);
    out_ = ctx.files.OpenAppend(path_);
  });
  ctx.file_code = code;
}

void ActivityLog::Line(const std::string& text) {
  const std::string line = text + "\r\n";
  const int code = ctx_.file_code;
  Guarded(ctx_, kFileByPath, [&] {
    if (!out_) out_ = ctx_.files.OpenAppend(path_);
    try {
      out_->Write(line);
    } catch (const Failure&) {
      out_.reset();  // a retry opens the log again
      throw;
    }
  });
  ctx_.file_code = code;
}

void ActivityLog::Separator() { Line(Repeat('*', kSeparatorWidth)); }

}  // namespace cronella
