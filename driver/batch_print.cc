// The batch mode: its options, its checks and its console without a screen.
#include "driver/batch_print.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/print_run.h"
#include "driver/program_driver.h"
#include "engine/print_console.h"
#include "options/configuration_file.h"
#include "options/sheet_geometry.h"
#include "platform/dos_services.h"
#include "settings/print_settings.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

constexpr int ExitPrinted = 0, ExitError = 1, ExitUsage = 2;

// No screen: no key ever comes, a stop signal stops the run; alerts go to standard error.
class BatchConsole : public PrintConsole {
 public:
  int readEvent() override { return 0; }
  bool stopSignalled() override { return stopSignalArrived() != 0; }
  void waitForInput() override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
  void showMessage(const char*) override {}
  void showPrompt(const char*) override {}
  void showPausePrompt(const char*) override {}
  void erasePausePrompt() override {}
  void showAlert(const char* text) override { reportError(text); }
};

enum OptionKey {
  OptOutput = 'o',
  OptOption = 256,
  OptStartFiles,
  OptFormfeeds,
  OptSplit,
  OptNoSplit,
  OptBlankLines,
  OptNoBlankLines,
  OptHeadings,
  OptNoHeadings,
  OptDivider,
  OptSides,
  OptFirst,
  OptLast,
  OptOverwrite,
  OptHelp,
  OptVersion,
};

const option LongOptions[] = {
    {"output", required_argument, nullptr, OptOutput},
    {"option", required_argument, nullptr, OptOption},
    {"start-files", required_argument, nullptr, OptStartFiles},
    {"formfeeds", required_argument, nullptr, OptFormfeeds},
    {"split", no_argument, nullptr, OptSplit},
    {"no-split", no_argument, nullptr, OptNoSplit},
    {"blank-lines", no_argument, nullptr, OptBlankLines},
    {"no-blank-lines", no_argument, nullptr, OptNoBlankLines},
    {"headings", no_argument, nullptr, OptHeadings},
    {"no-headings", no_argument, nullptr, OptNoHeadings},
    {"divider", required_argument, nullptr, OptDivider},
    {"sides", required_argument, nullptr, OptSides},
    {"first", required_argument, nullptr, OptFirst},
    {"last", required_argument, nullptr, OptLast},
    {"overwrite", no_argument, nullptr, OptOverwrite},
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {nullptr, 0, nullptr, 0},
};

// The argument getopt_long is about to take.
const char* currentOptionText = "";

struct UsageError {
  std::string message;
};

std::int32_t parseNumber(const char* name, const char* text, long low, long high) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || value < low || value > high) {
    throw UsageError{std::string("--") + name + " takes a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ": " + messageName(text)};
  }
  return static_cast<std::int32_t>(value);
}

std::int16_t parseWord(const char* name, const char* text, std::initializer_list<const char*> words) {
  std::int16_t index = 0;
  std::string choices;
  for (const char* word : words) {
    if (std::strcmp(text, word) == 0) return index;
    choices += (index++ == 0 ? "" : "|") + std::string(word);
  }
  throw UsageError{std::string("--") + name + " takes " + choices + ": " + messageName(text)};
}

void setOutput(const char* path) {
  if (std::strlen(path) > OutputPathLength) {
    throw UsageError{"The output path is longer than " + std::to_string(OutputPathLength) +
                     " characters: " + messageName(path)};
  }
  std::strcpy(printSettings.outputPath, path);
  printSettings.sendTo = File;
}

// What getopt_long found wrong with the option it has just passed, in its own words (it says
// nothing itself, since it would show the argument raw and whole).
std::string unknownOption() {
  const std::string shown = messageName(currentOptionText);
  if (optopt == 0) return "unrecognized option '" + shown + "'";
  const bool named = shown.starts_with("--");  // the option's value is missing
  if (optopt >= 256 || (optopt == OptOutput && named)) return "option '" + shown + "' requires an argument";
  if (optopt == OptOutput) return "option requires an argument -- 'o'";
  return "invalid option -- '" + visibleText(std::string(1, static_cast<char>(optopt))) + "'";
}

