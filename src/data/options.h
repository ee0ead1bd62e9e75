// Cronella.opt: the options file, one 29-byte record in the home directory.
//
//   offset width field
//        0     5 OptVersion         "v3.1 " (trailing blank)
//        5     1 SoundFlag          "1" on, anything else off
//        6     8 EditorCommand      DOS command starting the text editor
//       14     8 ViewerCommand      DOS command starting the viewer; "@INT" built in
//       22     2 LogMaxKBytes       16-bit LE, activity log limit in KBytes
//       24     1 MemoryDisplayFlag  "1" shows the memory box
//       25     2 BurnMinutes        16-bit LE, idle minutes before screen-burn protection
//       27     2 ToneFrequency      16-bit LE, click tone in Hz
//
// A file that is not exactly 29 bytes starting with "v3.1 " is treated as absent. Every open
// is shared; an option dialog reads the record, changes one field and writes it back.
#pragma once

#include <functional>
#include <string>

#include "platform/context.h"

namespace cronella {

constexpr size_t kOptionsRecordSize = 29;
inline constexpr const char* kOptVersion = "v3.1 ";

std::string EncodeOptions(const OptionsRecord& record);
/// From up to 29 bytes (missing bytes read as zero).
OptionsRecord DecodeOptions(const std::string& bytes);

/// Home directory + "Cronella.opt".
std::string OptionsPath(const Context& ctx);
/// Opens the file (creating it empty when missing, as the random-access open does) and tells
/// whether it is exactly one record of this version. File code 6.
bool OptionsValid(Context& ctx);
/// For a run that cannot ask the installation questions: loads a valid file into ctx.options
/// and returns "", or leaves the file exactly as it is (a missing one is not created), puts the
/// defaults in memory (log limit 999, screen burn 3, sound off, the built-in viewer) and
/// returns what is wrong with it. One open. File code 6.
std::string LoadOptionsWithoutAsking(Context& ctx);
/// Record 1 as stored (zero bytes where the file is short). File code 6.
OptionsRecord ReadOptionsRecord(Context& ctx);
void WriteOptionsRecord(Context& ctx, const OptionsRecord& record);
/// Reads record 1 into ctx.options; a LogMaxKBytes below 1 becomes 999 and a BurnMinutes below
/// 1 becomes 3, in memory only.
void LoadOptions(Context& ctx);
/// Read record 1, change one field, write it back.
void UpdateOptions(Context& ctx, const std::function<void(OptionsRecord&)>& change);
/// Deletes the file and writes a record holding only OptVersion (the rest zero bytes).
void ResetOptionsForInstallation(Context& ctx);

}  // namespace cronella
