#include "batch/nodewait.h"

#include <string>

#include "platform/procedures.h"
#include "batch/stamps.h"
#include "data/actlog.h"
#include "data/boardfile.h"
#include "data/nodecfg.h"
#include "engine/arming.h"
#include "engine/nodestate.h"
#include "support/bits.h"
#include "support/text.h"
#include "toolkit/screens.h"
#include "toolkit/window.h"

namespace cronella {

// Bits are numbered 8 down to 1 within a byte: node 1 is bit 8, node 8 is bit 1, and node 9 is bit
// 8 again, in the next byte.
int UserNetBit(int node) { return 8 - (node - 1) % 8; }

// Returns the default layout, with by_header false, unless the header is plausible and the file is
// long enough for what it announces.
UserNetLayout UserNetLayoutOf(const std::string& head, int64_t length) {
  UserNetLayout layout;
  if (head.size() < 6) return layout;
  auto word = [&](size_t at) {
    // The words are stored low byte first. Without the casts a signed char of 0x80 or more would
    // spread its sign over the other byte.
    return static_cast<uint8_t>(head[at]) | static_cast<uint8_t>(head[at + 1]) << 8;
  };
  layout.version = word(0);
  layout.count = word(2);
  layout.record_size = word(4);
  // One bit for each node, rounded up to whole bytes: 10 nodes take 2. The sum below has two such
  // tables, then the records; 64 bits keep the product of two large words from overflowing.
  const int64_t flag_bytes = (layout.count + 7) / 8;
  const int64_t needed =
      6 + 2 * flag_bytes + static_cast<int64_t>(layout.count) * layout.record_size;
  // Version, count and record size stay filled in on this path, because the log note quotes them.
  if (layout.version < 150 || layout.count < 1 || layout.record_size < 1 || length < needed)
    return layout;
  layout.by_header = true;
  layout.nodes = layout.count;
  // Counted from 1: ten nodes give 7 + 2 = 9, so their flags are bytes 9 and 10, the same as the
  // fixed places.
  layout.up_flags = 7 + flag_bytes;  // after the header and the attention flags
  return layout;
}

namespace {

constexpr double kMaxWaitSeconds = 999999;
constexpr int kTestEvery = 15;
// The message shown during the confirmation names the 10 seconds in its text, so the two must
// change together.
constexpr double kConfirmSeconds = 10;

void ShowCount(Context& ctx, long counter, double max_seconds) {
  WindowColor(ctx, 15, 4);
  WindowLocate(ctx, 5, 6);
  WindowPrint(ctx, Signed(counter) + " ");
  WindowLocate(ctx, 5, 44);
  WindowPrint(ctx, SignedReal(max_seconds) + " ");
}

// Leaves by an exception, so the destructors of the callers still run and Ctrl-C gets its usual
// meaning back.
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
      : ctx_(ctx), node_(node), direction_(direction), kind_(kind) {
    // A 15.x node keeps its up bit through its event and may leave no endpcb: its state is
    // read another way. A PCBoard.dat that cannot be read gives the 14.5 rules.
    const std::unique_ptr<Arming> arming = ArmingIfReadable(ctx, ctx.node_path);
    pcb15_ = arming && arming->Pcb15();
  }

  /// UserNet only: the file name from PCBoard.dat, and where the file keeps the node's bit,
  /// noted once in the node's activity log. A file too short for even the fixed places is
  /// read past its end (62), on that file.
  void Prepare() {
    BoardLines lines = ReadBoardLines(ctx_, BoardPath(ctx_.node_path), 100);
    usernet_ = UserNetName(lines);
    int64_t length = 0;
    const std::string head = Guarded(ctx_, 0, [&] {
      std::string h = ctx_.files.ReadAt(usernet_, 0, 10);
      length = ctx_.files.Length(usernet_);
      return h;
    });
    layout_ = UserNetLayoutOf(head, length);
    const UserNetLayout& l = layout_;
    std::string note =
        l.by_header
            ? "UserNet " + usernet_ + " read by its header: version " + std::to_string(l.version) +
                  ", " + std::to_string(l.count) + " nodes, up flags at byte " +
                  std::to_string(l.up_flags)
            : "UserNet " + usernet_ + " header not usable (" +
                  (head.size() < 6 ? "none"
                                   : "version " + std::to_string(l.version) + ", " +
                                         std::to_string(l.count) + " nodes, records of " +
                                         std::to_string(l.record_size)) +
                  ", file of " + std::to_string(length) +
                  " bytes): read at the fixed places, bytes 9-10 for nodes 1-10";
    if (pcb15_ && l.by_header)
      note += "; PCBoard 15.x: node " + std::to_string(node_) + "'s status at byte " +
              std::to_string(StatusAt() + 1) + " (N or 0 is down)";
    ActivityLog(ctx_, node_).Line(note);
    if (!l.by_header && head.size() < 10)
      Guarded(ctx_, 0, [&] { throw Failure{kInputPastEnd, usernet_}; });
  }

