// The program's entry point.
#include <cstdio>

#include "driver/program_driver.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  const int status = vellip::runProgram(argc, argv);
  // What a pipeline's reader no longer takes (vellip --help | true) ends the program as SIGPIPE
  // ends other tools.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && vellip::standardOutputReaderGone())
    vellip::endByBrokenPipe();
  return status;
}
