// Batch printing: "vellip --print [OPTION...] FILE..." performs one print run without the screen
// and exits, with the checks of the print settings form and its messages on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellip {

// Writes "vellip: " and the message to standard error, every control byte in it made visible.
void reportError(std::string_view message);

// The exit status of a usage error.
inline constexpr int ExitUsage = 2;

// Writes the usage error and the pointer to --help to standard error; answers ExitUsage.
int usageError(std::string_view message);

// Runs the batch mode over the arguments around "--print". Answers the exit status: 0 printed,
// 1 an error (reported on standard error), 2 a usage error, 128 + the signal when one stopped it.
int runBatchPrint(const std::vector<std::string>& arguments);

// Whether the argument is one of the batch mode's options (-o, -P or a long option, with or without
// its value), which the screen does not take.
bool isBatchOption(std::string_view argument);

// The text of "vellip --help", its option lines from the table of run settings.
const std::string& helpText();

// The text of "vellip --version": the program's name and version, and its licence.
const char* versionText();

}  // namespace vellip
