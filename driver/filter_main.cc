// The entry point of the print server's filter.
#include <string>
#include <vector>

#include "driver/cups_filter.h"

int main(int argc, char** argv) {
  return vellip::runCupsFilter(std::vector<std::string>(argv, argv + argc));
}
