// portcull: the event guard a node's batch file runs before it starts a long door program.
//
// Command tail "node:minutes[:Y]" or "RESET". It finds the node's PCBoard directory in
// home + "Cronella.cfg", reads the event time (line 113) and the slide setting (line 116) of
// that node's PCBoard.dat, and ends with an errorlevel. On a PCBoard 15.x node (line 230 names
// EVENT.DAT) the event is the first that node will run from EVENT.DAT, ours or the sysop's:
// its begin time (or now, when its window is open) for line 113, and its mode for line 116
// ('S' as "-1"); a damaged EVENT.DAT is failure 63.
//    0  no lock (event not due within the minutes, slide selected, or RESET)
//    1  command line rejected, usage shown
//   10  lock: the event is due within the minutes
//   15  Cronella.cfg missing or empty, new installation, node not in the file, PCBoard.dat
//       missing
//   any other: the failure number (62 when PCBoard.dat has fewer than 120 lines, 70 when a
//   file stays locked through 20 attempts), logged to home + "Portcull.ERR".
//
// Cronella.cfg holds 170-byte records, record n for node n; portcull reads only NodePath,
// 50 blank-padded bytes at offset 4.
#pragma once

#include <string>

namespace cronella {

struct Context;
class Video;

/// The whole run; returns the exit code (the errorlevel's low eight bits). When
/// `last_screen` is given it receives the screen a reader last saw: the one standing just
/// before the report clears it, or the RESET answer, which is never cleared.
int RunPortcull(Context& ctx, const std::string& command_tail, Video* last_screen = nullptr);

/// The lock decision: 10 when the event ("HH:MM", line 113's first five characters) comes
/// within `lead_minutes` of `time_now` ("HH:MM..."), counting to its next occurrence; 0 when
/// it is further away or the slide is selected.
int EventDecision(const std::string& time_now, const std::string& event_time, int lead_minutes,
                  bool slide);

}  // namespace cronella
