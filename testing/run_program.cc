// Runs a program with fork and exec, feeding its input and reading its output through files.
#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "highlight/highlight_module.h"
#include "testing/temp_dir.h"

namespace vellip::testing {

ProgramResult runProgram(const std::string& program, const ProgramRun& run) {
  TempDir io;
  std::string in = io.write("stdin", run.input), out = io / "stdout", err = io / "stderr";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(open(in.c_str(), O_RDONLY), 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    for (const std::string& e : run.env) putenv(const_cast<char*>(e.c_str()));
    if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(126);
    if (run.fileSizeLimit > 0) {
      rlimit limit{static_cast<rlim_t>(run.fileSizeLimit), static_cast<rlim_t>(run.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

// A copy of the binary in a directory of its own, with the highlighting module beside it as in
// the build tree, so that no VELLIP.CFG left beside the build's binary changes what the tests see.
ProgramResult runVellip(const ProgramRun& run) {
  static const TempDir home;
  static const std::string program = [] {
    std::string copy = home / "vellip";
    std::filesystem::copy_file(VELLIP_BINARY, copy);
    std::filesystem::copy_file(VELLIP_HIGHLIGHT_MODULE, home / HighlightModuleFile);
    return copy;
  }();
  return runProgram(program, run);
}

bool readFifo(int fd, std::string& out, std::size_t limit) {
  char buffer[4096];
  while (out.size() < limit) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0 && errno != EAGAIN) return false;
    if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace vellip::testing
