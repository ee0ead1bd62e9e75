// Setup and options: the installation sequence, the one-field question dialog, the sound
// dialog with its tone list, and the memory display dialog. Every option dialog reads record 1
// of Cronella.opt, changes its own field and writes it back.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

enum QuestionKind : int {
  kAskEditor = 1,
  kAskLogLimit = 2,
  kAskBurnMinutes = 3,
  kAskViewer = 4,
  kAskBoardPath = 5,   // node setup: the node's PCBoard directory
  kAskNodeCount = 6,   // node setup: how many nodes to install
  kAskNodeNumber = 7,  // node setup: which node to edit or add
};

/// Run by start-up when the options file is not valid: a new installation (no node record) or
/// an upgrade. "Quit" ends the run without a valid options file, so the next start asks again.
void Installation(Context& ctx);
/// Kinds 1-4 store their option (and return the field text); kinds 5-7 return the typed text,
/// or empty text when Escape or the close box ended the dialog.
std::string Question(Context& ctx, int kind, const std::string& text = "");
void SoundDialog(Context& ctx);
void MemoryDisplayDialog(Context& ctx);

/// The 300 entries of the tone list: "50", "75", ... (50 + 25 * (n - 1)).
std::vector<std::string> ToneList();

}  // namespace cronella