enum class Request { Print, Help, Version };

// Applies one option to the settings.
Request applyOption(int key, const char* value) {
  PrintSettings& s = printSettings;
  switch (key) {
    case OptOutput:
      setOutput(value);
      break;
    case OptOption:
      s.optionNumber = static_cast<std::int16_t>(parseNumber("option", value, 0, 9));
      break;
    case OptStartFiles:
      s.startFiles = parseWord("start-files", value, {"continuous", "column", "sheet"});
      break;
    case OptFormfeeds:
      s.formfeeds = parseWord("formfeeds", value, {"column", "ignore"});
      break;
    case OptSplit:
      s.splitLongLines = 1;
      break;
    case OptNoSplit:
      s.splitLongLines = 0;
      break;
    case OptBlankLines:
      s.printBlankLines = 1;
      break;
    case OptNoBlankLines:
      s.printBlankLines = 0;
      break;
    case OptHeadings:
      s.sheetHeadings = 1;
      break;
    case OptNoHeadings:
      s.sheetHeadings = 0;
      break;
    case OptDivider:
      s.columnDivider = static_cast<std::int16_t>(parseNumber("divider", value, 0, 12));
      break;
    case OptSides:
      s.printSides = parseWord("sides", value, {"both", "odd", "even"});
      break;
    case OptFirst:
      s.firstSheet = parseNumber("first", value, INT32_MIN, INT32_MAX);
      break;
    case OptLast:
      s.lastSheet = parseNumber("last", value, INT32_MIN, INT32_MAX);
      break;
    case OptOverwrite:
      s.overwrite = 1;
      break;
    case OptHelp:
      return Request::Help;
    case OptVersion:
      return Request::Version;
    default:
      throw UsageError{unknownOption()};
  }
  return Request::Print;
}

// Parses the options after "--print" into the settings; the names left are the files.
Request parseOptions(int argc, const char* const* argv, std::vector<std::string>& files) {
  std::vector<char*> args{const_cast<char*>("vellip")};
  for (int i = 2; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  optind = 0;  // starts getopt_long afresh
  opterr = 0;
  Request request = Request::Print;
  int key;
  for (;;) {
    currentOptionText = args[static_cast<std::size_t>(std::max(optind, 1))];
    key = getopt_long(static_cast<int>(args.size()) - 1, args.data(), "o:", LongOptions, nullptr);
    if (key == -1) break;
    Request asked = applyOption(key, optarg);
    if (asked != Request::Print && request == Request::Print) request = asked;
  }
  for (int i = optind; i < static_cast<int>(args.size()) - 1; ++i) files.emplace_back(args[i]);
  return request;
}

// The checks of the print settings form, in its order, over the files the names match; the first
// message found, or nothing.
std::string checkRun(const FileListMatches& matches) {
  if (!matches.unmatched.empty()) return "Can't find file " + messageName(matches.unmatched.front());
  char message[MessageLength + 1] = "";
  computeSheetGeometry(message);
  if (message[0] != '\0') return message;
  const char* path = printSettings.outputPath;
  if (isDeviceName(path)) return {};
  if (outputIsInput(path, matches.files)) return OutputIsInputMessage;
  if (pathKind(path) == PathKind::RegularFile && !printSettings.overwrite) {
    return "File exists.  Change name, or set 'Overwrite' to YES.";
  }
  if (testWriteAccess(path) == WriteAccess::Denied) return "Can't write to the output file specified.";
  return {};
}

// Takes the stored options and settings from the program directory's VELLIP.CFG, without the
// start-up prompt: a missing file leaves the built-in values. Answers a warning, or nothing.
std::string readStoredValues() {
  programDirectory = executableDirectory();
  const std::string path = configurationPath();
  if (pathKind(path.c_str()) == PathKind::Missing) return {};
  LoadResult result = readConfiguration(path);
  if (!result.error.empty()) return result.error + "; the built-in values are used.";
  if (result.valuesReplaced) return path + " holds values out of range; built-in values replace them.";
  return {};
}

int usage(const std::string& message) {
  if (!message.empty()) reportError(message);
  std::fprintf(stderr, "Try 'vellip --help' for more information.\n");
  return ExitUsage;
}

}  // namespace

