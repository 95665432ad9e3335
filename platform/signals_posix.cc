// Signals on POSIX: the stop and fatal signals, the terminal given back before a signal ends the
// program, and the background thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/signals.h"

namespace vellip {

const std::vector<int>& fatalSignals() {
  static const std::vector<int> signals{SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                        SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,
                                        SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
  return signals;
}

void ignoreOutputSignals() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

std::thread startBackgroundThread(std::function<void()> body) {
  sigset_t held, saved;
  sigfillset(&held);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&held, fault);
  pthread_sigmask(SIG_SETMASK, &held, &saved);  // a new thread starts with its creator's mask
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return thread;
}

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t stopSignal = 0;
int wakeUp[2] = {-1, -1};  // the wake-up descriptor, and the end the stop signal writes to

// What gives a guarded terminal back, kept where a signal handler may read it.
char resetBytes[256];
std::size_t resetLength = 0;
struct termios guardedModes;
bool modesSaved = false;
volatile sig_atomic_t terminalGuarded = 0;

// Gives a guarded terminal back and ends the program by the signal, as it would have without a
// handler. Only calls that are safe in a signal handler.
void endBySignal(int signal) {
  if (terminalGuarded) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, resetBytes, resetLength);
    if (modesSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &guardedModes);
  }
  ::signal(signal, SIG_DFL);
  raise(signal);  // delivered as the handler returns
}

void noteStopSignal(int signal) {
  if (stopSignal != 0) return endBySignal(signal);
  const int savedErrno = errno;
  stopSignal = signal;
  [[maybe_unused]] ssize_t n = write(wakeUp[1], "x", 1);
  errno = savedErrno;
}

void setDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void endByBrokenPipe() {
  std::fflush(stderr);
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);
}

bool standardOutputReaderGone() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

void catchStopSignals() {
  // A stop signal that comes while the wake-up descriptor is drained and the note cleared waits
  // until the new handler is set: else it could be drained away with its note kept, or noted with
  // its byte drained, or taken for a second one and end the program.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int signal : StopSignals) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  if (wakeUp[0] < 0 && pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) wakeUp[0] = wakeUp[1] = -1;
  char drained[16];
  while (wakeUp[0] >= 0 && read(wakeUp[0], drained, sizeof drained) > 0) {
  }
  stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  action.sa_flags = SA_RESTART;
  action.sa_mask = stops;
  for (int signal : StopSignals) sigaction(signal, &action, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void releaseStopSignals() {
  for (int signal : StopSignals) setDefaultAction(signal);
}

int stopSignalArrived() {
  return stopSignal;
}

int stopSignalDescriptor() {
  return wakeUp[0];
}

void guardTerminal(std::string_view resetSequence) {
  terminalGuarded = 0;
  resetLength = std::min(resetSequence.size(), sizeof resetBytes);
  std::memcpy(resetBytes, resetSequence.data(), resetLength);
  modesSaved = tcgetattr(STDIN_FILENO, &guardedModes) == 0;
  terminalGuarded = 1;
  struct sigaction action {};
  action.sa_handler = endBySignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal : fatalSignals()) sigaction(signal, &action, nullptr);
}

void releaseTerminal() {
  for (int signal : fatalSignals()) setDefaultAction(signal);
  terminalGuarded = 0;
  if (modesSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &guardedModes);
}

void restartWritesAfterResize() {
  struct sigaction action {};
  if (sigaction(SIGWINCH, nullptr, &action) != 0 || action.sa_handler == SIG_DFL ||
      action.sa_handler == SIG_IGN) {
    return;
  }
  action.sa_flags |= SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

}  // namespace vellip
