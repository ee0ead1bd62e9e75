// Event start and end stamps in a node's caller log, and the message window that the stamps
// and the node waits show while they work.
#pragma once

#include <array>
#include <string>

#include "platform/context.h"

namespace cronella {

/// Five lines: the title, line 2 (interior row 1, column 20), lines 3 and 4 (interior row 4,
/// columns 4 and 42) and line 5 on the bottom frame line at column 17.
using MessageLines = std::array<std::string, 5>;

/// Opens the message window (handle 3, interior rows 14-19, columns 12-68); it stays open.
void MessageWindow(Context& ctx, const MessageLines& lines);

/// Both end the run (ProgramEnd{0}), leaving light grey on black with the cursor at row 23.
[[noreturn]] void StampEventStart(Context& ctx, int node);
[[noreturn]] void StampEventEnd(Context& ctx, int node);

/// The caller log record texts, from the clock.
std::string StampDateLine(Context& ctx);
std::string StampStartLine(Context& ctx);
std::string StampEndLine(Context& ctx);

}  // namespace cronella
