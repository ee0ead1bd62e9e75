// The event manager's trapped forms of the date routines. A date before 1583 prints its
// message on the current screen line and ends the run at once; any other failure inside a date
// routine goes to the handler's date trap, which logs it and ends the run. Without a handler
// (tests, tools) the failure goes on up. MonthName is never trapped.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "platform/context.h"
#include "platform/failure.h"
#include "support/dattime.h"

namespace cronella {

/// Prints the year message at the cursor, shows the screen and ends the run with code 0.
[[noreturn]] void EndForDateBefore1583(Context& ctx);

/// Runs a date routine under the date trap.
template <class F>
auto DateTrapped(Context& ctx, F&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const DateBefore1583&) {
    EndForDateBefore1583(ctx);
  } catch (const Failure& f) {
    if (!ctx.handler) throw;
    ctx.handler->HandleDateTime(ctx, f.number);
    throw ProgramEnd{0};
  } catch (const std::bad_alloc&) {
    if (!ctx.handler) throw;
    ctx.handler->HandleDateTime(ctx, kOutOfMemory);
    throw ProgramEnd{0};
  }
}

/// Today's weekday number, 1 Monday ... 7 Sunday, from the system date.
int16_t TodayDayNumber(Context& ctx);
/// Weekday name of a date text, trapped.
std::string DayName(Context& ctx, const std::string& date);
/// Day number of a date text, trapped.
int32_t Date2Julian(Context& ctx, const std::string& date);

}  // namespace cronella
