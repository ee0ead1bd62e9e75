/*
 * Turns the CRONELLA variable and the command line into one action and an exit status. RunCronella
 * prepares the context step by step (screen, environment, sharing check, options, node records)
 * and hands the tail to Dispatch, which matches it against a keyword table. Control does not come
 * back: the run ends by a thrown ProgramEnd that carries the status. The steps share ctx, where
 * refusal_exit_code holds the status for a run that is refused, so a handler sets it before the
 * work that may fail.
 */
#include "batch/startup.h"

#include <cstdio>

#include "batch/nodewait.h"
#include "platform/procedures.h"
#include "batch/stamps.h"
#include "console/editors.h"
#include "console/mainmenu.h"
#include "console/setup.h"
#include "data/nodecfg.h"
#include "data/options.h"
#include "engine/reset.h"
#include "support/parse.h"
#include "support/text.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

void ReadEnvironment(Context& ctx) {
  Routine routine(ctx, kProcReadEnvironment, kAreaMain);
  // Every setting goes back to its default first, so a second call on the same context keeps
  // nothing from the one before.
  ctx.home.clear();
  ctx.use_call = true;
  ctx.reload_board = true;
  ctx.board_batch = "BOARD";
  ctx.super_shell = false;
  ctx.no_share_check = false;
  ctx.node_wide = false;

  std::vector<std::string> items(6);
  // The loop does not stop at a match: with two CRONELLA entries the last one counts, and assign
  // drops the items of the earlier one.
  for (const std::string& entry : ctx.environment) {
    if (Upper(entry.substr(0, 9)) != "CRONELLA=") continue;
    items.assign(6, "");
    ParseLine(entry.substr(9), ";", items);
  }
  // Matching below is exact on the trimmed, upper-cased item: " nocall" counts as NOCALL, while
  // "NO CALL" and "NOCALLX" are ignored. The home directory and batch name come out in upper case
  // for the same reason.
  for (std::string& item : items) item = Trim(Upper(item));

  // Returns the first matching item, or null when there is none; the pointer leads into items,
  // which must not change while it is in use.
  auto find = [&](auto match) -> const std::string* {
    for (const std::string& item : items)
      if (match(item)) return &item;
    return nullptr;
  };
  if (find([](const std::string& i) { return i == "NOCALL"; })) ctx.use_call = false;
  if (find([](const std::string& i) { return i == "NOLOAD"; })) ctx.reload_board = false;
  // The colon is part of the match: "BB:BOARD2" sets BOARD2 and "BB:" sets an empty name, but a
  // bare "BB" leaves the default BOARD.
  if (const std::string* bb = find([](const std::string& i) { return i.rfind("BB:", 0) == 0; })) {
    std::string rest = *bb, word;
    ParseWord(rest, ":", word);  // removes "BB"
    ctx.board_batch = rest;
  }
  if (find([](const std::string& i) { return i == "SS"; })) ctx.super_shell = true;
  if (find([](const std::string& i) { return i == "NS"; })) ctx.no_share_check = true;
  if (find([](const std::string& i) { return i == "NODEWIDE"; })) ctx.node_wide = true;
  // An item counts as the home directory when it contains ":\", and the first one wins:
  // "C:\FIRST;D:\SECOND" gives "C:\FIRST\". The closing backslash is added only when it is not
  // there yet.
  if (const std::string* home =
          find([](const std::string& i) { return i.find(":\\") != std::string::npos; })) {
    ctx.home = *home;
    if (ctx.home.back() != '\\') ctx.home += '\\';
  }
}

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) tail += ' ';
    tail += args[i];
  }
  return Upper(LTrim(tail));
}

// The slash is looked for before blanks are trimmed, so the tail must have lost its leading blanks
// already, as CommandTail sees to. "/ START:1 " gives "START:1"; "//X" keeps its second slash and
// then matches no keyword.
std::string KeywordText(const std::string& tail) {
  std::string text = tail;
  if (!text.empty() && (text[0] == '/' || text[0] == '\\')) text.erase(0, 1);
  return Trim(text);
}

// Takes the tail in any case and with leading blanks, since it normalises the text itself. The
// names are tested as prefixes, as in Dispatch, so "/waitup:1:5" gives kWaitAborted.
int RefusedRunExitCode(const std::string& tail) {
  const std::string text = KeywordText(Upper(LTrim(tail)));
  for (const char* wait : {"UNWAITUP", "UNWAITDOWN", "WAITUP", "WAITDOWN"})
    if (text.rfind(wait, 0) == 0) return kWaitAborted;
  return 1;
}

