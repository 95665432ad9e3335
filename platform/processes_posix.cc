// Processes on POSIX: the command interpreter, in the terminal's foreground while it runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "platform/shell.h"

namespace vellip {

namespace {

// The terminal the interpreter gets in the foreground, or -1 when there is none to hand over.
int controllingTerminal() {
  return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
}

// Makes the process group the terminal's foreground, also from the background (where the
// change would otherwise stop the caller).
void giveTerminalTo(int terminal, pid_t group) {
  if (terminal < 0) return;
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, &saved);
  tcsetpgrp(terminal, group);
  sigaction(SIGTTOU, &saved, nullptr);
}

}  // namespace

bool runCommandInterpreter() {
  const char* program = std::getenv("COMSPEC");
  if (program == nullptr || *program == '\0') program = std::getenv("SHELL");
  if (program == nullptr || *program == '\0') program = "/bin/sh";
  // While the interpreter runs, the keyboard's interrupt and quit keys are its own.
  struct sigaction ignore {
  }, savedInt{}, savedQuit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &savedInt);
  sigaction(SIGQUIT, &ignore, &savedQuit);
  // The interpreter runs in a process group of its own in the terminal's foreground, so that
  // Ctrl-Z stops it alone, even when it does no job control of its own.
  const int terminal = controllingTerminal();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    giveTerminalTo(terminal, getpid());
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    for (int s : {SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_DFL);
    execlp(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0) {
    setpgid(pid, pid);
    giveTerminalTo(terminal, pid);
    while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {  // stopped, with nobody to continue it: it ends, as a shell's stopped jobs do
      kill(-pid, SIGHUP);
      kill(-pid, SIGCONT);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    giveTerminalTo(terminal, getpgrp());  // the terminal is the program's again
  }
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
  return pid > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace vellip
