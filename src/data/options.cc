/*
 * Turns an OptionsRecord into 29 bytes and back, and moves those bytes to and from the options
 * file. Each file operation works out its path first and then runs under Guarded with the options
 * file code, so its body may be run again after a failure and has to bear that. The two loading
 * functions pass what they read through ApplyDefaults into ctx.options, while UpdateOptions works
 * from the disk record alone and leaves ctx.options as it was.
 */
#include "data/options.h"

#include "support/text.h"

namespace cronella {

namespace {

// Field offsets of the 29-byte record.
constexpr size_t kOffVersion = 0;
// Each offset is the previous one plus that field's width, so 6 + 8 = 14 and 14 + 8 = 22; the last
// field ends at 27 + 2 = 29, the record size.
constexpr size_t kOffSound = 5;
constexpr size_t kOffEditor = 6;
constexpr size_t kOffViewer = 14;
constexpr size_t kOffLogMax = 22;
constexpr size_t kOffMemory = 24;
constexpr size_t kOffBurn = 25;
constexpr size_t kOffTone = 27;
constexpr size_t kVersionWidth = 5;
constexpr size_t kCommandWidth = 8;

}  // namespace

std::string EncodeOptions(const OptionsRecord& r) {
  // Every replace below puts in as many bytes as it takes out, which keeps the length at 29 and
  // the later offsets right.
  std::string b(kOptionsRecordSize, '\0');
  b.replace(kOffVersion, kVersionWidth, Fixed(r.opt_version, kVersionWidth));
  b[kOffSound] = r.sound_flag;
  b.replace(kOffEditor, kCommandWidth, Fixed(r.editor_command, kCommandWidth));
  b.replace(kOffViewer, kCommandWidth, Fixed(r.viewer_command, kCommandWidth));
  PutLE16(b, kOffLogMax, r.log_max_kbytes);
  b[kOffMemory] = r.memory_display_flag;
  PutLE16(b, kOffBurn, r.burn_minutes);
  PutLE16(b, kOffTone, r.tone_frequency);
  return b;
}

OptionsRecord DecodeOptions(const std::string& bytes) {
  // Cutting and padding to 29 first keeps every offset below in range; substr past the end of a
  // short text would throw.
  std::string b = bytes.substr(0, kOptionsRecordSize);
  b.resize(kOptionsRecordSize, '\0');
  OptionsRecord r;
  r.opt_version = b.substr(kOffVersion, kVersionWidth);
  r.sound_flag = b[kOffSound];
  r.editor_command = b.substr(kOffEditor, kCommandWidth);
  r.viewer_command = b.substr(kOffViewer, kCommandWidth);
  r.log_max_kbytes = GetLE16(b, kOffLogMax);
  r.memory_display_flag = b[kOffMemory];
  r.burn_minutes = GetLE16(b, kOffBurn);
  r.tone_frequency = GetLE16(b, kOffTone);
  return r;
}

std::string OptionsPath(const Context& ctx) { return ctx.home + "Cronella.opt"; }

bool OptionsValid(Context& ctx) {
  const std::string path = OptionsPath(ctx);
  return Guarded(ctx, kFileOptions, [&] {
    // OpenRandom gives the file length, so a file of 28 or 30 bytes is refused before its version
    // is read.
    if (ctx.files.OpenRandom(path) != static_cast<int64_t>(kOptionsRecordSize)) return false;
    return ctx.files.ReadAt(path, kOffVersion, kVersionWidth) == kOptVersion;
  });
}

OptionsRecord ReadOptionsRecord(Context& ctx) {
  const std::string path = OptionsPath(ctx);
  return Guarded(ctx, kFileOptions, [&] {
    // The length is not looked at: a file just created empty decodes as a record of zero bytes.
    ctx.files.OpenRandom(path);
    return DecodeOptions(ctx.files.ReadAt(path, 0, kOptionsRecordSize));
  });
}

void WriteOptionsRecord(Context& ctx, const OptionsRecord& record) {
  const std::string path = OptionsPath(ctx);
  // Encoded outside the guard, so a retry writes the same bytes again.
  const std::string bytes = EncodeOptions(record);
  Guarded(ctx, kFileOptions, [&] { ctx.files.WriteAt(path, 0, bytes); });
}

namespace {

void ApplyDefaults(Context& ctx, OptionsRecord r) {
  // Defaults in memory only: the record on disk keeps what it holds.
  if (r.log_max_kbytes < 1) r.log_max_kbytes = 999;
  if (r.burn_minutes < 1) r.burn_minutes = 3;
  ctx.options = r;
}

}  // namespace

void LoadOptions(Context& ctx) { ApplyDefaults(ctx, ReadOptionsRecord(ctx)); }

std::string LoadOptionsWithoutAsking(Context& ctx) {
  const std::string path = OptionsPath(ctx);
  std::string problem;
  Guarded(ctx, kFileOptions, [&] {
    // A retry runs this body again and must not start with the text of an earlier attempt.
    problem.clear();
    try {
      // Asking for the length reports a missing file as a failure, where OpenRandom would create
      // it.
      ctx.files.Length(path);
    } catch (const Failure& f) {
      if (f.number != kFileNotFound) throw;  // a missing home directory is a failure of its own
      problem = "is missing";
      return;
    }
    // One byte more than a record tells a longer file from a whole one.
    const std::string bytes = ctx.files.ReadAt(path, 0, kOptionsRecordSize + 1);
    if (bytes.size() != kOptionsRecordSize) {
      problem = bytes.size() > kOptionsRecordSize
                    ? "is longer than 29 bytes"
                    : "is " + std::to_string(bytes.size()) + " bytes long, not 29";
    } else if (bytes.compare(kOffVersion, kVersionWidth, kOptVersion) != 0) {
      problem = "is not of version v3.1";
    } else {
      ApplyDefaults(ctx, DecodeOptions(bytes));
    }
  });
  if (problem.empty()) return problem;
  // The numbers left unset here get their values, 999 and 3, from ApplyDefaults.
  OptionsRecord r;
  r.opt_version = kOptVersion;
  r.sound_flag = '0';
  r.memory_display_flag = '0';
  r.viewer_command = Fixed("@INT", kCommandWidth);
  ApplyDefaults(ctx, r);
  return problem;
}

void UpdateOptions(Context& ctx, const std::function<void(OptionsRecord&)>& change) {
  // Read and write are guarded apart so that a retry never applies `change` twice.
  OptionsRecord r = ReadOptionsRecord(ctx);
  change(r);
  WriteOptionsRecord(ctx, r);
}

void ResetOptionsForInstallation(Context& ctx) {
  const std::string path = OptionsPath(ctx);
  std::string bytes(kOptionsRecordSize, '\0');
  bytes.replace(kOffVersion, kVersionWidth, kOptVersion);
  Guarded(ctx, kFileOptions, [&] {
    // Removing the old file drops whatever lay past byte 29. The check lets a first installation,
    // with no file yet, and a retry after the removal go through.
    if (ctx.files.IsFile(path)) ctx.files.Remove(path);
    ctx.files.OpenRandom(path);
    ctx.files.WriteAt(path, 0, bytes);
  });
}

}  // namespace cronella
