// Start-up of the program and its command line.
#include "driver/program_driver.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/batch_print.h"
#include "driver/dos_services.h"
#include "options/print_option.h"
#include "settings/print_settings.h"

namespace vellip {

std::string programDirectory;

namespace {

constexpr int ExitUsage = 2;

std::optional<std::string> tooLong(const char* what, std::size_t limit, const char* argument) {
  if (std::strlen(argument) <= limit) return std::nullopt;
  return std::string(what) + " is longer than " + std::to_string(limit) + " characters: " + argument;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "vellip: %s\nTry 'vellip --help' for more information.\n", message.c_str());
  return ExitUsage;
}

}  // namespace

std::optional<std::string> applyCommandLine(int argc, const char* const* argv) {
  if (argc > 1) {
    if (auto error = tooLong("The file list", FileLineLength, argv[1])) return error;
  }
  if (argc > 2) {
    if (auto error = tooLong("The output path", OutputPathLength, argv[2])) return error;
  }
  if (argc > 1) std::strcpy(printSettings.fileLines[0], argv[1]);
  if (argc > 2) {
    std::strcpy(printSettings.outputPath, argv[2]);
    printSettings.sendTo = File;
  }
  return std::nullopt;
}

int runProgram(int argc, const char* const* argv) {
  if (argc > 1 && argv[1][0] == '-') {
    std::string_view first = argv[1];
    if (first == "--print") return runBatchPrint(argc, argv);
    if (first == "--help") {
      std::fputs(helpText(), stdout);
      return 0;
    }
    if (first != "--version") return usageError(std::string("unknown option ") + argv[1]);
    std::printf("%s\n", ProgramName);
    return 0;
  }
  fillOptionChoices();
  programDirectory = executableDirectory();
  if (auto error = applyCommandLine(argc, argv)) return usageError(*error);
  std::printf("%s: the print settings screen is not built yet.\n", ProgramName);
  return 0;
}

}  // namespace vellip