  /// UserNet only: whether the file holds the node at all.
  bool Watchable() const { return node_ <= layout_.nodes; }

  bool Reached() {
    Routine routine(ctx_, kProcTestNode, kAreaEvents);
    if (kind_ == WaitKind::kMarkerFile) {
      const std::string dir = Trim(ctx_.node_path);
      const bool event = FileExists(ctx_, dir + "\\Event.bat") != 0;
      // PCBoard 15 writes EVENT.BAT for its event and deletes it at its next load.
      if (pcb15_) return direction_ == Direction::kDown ? event : !event;
      // An Event.bat its own reset has re-armed after (the one DOS still ran) is spent.
      const EventMarkers m = ReadEventMarkers(ctx_, dir);
      return direction_ == Direction::kDown ? m.Down() : m.Up();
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
  // 0-based offset of the node's status byte, the first of its record.
  int64_t StatusAt() const {
    return 6 + 2 * ((layout_.count + 7) / 8) +
           static_cast<int64_t>(node_ - 1) * layout_.record_size;
  }

  std::string ByteAt(int64_t at) {
    return Guarded(ctx_, 0, [&] {
      std::string b = ctx_.files.ReadAt(usernet_, at, 1);
      if (b.size() != 1) throw Failure{kInputPastEnd};
      return b;
    });
  }

  bool UserNetWanted() {
    std::string byte = ByteAt(layout_.Byte(node_) - 1);
    int16_t bit = 0;
    BitGet(byte, static_cast<int16_t>(UserNetBit(node_)), bit);
    bool up = bit == 1;
    if (pcb15_ && layout_.by_header) {
      // Through its event a 15.x node's bit stays set: its status 'N' says it is down.
      const char status = ByteAt(StatusAt())[0];
      up = up && status != 'N' && status != '\0';
    }
    return up == (direction_ == Direction::kUp);
  }

  Context& ctx_;
  int node_;
  Direction direction_;
  WaitKind kind_;
  std::string usernet_;
  UserNetLayout layout_;
  bool pcb15_ = false;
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
    // A node beyond those the file holds has no bit to watch, so the wait ends before its window
    // opens.
    if (!watch.Watchable()) throw ProgramEnd{kWaitAborted};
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
    // Fourteen pauses of a second come before each test, so even a node already in the wanted
    // state is not seen at once. Reaching the limit breaks off early and leads to one last test.
    while (tick % kTestEvery != 0) {
      int key = ReadKeyNoWait(ctx);
      ShowCount(ctx, counter, max_seconds);
      // A key pressed earlier is taken at once; otherwise the one-second pause also listens for
      // one.
      if (!key) key = PauseLogic(ctx, 1);
      if (key) EndWait(ctx, "User Abort", kWaitAborted);
      if (max_seconds <= counter) break;
      ++counter;
      ++tick;
    }
    tick = 1;
    const bool reached = watch.Reached();
    // The limit is tested before the result, so it wins even if the last test succeeded. With a
    // limit of 5 the counter runs 2, 3, 4, 5, which is four pauses, and then the wait is aborted.
    if (max_seconds <= counter)
      EndWait(ctx, "Max time limit reached.  Aborting wait.", kWaitAborted);
    if (reached) break;
    ++counter;
  }
  EndWait(ctx, "Node" + Signed(node) + (down ? " is down." : " is up."), kWaitReached);
}

}  // namespace cronella