namespace {

struct WaitArgs {
  int node = 0;
  double seconds = 0;
};

// Command-line parsing is one of the small shared routines: a number outside 16 bits
// (failure 6) gets the minimal handler.
WaitArgs ParseWaitArgs(Context& ctx, std::string text) {
  return GuardedMinimal(ctx, [&] {
    // "WAITUP:2:30" is cut at the first colon into the keyword and "2:30", which gives node 2 and
    // 30 seconds. Only the node goes through the 16-bit conversion, so 70000 fails as a node but
    // not as a number of seconds.
    std::string rest = text, word;
    ParseWord(rest, ":", word);
    std::vector<std::string> fields(2);
    ParseLine(rest, ":", fields);
    WaitArgs a;
    a.node = ToInt16(NumericValue(fields[0]));
    a.seconds = static_cast<float>(NumericValue(fields[1]));
    return a;
  });
}

// Whatever stands before the first colon is dropped, so "ENDX:3" gives node 3 just as "END:3"
// does.
int ParseStampNode(Context& ctx, const std::string& text) {
  return GuardedMinimal(ctx, [&] {
    std::string rest = text, word;
    ParseWord(rest, ":", word);
    return static_cast<int>(ToInt16(NumericValue(rest)));
  });
}

void BatchScreen(Context& ctx) {
  CloseWindow(ctx, 0);
  ScreenStartup(ctx);
  ctx.options.sound_flag = '0';
}

// The four wait keywords meet here and differ only in direction and kind: the UNWAIT pair passes
// kUserNet, the WAIT pair kMarkerFile.
[[noreturn]] void Wait(Context& ctx, const std::string& text, Direction d, WaitKind k) {
  ctx.refusal_exit_code = kWaitAborted;  // an argument that overflows is no success either
  WaitArgs a = ParseWaitArgs(ctx, text);
  BatchScreen(ctx);
  WaitForNode(ctx, a.seconds, a.node, d, k);
}

[[noreturn]] void UnWaitUp(Context& ctx, const std::string& t) {
  Wait(ctx, t, Direction::kUp, WaitKind::kUserNet);
}
[[noreturn]] void UnWaitDown(Context& ctx, const std::string& t) {
  Wait(ctx, t, Direction::kDown, WaitKind::kUserNet);
}
[[noreturn]] void WaitUp(Context& ctx, const std::string& t) {
  Wait(ctx, t, Direction::kUp, WaitKind::kMarkerFile);
}
[[noreturn]] void WaitDown(Context& ctx, const std::string& t) {
  Wait(ctx, t, Direction::kDown, WaitKind::kMarkerFile);
}

// Unlike a wait, a stamp leaves refusal_exit_code at the 0 that Dispatch set, so a node number
// that overflows still ends the run with 0.
[[noreturn]] void End(Context& ctx, const std::string& t) {
  int node = ParseStampNode(ctx, t);
  BatchScreen(ctx);
  StampEventEnd(ctx, node);
}

[[noreturn]] void Start(Context& ctx, const std::string& t) {
  int node = ParseStampNode(ctx, t);
  BatchScreen(ctx);
  StampEventStart(ctx, node);
}

// Standard error names the nodes left not armed (cron mails it, the unit fails).
void ReportNotArmed(Context& ctx, const std::vector<int>& failed) {
  if (failed.empty()) return;
  std::string nodes;
  for (int n : failed) nodes += (nodes.empty() ? "" : ", ") + std::to_string(n);
  ReportOnStderr(ctx, "cronella: node" + std::string(failed.size() > 1 ? "s " : " ") + nodes +
                          " not armed: see CRONELLA.ERR in the node directory and the node's "
                          "activity log");
}

// The goodbye screen; a node left not armed makes the exit status say so.
[[noreturn]] void ResetGoodbye(Context& ctx, const std::vector<int>& failed) {
  ReportNotArmed(ctx, failed);
  // GoodbyeScreen may itself end the run, so its ProgramEnd is caught and thrown again with the
  // status for unarmed nodes. With no failed node its own code passes through.
  try {
    GoodbyeScreen(ctx);
  } catch (const ProgramEnd& end) {
    throw ProgramEnd{failed.empty() ? end.code : kNodeNotArmedExit};
  }
  throw ProgramEnd{failed.empty() ? 0 : kNodeNotArmedExit};
}

[[noreturn]] void ResetAll(Context& ctx, const std::string&) {
  CloseWindow(ctx, 0);
  ctx.options.sound_flag = '0';
  ctx.refusal_exit_code = kNodeNotArmedExit;
  const ResetRun run = ResetAllNodes(ctx, false);
  ResetGoodbye(ctx, run.failed);
}

[[noreturn]] void ResetOne(Context& ctx, const std::string& text) {
  int node = 0, pause = 0;
  GuardedMinimal(ctx, [&] {
    std::string rest = text, word;
    // "N3:10" begins with the delimiter, and "3:10" is then read from word, not from rest: node 3,
    // pause 10 seconds.
    ParseWord(rest, "N", word);
    std::vector<std::string> fields(3);
    ParseLine(word, ":", fields);
    node = ToInt16(NumericValue(fields[0]));
    pause = ToInt16(NumericValue(fields[1]));
  });
  CloseWindow(ctx, 0);
  if (pause > 0) {
    // Signed puts the blank before a positive number, hence none after "For": the text reads
    // "Pausing For 10 Seconds".
    StatusMessage(ctx, "Pausing For" + Signed(pause) + " Seconds");
    PauseLogic(ctx, pause);
  }
  ctx.options.sound_flag = '0';
  // Set only after the arguments are parsed, so "N70000" ends with 0, while a refusal during the
  // reset reports a node not armed.
  ctx.refusal_exit_code = kNodeNotArmedExit;
  // Worked out before the reset, because the catch block needs it when ResetNode throws.
  const int count = NodeCount(ctx);
  const bool real = node >= 1 && node <= count;
  bool done = false;
  try {
    done = ResetNode(ctx, std::to_string(node), true, false);
  } catch (const ProgramEnd& end) {
    // A failure the reset cannot go on from (EVENT.DAT not found) ends the run at once.
    if (real && end.code == kNodeNotArmedExit) ReportNotArmed(ctx, {node});
    throw;
  }
  // A node number outside 1..N got the command syntax window: nothing was to be armed.
  ResetGoodbye(ctx, done || !real ? std::vector<int>{} : std::vector<int>{node});
}

// The handler gets the whole keyword text, prefix included, and cuts off the prefix itself.
struct Keyword {
  const char* prefix;
  void (*run)(Context& ctx, const std::string& text);
};

// Tested as prefixes in this order: RESET is "R", NODE5 is "N", ENDX:3 is "END".
constexpr Keyword kKeywords[] = {
    {"UNWAITUP", UnWaitUp}, {"UNWAITDOWN", UnWaitDown}, {"WAITUP", WaitUp},
    {"WAITDOWN", WaitDown}, {"END", End},               {"START", Start},
    {"R", ResetAll},        {"N", ResetOne},
};

[[noreturn]] void EnterConsole(Context& ctx) { RunConsole(ctx); }

}  // namespace

