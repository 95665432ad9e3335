// The printer's dialect: what the engine writes differently for the printer a run sends to. It is
// chosen once, where the run is set up (engine/page_setup.h), and the engine asks it.
#pragma once

#include "highlight/highlight_style.h"
#include "text/utf8.h"

namespace vellip {

// How a change of look is written.
enum class LookCodes {
  Escp,               // bold and underline alone: ESC E and ESC F, ESC - 1 and ESC - 0
  Pcl,                // bold and underline alone: ESC ( s 3 B and ESC ( s 0 B, ESC & d D and ESC & d @
  TerminalSequences,  // the whole look, as the normalised ESC [ 0;1;3;4;3x m
};

struct PrinterDialect {
  // The character set of the text sent: code page 437 for ESC/P and PCL printers (and PC-8, the
  // same set), or UTF-8 for the page printer, which draws the characters themselves.
  TextEncoding text = TextEncoding::Cp437;
  LookCodes looks = LookCodes::Escp;
  // Whether a heading wider than the sheet loses the left of its path, so that the name, the dates
  // and the sheet number show: on pages; a printer's carriage is usually wider than the sheet.
  bool fitsHeading = false;
  // Whether a file gets a row of its own where it starts when the settings leave it to the printer
  // (file labels auto): on pages, which draw the rule and the bold name; a printer's own bytes
  // stay as they were.
  bool labelsFiles = false;
  // How the files are highlighted: on pages mono unless the settings say otherwise, for a printer
  // only when they ask.
  HighlightStyle highlight = HighlightStyle::Off;
};

}  // namespace vellip
