// Any configuration file of any length loads without a crash, and never leaves a value that
// would index past a table.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "options/configuration_file.h"
#include "options/print_option.h"
#include "settings/print_settings.h"

namespace {

const std::string& filePath() {
  static const std::string path = [] {
    char directory[] = "/tmp/vellip-fuzz-XXXXXX";
    if (mkdtemp(directory) == nullptr) std::abort();
    return std::string(directory) + "/VELLIP.CFG";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellip;
  std::FILE* file = std::fopen(filePath().c_str(), "wb");
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
  readConfiguration(filePath());
  if (printSettings.optionNumber < 0 || printSettings.optionNumber >= OptionCount) std::abort();
  if (printSettings.columnDivider < 0 || printSettings.columnDivider >= static_cast<int>(DividerChoices.size()))
    std::abort();
  for (const PrintOption& o : printOptions) {
    if (o.columnsChoice < 0 || o.columnsChoice > 2) std::abort();
    if (std::memchr(o.optionName, 0, sizeof o.optionName) == nullptr) std::abort();
    if (std::memchr(o.setupCodes, 0, sizeof o.setupCodes) == nullptr) std::abort();
  }
  return 0;
}
