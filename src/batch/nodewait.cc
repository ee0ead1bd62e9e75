#include "batch/nodewait.h"

#include <string>

#include "platform/procedures.h"
#include "batch/stamps.h"
#include "data/boardfile.h"
#include "data/nodecfg.h"
#include "support/bits.h"
#include "support/text.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

int UserNetByte(int node) { return 9 + (node - 1) / 8; }
int UserNetBit(int node) { return 8 - (node - 1) % 8; }

namespace {

constexpr double kMaxWaitSeconds = 999999;
constexpr int kTestEvery = 15;
constexpr double kConfirmSeconds = 10;

void ShowCount(Context& ctx, long counter, double max_seconds) {
  WindowColor(ctx, 15, 4);
  WindowLocate(ctx, 5, 6);
  WindowPrint(ctx, Signed(counter) + " ");
  WindowLocate(ctx, 5, 44);
  WindowPrint(ctx, SignedReal(max_seconds) + " ");
}

[[noreturn]] void EndWait(Context& ctx, const std::string& text, int code) {
  ctx.video.Color(15, 0);
  ctx.video.Clear();
  ctx.video.Print(text, true);
  throw ProgramEnd{code};
}

// While a wait runs at a terminal, Ctrl-C is a key like any other: it aborts the wait with
// "User Abort" and 10, where a batch file can see it. Outside the waits it ends the run.
class InterruptAsKey {
 public:
  explicit InterruptAsKey(Context& ctx) : ctx_(ctx) { ctx_.console.InterruptAsKey(true); }
  ~InterruptAsKey() { ctx_.console.InterruptAsKey(false); }
  InterruptAsKey(const InterruptAsKey&) = delete;
  InterruptAsKey& operator=(const InterruptAsKey&) = delete;

 private:
  Context& ctx_;
};

class NodeWatch {
 public:
  NodeWatch(Context& ctx, int node, Direction direction, WaitKind kind)
      : ctx_(ctx), node_(node), direction_(direction), kind_(kind) {}

  /// UserNet only: the file name from PCBoard.dat and a first read of its bytes 1-10.
  void Prepare() {
    BoardLines lines = ReadBoardLines(ctx_, BoardPath(ctx_.node_path), 100);
    usernet_ = UserNetName(lines);
    Guarded(ctx_, 0, [&] {
      std::string head = ctx_.files.ReadAt(usernet_, 0, 10);
      if (head.size() < 10) throw Failure{kInputPastEnd};
    });
  }

  bool Reached() {
    Routine routine(ctx_, kProcTestNode, kAreaEvents);
    if (kind_ == WaitKind::kMarkerFile) {
      const std::string dir = Trim(ctx_.node_path);
      const bool endpcb = FileExists(ctx_, dir + "\\endpcb") != 0;
      const bool event = FileExists(ctx_, dir + "\\Event.bat") != 0;
      return direction_ == Direction::kDown ? endpcb && event : !endpcb && !event;
    }
    if (!UserNetWanted()) return false;
    StatusMessage(ctx_, "Pausing for 10 seconds.  Making sure Node is not cycling.");
    // The confirmation is part of the wait: a key ends it as it ends the rest.
    if (PauseLogic(ctx_, kConfirmSeconds)) EndWait(ctx_, "User Abort", kWaitAborted);
    const bool settled = UserNetWanted();
    StatusMessage(ctx_, "");
    return settled;
  }

 private:
  bool UserNetWanted() {
    const int at = UserNetByte(node_);
    std::string byte = Guarded(ctx_, 0, [&] {
      std::string b = ctx_.files.ReadAt(usernet_, at - 1, 1);
      if (b.size() != 1) throw Failure{kInputPastEnd};
      return b;
    });
    int16_t bit = 0;
    BitGet(byte, static_cast<int16_t>(UserNetBit(node_)), bit);
    return bit == (direction_ == Direction::kUp ? 1 : 0);
  }

  Context& ctx_;
  int node_;
  Direction direction_;
  WaitKind kind_;
  std::string usernet_;
};

}  // namespace

void WaitForNode(Context& ctx, double max_seconds, int node, Direction direction,
                 WaitKind kind) {
  Routine routine(ctx, kProcWaitForNode, kAreaEvents);
  ctx.refusal_exit_code = kWaitAborted;
  const int count = NodeCount(ctx);
  if (count < 1) {
    NoNodeNotice(ctx);
    throw ProgramEnd{kWaitAborted};
  }
  if (node < 1 || node > count || max_seconds < 0 || max_seconds > kMaxWaitSeconds) {
    CommandSyntaxWindow(ctx);
    throw ProgramEnd{kWaitAborted};
  }
  ReadNode(ctx, node);

  const bool down = direction == Direction::kDown;
  NodeWatch watch(ctx, node, direction, kind);
  MessageLines lines{"", "Waiting For Node" + Signed(node), " Counter ", " MAX Wait ",
                     " Press a key to abort wait "};
  if (kind == WaitKind::kUserNet) {
    if (!FileExists(ctx, BoardPath(ctx.node_path))) {
      if (ctx.video.col() != 1) ctx.video.Print("", true);  // not in the middle of the date line
      ctx.video.Print("  PCBoard.dat not found! ", true);
      ctx.video.Print("  Exiting...", true);
      Tone(ctx, 1000, 10, true);
      throw ProgramEnd{kWaitAborted};
    }
    watch.Prepare();
    if (node > 10) throw ProgramEnd{kWaitAborted};  // bytes 9 and 10 hold nodes 1-10 only
    MessageWindow(ctx, lines);
    // Too long for a window title: printed on the top frame line instead.
    WindowColor(ctx, 15, 7);
    WindowLocate(ctx, 0, 19);
    WindowPrint(ctx, down ? " UserNet Wait Down " : " UserNet Wait Up ");
  } else {
    lines[0] = down ? " Wait Down " : " Wait Up ";
    MessageWindow(ctx, lines);
  }

  InterruptAsKey keys(ctx);
  long counter = 2;
  int tick = 1;
  for (;;) {
    while (tick % kTestEvery != 0) {
      int key = ReadKeyNoWait(ctx);
      ShowCount(ctx, counter, max_seconds);
      if (!key) key = PauseLogic(ctx, 1);
      if (key) EndWait(ctx, "User Abort", kWaitAborted);
      if (max_seconds <= counter) break;
      ++counter;
      ++tick;
    }
    tick = 1;
    const bool reached = watch.Reached();
    if (max_seconds <= counter)
      EndWait(ctx, "Max time limit reached.  Aborting wait.", kWaitAborted);
    if (reached) break;
    ++counter;
  }
  EndWait(ctx, "Node" + Signed(node) + (down ? " is down." : " is up."), kWaitReached);
}

}  // namespace cronella
