// PCBoard's caller log: fixed 64-byte records, 62 characters of text (blank-padded or cut)
// then CR LF, added after the last record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

constexpr size_t kCallerLogRecord = 64;

/// One record: the text cut or padded to 62 characters, then CR LF.
std::string CallerLogRecord(const std::string& text);

/// The record texts, made at the moment they are written (a stamp's time is then the time of
/// the write, not that of a first attempt minutes before).
using CallerLogTexts = std::function<std::vector<std::string>()>;

/// Appends records at the first free record of an existing log (a missing one goes to the
/// failure handler: 53, or 76 for its directory). Finding the end and writing is one step
/// under a short advisory lock, so two stamps of one log at the same moment keep both.
/// With `separator_when_empty`, a log shorter than 64 bytes first gets a line of 62 asterisks.
/// A log whose length is not a multiple of 64 keeps its last partial record: the new records
/// start after it. File code 14.
void AppendCallerLog(Context& ctx, const std::string& path, const CallerLogTexts& texts,
                     bool separator_when_empty);

}  // namespace cronella
