#include "data/boardfile.h"

#include <algorithm>
#include <new>

#include "support/text.h"

namespace cronella {

namespace {

// Line numbers of PCBoard.dat used here.
constexpr int kLineCallerLog = 30;
constexpr int kLineUserNet = 41;
constexpr int kLineCallerLogPerNode = 90;
constexpr int kLineCallerLogSuffix = 91;

std::string LineOf(const BoardLines& lines, int n) {
  return n >= 1 && static_cast<size_t>(n) < lines.size() ? lines[n] : std::string();
}

// The name exactly as the open would take it: cutting a long or "+,;=[]" name down to 8.3
// here would test another file than the one opened. What no file name can hold is refused.
bool NameAccepted(const std::string& path) {
  return !path.empty() && !HasControlCharacter(path) &&
         path.find_first_of("\"<>|*?") == std::string::npos;
}

}  // namespace

std::string BoardPath(const std::string& node_path) { return RTrim(node_path) + "\\PCBoard.dat"; }
std::string BoardBackupPath(const std::string& node_path) {
  return RTrim(node_path) + "\\PCBoard.da$";
}

BoardLines ReadBoardLines(Context& ctx, const std::string& path, int limit) {
  const int count = std::max(limit, 0);
  return Guarded(ctx, kFileBoard, [&] {
    LineReader in(ctx.files.ReadAll(path));
    // Has limit + 1 entries whatever the file's length. A negative limit counts as 0 and leaves
    // the filler alone.
    BoardLines lines(static_cast<size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) lines[i] = in.Next();
    return lines;
  });
}

BoardFile ReadBoardFile(Context& ctx, const std::string& path) {
  return BoardFileOf(ctx, Guarded(ctx, kFileBoard, [&] { return ctx.files.ReadAll(path); }));
}

namespace {

// Bytes that are no PCBoard.dat: more lines than any holds, or a NUL byte in them.
bool NoBoardFile(const std::string& raw) {
  return CountLines(raw) > static_cast<size_t>(kBoardMaxLines) ||
         raw.find('\0') != std::string::npos;
}

}  // namespace

BoardFile BoardFileOf(Context& ctx, std::string raw) {
  return Guarded(ctx, kFileBoard, [&] {
    // Refused before anything is taken from `raw`: a retry checks the same bytes again.
    if (NoBoardFile(raw)) throw Failure{kSubscriptOutOfRange};
    BoardFile file;
    file.lines.emplace_back();
    file.ends.emplace_back();
    AppendLines(raw, file.lines, &file.ends);
    file.tail = raw.substr(TextEnd(raw));
    file.raw = std::move(raw);
    return file;
  });
}

std::string CheckedBoardBytes(Context& ctx, std::string raw) {
  Guarded(ctx, kFileBoard, [&] {
    if (NoBoardFile(raw)) throw Failure{kSubscriptOutOfRange};
  });
  return raw;
}

void RewriteBoardFile(Context& ctx, const std::string& path, const BoardFile& file) {
  std::string backup = path;
  if (!backup.empty()) backup.back() = '$';
  // A failed backup does not hold the rewrite up.
  if (file.raw)
    CopyDataFailure(ctx, *file.raw, backup);
  else
    CopyFile(ctx, path, backup);
  const size_t count =
      std::max(file.lines.empty() ? 0 : file.lines.size() - 1, size_t{kBoardRewriteLines});
  std::string text;
  text.reserve(file.raw ? file.raw->size() + 256 : 0);
  for (size_t i = 1; i <= count; ++i) {
    if (i < file.lines.size()) text += file.lines[i];
    const std::string* end = i < file.ends.size() ? &file.ends[i] : nullptr;
    // Only the last line may end without a line feed; a line added after it gets one.
    if (end && (i == count || (!end->empty() && end->back() == '\n')))
      text += *end;
    else
      text += "\r\n";
  }
  text += file.tail;
  Guarded(ctx, kFileBoard, [&] { ctx.files.Replace(path, text); });
}

namespace {

template <class F>
Failure FailureOfCopy(F&& copy) {
  try {
    copy();
    return Failure{0};
  } catch (const Failure& f) {
    return f;
  } catch (const std::bad_alloc&) {
    return Failure{kOutOfMemory};
  }
}

}  // namespace

Failure CopyFileFailure(Context& ctx, const std::string& from, const std::string& to) {
  return FailureOfCopy([&] { ctx.files.Copy(from, to); });
}

Failure CopyDataFailure(Context& ctx, const std::string& data, const std::string& to) {
  return FailureOfCopy([&] { ctx.files.CopyData(data, to); });
}

int CopyFile(Context& ctx, const std::string& from, const std::string& to) {
  return CopyFileFailure(ctx, from, to).number ? -1 : 0;
}

int DeleteFile(Context& ctx, const std::string& path) {
  try {
    if (!NameAccepted(path)) return -1;
    ctx.files.Remove(path);
    return 0;
  } catch (const Failure&) {
    return -1;
  }
}

// Here -1 means the file exists and 0 that it does not, the reverse of DeleteFile, where -1 is a
// failure. A failed lookup counts as not there.
int FileExists(Context& ctx, const std::string& path) {
  try {
    return NameAccepted(path) && ctx.files.IsFile(path) ? -1 : 0;
  } catch (const Failure&) {
    return 0;
  }
}

std::string CallerLogName(const BoardLines& lines) {
  std::string name = RTrim(LineOf(lines, kLineCallerLog));
  if (NumericValue(LineOf(lines, kLineCallerLogPerNode)) < 0)
    name += Trim(LineOf(lines, kLineCallerLogSuffix));
  return name;
}

std::string UserNetName(const BoardLines& lines) {
  std::string name = Trim(LineOf(lines, kLineUserNet));
  // Cuts at the first dot, so "USERNET.DAT" becomes "USERNET.XXX".
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".XXX";
}

std::string MinutesLine(const std::string& minutes) {
  // A positive number is returned as it was written. Zero, or a number below it, becomes "00".
  return NumericValue(minutes) > 0 ? minutes : "00";
}

// Nothing is trimmed here, so "y" gives -1 while "Y " with a blank gives 0.
std::string FlagLine(const std::string& flag) { return Upper(flag) == "Y" ? "-1" : "0"; }

}  // namespace cronella
