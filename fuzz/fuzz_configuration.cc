// Any configuration file of any length loads without a crash, and never leaves a value that
// would index past a table. What was loaded survives a save and a load again, and a save of one
// block into the file changes no byte outside that block, its flag and the format word.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_directory.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"

namespace {

using namespace vellip;

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

std::string readFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
    std::fclose(f);
  }
  return bytes;
}

void checkRanges() {
  if (printSettings.optionNumber < 0 || printSettings.optionNumber >= OptionCount) std::abort();
  if (printSettings.tabWidth < MinTabWidth || printSettings.tabWidth > MaxTabWidth) std::abort();
  if (printSettings.columnDivider < 0 ||
      printSettings.columnDivider >= static_cast<int>(DividerChoices.size()))
    std::abort();
  for (const PrintOption& o : printOptions) {
    if (o.columnsChoice < 0 || o.columnsChoice > 2) std::abort();
    if (std::memchr(o.optionName, 0, sizeof o.optionName) == nullptr) std::abort();
    if (std::memchr(o.setupCodes, 0, sizeof o.setupCodes) == nullptr) std::abort();
  }
}

// The values a file stores: the option records byte for byte, the eight settings and the listing
// settings.
std::string storedValues() {
  ConfigurationImage image = configurationImage(1, 1);
  return std::string(image.begin() + 6, image.end()) + listingBlock();
}

void startFromBuiltIns() {
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
}

// Saves both blocks into a new file and loads it again over the built-in values.
void checkRoundTrip() {
  const std::string loaded = storedValues(), copy = fuzzing::workDirectory() + "copy.cfg";
  unlink(copy.c_str());
  saveOptionsRequest = saveSettingsRequest = 1;
  if (writeConfiguration(copy).rfind("Saved in ", 0) != 0) std::abort();
  startFromBuiltIns();
  readConfiguration(copy);
  if (storedValues() != loaded) std::abort();
}

// Saves one block into the fuzzed file: within the layout only the format word, that block and its
// flag change. A save of the options keeps every byte after the layout; one of the settings leaves
// a listing block that loads back as saved.
void checkOneBlockSave(const std::string& path, const std::string& before, bool options) {
  saveOptionsRequest = options;
  saveSettingsRequest = !options;
  const std::string listing = listingBlock();
  if (writeConfiguration(path).rfind("Saved in ", 0) != 0) std::abort();
  const std::string after = readFile(path);
  if (options && after.size() != std::max(before.size(), ConfigurationFileSize)) std::abort();
  if (!options && after.size() < ConfigurationFileSize + ListingBlockSize) std::abort();
  const std::size_t flagAt = options ? 2 : 4, blockAt = options ? 6 : 2686;
  const std::size_t blockEnd = options ? 2686 : ConfigurationFileSize;
  for (std::size_t at = 0; at < before.size() && (options || at < ConfigurationFileSize); ++at) {
    bool saved = at < 2 || (at >= flagAt && at < flagAt + 2) || (at >= blockAt && at < blockEnd);
    if (!saved && after[at] != before[at]) std::abort();
  }
  if (options) return;
  startFromBuiltIns();
  if (readConfiguration(path).listingCut || listingBlock() != listing) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzing::workDirectory() + "VELLIP.CFG";
  writeFile(path, data, size);
  startFromBuiltIns();
  readConfiguration(path);
  checkRanges();
  checkRoundTrip();
  checkOneBlockSave(path, std::string(reinterpret_cast<const char*>(data), size), size % 2 == 0);
  return 0;
}
