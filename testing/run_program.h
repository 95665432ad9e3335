// Runs the real vellip binary (or another program) for a test and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace vellip::testing {

struct ProgramResult {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out, err;
};

struct ProgramRun {
  std::vector<std::string> args{};  // without the program itself
  std::string input{};              // what standard input delivers
  std::vector<std::string> env{};   // NAME=VALUE added to the environment
  std::string directory{};          // where it runs; empty: here
  long fileSizeLimit = 0;           // bytes a file may grow to (RLIMIT_FSIZE); 0: no limit
};

ProgramResult runProgram(const std::string& program, const ProgramRun& run);
// The vellip binary of this build, run from a directory without a configuration file.
ProgramResult runVellip(const ProgramRun& run);

// Reads from a FIFO until it holds `limit` bytes or its writer has closed it; false when
// nothing came for ten seconds, so that a test never hangs on a program that failed early.
bool readFifo(int fd, std::string& out, std::size_t limit);

}  // namespace vellip::testing
