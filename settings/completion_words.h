// The words a shell completes on vellip's command line, from the table of run settings, so that a
// new row is completed without a change to the shells' scripts (completions/). One line for each
// word an option is spelt with, then what its value is and the words it takes, a tab between them:
//   --split=	yesno	width	words	yes	no
//   --option=	option	FX, 2 pages/sheet	FX, 4 pages/sheet	...
// What a value is: flag (none), file, queue (a printer's), text (anything, none offered), words
// (one of those that follow), yesno (one of them, or none given: the line of --split alone
// stands before it), option (a printing option's name, which the script quotes).
#pragma once

#include <string>

namespace vellip {

// The lines, for "vellip --completion-words"; the option names are those of the printing
// options in memory (the stored ones, once loaded).
std::string completionWords();

}  // namespace vellip
