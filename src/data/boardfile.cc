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
    BoardLines lines(static_cast<size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) lines[i] = in.Next();
    return lines;
  });
}

BoardLines ReadBoardToEnd(Context& ctx, const std::string& path) {
  return Guarded(ctx, kFileBoard, [&] {
    LineReader in(ctx.files.ReadAll(path));
    BoardLines lines(kBoardMaxLines + 1);
    for (int i = 1; !in.AtEnd(); ++i) {
      if (i > kBoardMaxLines) throw Failure{kSubscriptOutOfRange};
      lines[i] = in.Next();
    }
    return lines;
  });
}

void RewriteBoardFile(Context& ctx, const std::string& path, const BoardLines& lines) {
  std::string backup = path;
  if (!backup.empty()) backup.back() = '$';
  CopyFile(ctx, path, backup);  // a failed backup does not hold the rewrite up
  std::string text;
  for (int i = 1; i <= kBoardRewriteLines; ++i) {
    text += LineOf(lines, i);
    text += "\r\n";
  }
  Guarded(ctx, kFileBoard, [&] { ctx.files.Replace(path, text); });
}

int CopyFileFailure(Context& ctx, const std::string& from, const std::string& to) {
  try {
    ctx.files.Copy(from, to);
    return 0;
  } catch (const Failure& f) {
    return f.number;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

int CopyFile(Context& ctx, const std::string& from, const std::string& to) {
  return CopyFileFailure(ctx, from, to) ? -1 : 0;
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
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".XXX";
}

std::string MinutesLine(const std::string& minutes) {
  return NumericValue(minutes) > 0 ? minutes : "00";
}

std::string FlagLine(const std::string& flag) { return Upper(flag) == "Y" ? "-1" : "0"; }

}  // namespace cronella
