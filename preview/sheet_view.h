// The sheet view (F3 on the print settings form): the sheets that a print run would send, shown
// on the whole screen with the current option and settings before any paper is used. The sheet
// at full size, one character a cell, scrolled with the arrows, Home, End, PgUp and PgDn, or the
// whole sheet in miniature; F5 and F6 step through the sheets sent, a typed number jumps.
#pragma once

#include <string>
#include <vector>

#include "engine/print_console.h"

namespace vellip {

enum class ViewResult { Back, Print };

// Shows the sheets of a run of these files (paths, as the file list matched them) until F2 (Back)
// or F10 (Print); the screen is as it was when it returns. Nothing is written anywhere. While the
// engine composes, it looks at the user's side at polls spaced by `rate`.
ViewResult viewSheets(const std::vector<std::string>& files, PollRate rate = TerminalPollRate);

}  // namespace vellip
