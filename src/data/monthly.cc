/*
 * Finds, reads and rewrites the monthly event, stored as one text field per line in an order that
 * ReadMonthly and WriteMonthly must share. MonthlyFor works on an event already in memory.
 */
#include "data/monthly.h"

#include "data/boardfile.h"
#include "data/schedule.h"
#include "support/text.h"

namespace cronella {

bool MonthlyFor(const MonthlyEvent& event, int node, int day_of_month) {
  // The day is compared unrounded; only the node is rounded first.
  return NumericValue(event.day) == day_of_month && RoundEven(NumericValue(event.node)) == node;
}

std::string MonthlyPath(const Context& ctx) { return ctx.home + "CRONELLA.MTH"; }

bool MonthlyExists(Context& ctx) { return FileExists(ctx, MonthlyPath(ctx)) != 0; }

std::optional<MonthlyEvent> ReadMonthly(Context& ctx) {
  const std::string path = MonthlyPath(ctx);
  return Guarded(ctx, kFileMonthly, [&]() -> std::optional<MonthlyEvent> {
    const std::string text = ctx.files.ReadAll(path);
    // Tested before the first Next, so a file that is too short gives an empty result instead of a
    // failure.
    if (static_cast<long long>(text.size()) < kMinScheduleBytes) return std::nullopt;
    LineReader in(text);
    MonthlyEvent m;
    m.node = in.Next();
    m.day = in.Next();
    m.event_time = in.Next();
    m.suspend_minutes = in.Next();
    m.slide_flag = in.Next();
    m.no_upload_flag = in.Next();
    m.no_upload_minutes = in.Next();
    m.batch_file = in.Next();
    return m;
  });
}

void WriteMonthly(Context& ctx, const MonthlyEvent& m) {
  const std::string path = MonthlyPath(ctx);
  // Built outside the guard, so a retry writes the same text again.
  const std::string text = JoinLines({m.node, m.day, m.event_time, m.suspend_minutes, m.slide_flag,
                                      m.no_upload_flag, m.no_upload_minutes, m.batch_file});
  Guarded(ctx, kFileMonthly,
          [&] { ctx.files.CheckAndWrite(path, [&] { ctx.files.Replace(path, text); }); });
}

}  // namespace cronella
