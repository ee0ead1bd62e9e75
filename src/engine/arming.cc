/*
 * Chooses between two ways of arming by whether PCBoard.dat yields a Pcb15Files, then forwards
 * each call to the functions that do the work. Callers come in with parsed lines, a node path or a
 * read that may fail, and all three end in ArmingWith. The choice is fixed when the object is
 * made, so a PCBoard.dat changed later needs a new one.
 */
#include "engine/arming.h"

#include "engine/arm15.h"

namespace cronella {

namespace {

class Pcb145 : public Arming {
 public:
  bool Pcb15() const override { return false; }
  std::string HeaderNote() const override { return ""; }
  bool ResetRemovesEventBat() const override { return true; }
  bool Activate(Context& ctx, int, const NodeRecord& record, ActivityLog& log,
                const StatusFn& status) override {
    // This way has no refusal to report: the answer is true unless the call throws.
    ActivateEvent(ctx, record, log, status);
    return true;
  }
  bool Deactivate(Context& ctx, NodeRecord& record, int node, ActivityLog&) override {
    DeactivateEvent(ctx, record, node);
    return true;
  }
};

class Pcb15Node : public Arming {
 public:
  explicit Pcb15Node(Pcb15Files where) : where_(std::move(where)) {}
  bool Pcb15() const override { return true; }
  std::string HeaderNote() const override {
    return std::string(" (") + PcbVersionText(true) + ", events in " + where_.event_dat + ")";
  }
  bool ResetRemovesEventBat() const override { return false; }
  bool Activate(Context& ctx, int node, const NodeRecord& record, ActivityLog& log,
                const StatusFn& status) override {
    return Activate15(ctx, where_, node, record, log, status);
  }
  bool Deactivate(Context& ctx, NodeRecord& record, int node, ActivityLog& log) override {
    return Deactivate15(ctx, where_, record, node, log);
  }

 private:
  Pcb15Files where_;
};

std::unique_ptr<Arming> ArmingWith(std::optional<Pcb15Files> where) {
  if (where) return std::make_unique<Pcb15Node>(std::move(*where));
  return std::make_unique<Pcb145>();
}

}  // namespace

std::unique_ptr<Arming> ArmingOf(const BoardLines& lines) { return ArmingWith(Pcb15FilesOf(lines)); }

std::unique_ptr<Arming> ArmingFor(Context& ctx, const std::string& node_path) {
  return ArmingOf(ReadBoardFile(ctx, BoardPath(node_path)).lines);
}

std::unique_ptr<Arming> ArmingIfReadable(Context& ctx, const std::string& node_path,
                                         std::optional<std::string>* bytes) {
  try {
    std::string read = ctx.files.ReadAll(BoardPath(node_path));
    std::unique_ptr<Arming> arming = ArmingWith(Pcb15FilesIn(read));
    // Handed over only once the parse has passed too, so a Failure from either step leaves the
    // caller's value as it was. Exceptions of other types pass through.
    if (bytes) *bytes = std::move(read);
    return arming;
  } catch (const Failure&) {
    return nullptr;
  }
}

}  // namespace cronella
