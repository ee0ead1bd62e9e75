#include "console/shell.h"

#include <cstring>

#include "platform/child.h"
#include "platform/procedures.h"
#include "support/parse.h"
#include "support/text.h"
#include "toolkit/mouse.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

namespace {

constexpr int kNoticeWindow = 7;
constexpr int kBannerWidth = 78;

// An inner banner line: single bars at columns 1 and 78, the text from column `col`.
std::string BannerLine(const std::string& text, int col) {
  std::string line(kBannerWidth, ' ');
  line.front() = '\xB3';
  line.back() = '\xB3';
  line.replace(col - 1, text.size(), text);
  return line;
}

}  // namespace

std::vector<std::string> ShellBanner(bool super_shell) {
  const std::string edge(kBannerWidth - 2, '\xCD');
  return {
      "\xD5" + edge + "\xB8",
      BannerLine("Cronella", 35),
      super_shell ? BannerLine("Super  Shell", 33) : BannerLine("Shell", 36),
      BannerLine("Type EXIT to return to Cronella!", 24),
      "\xD4" + edge + "\xBE",
  };
}

bool SuperShellSetting(const Context& ctx) {
  // The same items start-up reads: at most six, ";"-separated, blanks and case ignored.
  std::vector<std::string> items(6);
  for (const std::string& entry : ctx.environment) {
    if (Upper(entry.substr(0, 9)) != "CRONELLA=") continue;
    items.assign(6, "");
    ParseLine(entry.substr(9), ";", items);
  }
  for (const std::string& item : items)
    if (Trim(Upper(item)) == "SS") return true;
  return false;
}

void Notice(Context& ctx, const std::vector<std::string>& lines) {
  OpenWindow(ctx, kNoticeWindow,
             WindowSpec::At(10, 10, 14, 70).Text(0, 7).Colors(4, 7).Titled(" Notice "));
  for (size_t i = 0; i < lines.size() && i < 3; ++i) {
    WindowLocate(ctx, static_cast<int>(i) + 2, 1);
    WindowPrint(ctx, lines[i].substr(0, 59), PrintMode::kCentered);
  }
  Click(ctx);
  TimedKeyWait(ctx);
  CloseWindow(ctx, kNoticeWindow);
}

void Shell(Context& ctx, const std::vector<std::string>& command) {
  Routine routine(ctx, kProcShell, kAreaMain);
  ctx.super_shell = SuperShellSetting(ctx);
  // There is no memory to free on this host: the super shell runs the interpreter directly.
  const bool super_shell = command.empty() && ctx.super_shell;

  Click(ctx);
  MouseHide(ctx);
  MenuClock(ctx, false);
  Video& v = ctx.video;
  v.Color(15, 0);
  v.Fill(1, 1, Video::kRows, Video::kCols, ' ', v.attr());
  v.Locate(1, 1);
  const std::vector<std::string> banner = ShellBanner(super_shell);
  for (const std::string& line : banner) v.Print(line, true);
  ctx.console.Flush(v);

  const std::vector<std::string> argv =
      command.empty() ? std::vector<std::string>{CommandInterpreter(ctx)} : command;
  // The terminal is handed over first, then cleared and given the banner in its colours, so
  // that the banner stands above the child's output and nothing of an earlier shell is left.
  ctx.console.Suspend();
  ctx.console.WriteRows(v, 1, static_cast<int>(banner.size()), true);
  const ChildResult result = RunChild(ctx, argv);
  ctx.console.Resume();
  if (!result.started)
    Notice(ctx, {"Could not run " + argv[0], result.error ? std::strerror(result.error) : ""});
}

void RunOnFile(Context& ctx, const std::string& command, const std::string& dos_path,
               const std::string& setting_name) {
  std::vector<std::string> argv = CommandWords(Trim(command));
  if (argv.empty()) {
    Notice(ctx, {"No command is set for the " + setting_name + ".",
                 "Set one in the Utilities menu, " + setting_name + "."});
    return;
  }
  const auto where = ctx.files.drives().Resolve(dos_path);
  if (!where) {
    const std::string drive = dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path.substr(0, 2) : "The drive";
    Notice(ctx, {drive + " is not mapped to a host directory (CRONELLA_DRIVES).",
                 "Nothing was run."});
    return;
  }
  argv.push_back(where->host);
  Shell(ctx, argv);
}

void EditFile(Context& ctx, const std::string& dos_path) {
  RunOnFile(ctx, ctx.options.editor_command, dos_path, "Text Editor");
}

}  // namespace cronella
