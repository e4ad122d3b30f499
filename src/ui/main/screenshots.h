#pragma once

#include <QString>

namespace zv {

class TMainForm;

// Renders the program's windows to PNG files in `folder` as a user sees them after
// START: the main window, VRX 0's RX control window tuned to a station, and its extended
// control window. Returns 0, or 1 when a file could not be written (named on stderr).
int SaveScreenshots(TMainForm& form, const QString& folder);

}  // namespace zv
