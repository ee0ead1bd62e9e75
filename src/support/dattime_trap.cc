/*
 * Wraps date routines so that their failures end the run.
 */
#include "support/dattime_trap.h"

namespace cronella {

void EndForDateBefore1583(Context& ctx) {
  ctx.video.Print(kDate2JulianYearMessage, true);
  // The screen must be shown before the throw, which leaves no later chance to display the
  // message.
  ctx.console.Flush(ctx.video);
  throw ProgramEnd{0};
}

int16_t TodayDayNumber(Context& ctx) {
  // The inner call picks the plain overload, so its failures reach the trap.
  return DateTrapped(ctx, [&] {
    int16_t day = 0;
    TodayDayNumber(ctx.clock.DateText(), day);
    return day;
  });
}

std::string DayName(Context& ctx, const std::string& date) {
  return DateTrapped(ctx, [&] { return DayName(date); });
}

int32_t Date2Julian(Context& ctx, const std::string& date) {
  return DateTrapped(ctx, [&] { return Date2Julian(date); });
}

}  // namespace cronella
