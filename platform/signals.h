// Signals: the fatal ones and the stop signals, the terminal given back before a signal ends the
// program, and the background thread that leaves them to the thread that waits for the user.
#pragma once

#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace vellip {

// The signals that end the program by default and can be caught, apart from the stop signals
// (SIGINT, SIGTERM, SIGHUP): the terminal is given back before they end it.
const std::vector<int>& fatalSignals();

// A write beyond the file-size limit fails with EFBIG, and one to a pipe, a FIFO or a connection
// that nobody reads any more with EPIPE, instead of killing the program. Called as it starts.
void ignoreOutputSignals();

// A thread that runs `body` with every signal held back except those a fault raises in the thread
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): a stop signal, a resize or a
// Ctrl-Z reaches the thread that waits for the user, and its wait wakes up.
std::thread startBackgroundThread(std::function<void()> body);

// From now on the first stop signal (SIGINT from Ctrl-C, SIGTERM, SIGHUP) is only noted, and it
// makes the wake-up descriptor readable; a second one ends the program as usual (the terminal
// given back first while it is guarded). Interrupted system calls are restarted.
void catchStopSignals();
// Ends the program as SIGPIPE ends a program by default: the status a pipeline's writer has when
// its reader went away.
[[noreturn]] void endByBrokenPipe();
// Whether standard output is a pipe or a FIFO that nobody reads any more.
bool standardOutputReaderGone();
// The stop signals end the program again, as they do by default.
void releaseStopSignals();
// The stop signal that has arrived since catchStopSignals, or 0.
int stopSignalArrived();
// A descriptor that turns readable, and stays so, once a stop signal has arrived: a wait for
// input polls it beside the terminal. -1 before catchStopSignals.
int stopSignalDescriptor();

// While the terminal is taken over: a fatal signal writes `resetSequence` to standard output and
// puts the terminal's modes back as they were at this call before the signal ends the program.
void guardTerminal(std::string_view resetSequence);
// Puts the terminal's modes back as they were at guardTerminal; fatal signals act as by default.
void releaseTerminal();
// The handler a screen library sets for SIGWINCH lets a write it interrupts (to a slow printer or
// a FIFO) go on instead of failing; waits for input still wake up.
void restartWritesAfterResize();

}  // namespace vellip
