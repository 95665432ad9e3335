// The shell escape: the user leaves the program for a command interpreter and comes back to the
// same screen with every value as it was.
#pragma once

namespace vellip {

// F9 on both forms; its key has redraw set, so the form is drawn again afterwards.
void shellEscape();

}  // namespace vellip
