#include "data/callerlog.h"

#include "support/text.h"

namespace cronella {

std::string CallerLogRecord(const std::string& text) { return Fixed(text, 62) + "\r\n"; }

void AppendCallerLog(Context& ctx, const std::string& path, const CallerLogTexts& texts,
                     bool separator_when_empty) {
  ctx.caller_log = path;
  Guarded(ctx, kFileCallerLog, [&] {
    // Finding the end and writing the records is one step: two stamps of the same moment
    // would otherwise both take the same first free record.
    ctx.files.Locked(path, [&] {
      const int64_t length = ctx.files.Length(path);
      const int64_t record = static_cast<int64_t>(kCallerLogRecord);
      // A partial last record (someone else's, or a torn write) is kept: the new records
      // start after it, the gap blank-filled, rather than over it.
      const int64_t start = (length + record - 1) / record * record;
      std::string out(static_cast<size_t>(start - length), ' ');
      if (separator_when_empty && length < record) out += CallerLogRecord(Repeat('*', 62));
      for (const std::string& text : texts()) out += CallerLogRecord(text);
      ctx.files.WriteAt(path, length, out);
    });
  });
}

}  // namespace cronella
