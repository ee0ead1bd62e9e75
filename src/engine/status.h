// What the reset run shows while it works: the Status window (handle 6) with its status steps,
// and the progress bar of a reset of all nodes.
#pragma once

#include <string>

#include "platform/context.h"

namespace cronella {

inline constexpr int kStatusWindow = 6;

/// Opens the Status window: interior rows 10-15, columns 20-60, double frame, not modal.
void OpenStatusWindow(Context& ctx);
void CloseStatusWindow(Context& ctx);
/// A status step on interior row 4 of the Status window: the marker run, then the text at
/// column 9 ("Checking", "RETRY"), 17 ("All") or 12.
void StatusStep(Context& ctx, const std::string& text);
/// The column a status step's text starts at.
int StatusStepColumn(const std::string& text);

/// Block cells of the progress run for node i of n: p = i / n * 100 rounded, then p * 49 / 100
/// rounded (ties to even, as the integer conversion does).
int ProgressCells(int i, int n);
/// The progress bar at rows 19-21 from column 14, filled for node i of n.
void DrawProgressBar(Context& ctx, int i, int n);

}  // namespace cronella
