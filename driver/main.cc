// The program's entry point.
#include "driver/program_driver.h"

int main(int argc, char** argv) {
  return vellip::runProgram(argc, argv);
}