void reportError(std::string_view message) {
  std::fprintf(stderr, "vellip: %s\n", visibleText(message).c_str());
}

int runBatchPrint(int argc, const char* const* argv) {
  const std::string warning = readStoredValues();  // the options given then apply over them
  std::vector<std::string> files;
  Request request;
  try {
    request = parseOptions(argc, argv, files);
  } catch (const UsageError& error) {
    return usage(error.message);
  }
  if (request == Request::Help) {
    std::fputs(helpText(), stdout);
    return ExitPrinted;
  }
  if (request == Request::Version) {
    std::puts(ProgramName);
    return ExitPrinted;
  }
  if (!warning.empty()) reportError(warning);
  if (files.empty()) return usage("Don't you want to print anything?");
  // The matches found by the check are the ones printed: each name is looked up once.
  const FileListMatches matches = matchFileList(files);
  if (std::string problem = checkRun(matches); !problem.empty()) {
    reportError(problem);
    return ExitError;
  }
  printSettings.pauseBetweenSheets = 0;  // nobody is there to press a key
  BatchConsole console;
  catchStopSignals();
  PrintRunReport report = runPrint(matches.files, console);
  if (report.notEnoughMemory || report.troubleReported) return ExitError;
  return report.stopped ? 128 + stopSignalArrived() : ExitPrinted;
}

const char* helpText() {
  return R"(Usage: vellip [FILES [OUTPUT]]
       vellip --print [OPTION...] FILE...
       vellip --help | --version

VELLIP prints plain text files compactly, in two or three columns per sheet, or
four as two double columns, on a printer switched to a condensed font.

Without options it shows the print settings screen, with FILES as the file list
and OUTPUT as the output file.

--print performs one print run without the screen and exits. Each FILE is a
name or a wildcard pattern ('*' and '?' in its last component). It starts from
the options and settings stored in VELLIP.CFG in the program's directory (the
built-in ones when there is no such file; a file that cannot be read, or holds
values out of range, is a warning), then applies the options given.

  -o, --output=PATH        where the output goes (default PRN, the printer)
      --overwrite          replace an existing output file
      --option=N           printing option 0 to 9 (default the stored one, or 0)
      --start-files=continuous|column|sheet
                           how each file follows the one before
      --formfeeds=column|ignore
                           a formfeed starts a new column, or is ignored
      --split, --no-split  split long lines, or cut them at the column width
      --blank-lines, --no-blank-lines
                           print lines of blanks, or drop them
      --headings, --no-headings
                           a heading with file name, dates and sheet number
      --divider=N          column divider 0 to 12 (0 a blank, 10 '|', 11 ':',
                           12 '!', 1 to 9 code page 437 glyphs)
      --sides=both|odd|even
                           which sheets are sent
      --first=N, --last=N  the range of sheets sent (default 1 to 99999)
      --help               this text
      --version            the program's name and version
      --                   ends the options

Output names: a file path, or a device name in any case, with or without a
trailing colon: PRN, LPT1, LPT2, LPT3 (the default printer through lp),
CON (the terminal), NUL (nowhere), AUX, COM1 (/dev/ttyS0), COM2 (/dev/ttyS1).
Devices, FIFOs and paths such as /dev/null are opened, never replaced.

Exit status: 0 printed, 1 an error, 2 a usage error, 128 + the signal when a
signal stopped the run (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP).
)";
}

}  // namespace vellip