void Dispatch(Context& ctx, const std::string& tail) {
  Routine routine(ctx, kProcDispatch, kAreaMain);
  // The starting value for every keyword; the waits and resets replace it with their own status.
  ctx.refusal_exit_code = 0;
  const std::string text = KeywordText(tail);
  if (text.empty()) EnterConsole(ctx);
  for (const Keyword& k : kKeywords) {
    if (text.rfind(k.prefix, 0) == 0) {
      k.run(ctx, text);
      throw ProgramEnd{0};  // every keyword ends the run itself
    }
  }
  CloseWindow(ctx, 0);
  ScreenStartup(ctx);
  {
    // The inner block ends this Routine before the ProgramEnd below is thrown.
    Routine syntax(ctx, kProcCommandSyntax, kAreaOptions);
    CommandSyntaxWindow(ctx);
  }
  throw ProgramEnd{0};
}

void RunCronella(Context& ctx, const std::vector<std::string>& args) {
  // Cleared before the first Routine is built, so the run starts with no current procedure and no
  // retries counted.
  ctx.procedure = kProcNone;
  ctx.retries.fill(0);
  Routine routine(ctx, kProcMain, kAreaMain);

  ScreenStartup(ctx);
  StatusMessage(ctx, "Initalizing and Checking for support files");
  ReadEnvironment(ctx);

  // Needs ReadEnvironment to have run, since NS comes from the variable. Either sharing or NetWare
  // is enough to pass; otherwise the run stops here with 0, before the options file is touched.
  if (!ctx.no_share_check && !ctx.dos.sharing && !ctx.dos.netware) {
    ctx.video.Color(15, 0);
    ctx.video.Clear();
    Tone(ctx, 1000, 1, true);
    ctx.video.Print("DOS Share / Novell not detected. See Cronella.doc for information.", true);
    throw ProgramEnd{0};
  }

  ctx.file_code = kFileOptions;
  if (!ctx.console.Interactive() && !ctx.console.InputPossible()) {
    // Nobody can answer the installation questions: the file stays as it is and the run goes
    // on with the defaults, so that the nodes still get armed.
    const std::string problem = LoadOptionsWithoutAsking(ctx);
    if (!problem.empty())
      std::fprintf(stderr,
                   "cronella: %s %s; left as it is, running with the defaults (log limit 999 "
                   "KBytes, sound off) until the console is run\n",
                   OptionsPath(ctx).c_str(), problem.c_str());
  } else {
    if (!OptionsValid(ctx)) {
      CloseWindow(ctx, 0);
      TitleScreen(ctx);
      Installation(ctx);
    }
    // Runs after Installation as well, so the options in use are read back by the same path in
    // both cases.
    LoadOptions(ctx);
  }

  ctx.file_code = kFileNodeConfig;
  // With no node record, node setup makes one, when someone can answer it; a batch run
  // without a terminal goes on, and its keyword shows the no-node notice.
  if (NodeCount(ctx) == 0 && (ctx.console.Interactive() || ctx.console.InputPossible()))
    NodeSetup(ctx);

  Dispatch(ctx, CommandTail(args));
}

}  // namespace cronella
