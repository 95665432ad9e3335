// The batch mode: its options, its checks and its console without a screen.
#include "driver/batch_print.h"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/print_run.h"
#include "driver/program_driver.h"
#include "driver/progress_line.h"
#include "engine/file_reader.h"
#include "engine/page_setup.h"
#include "engine/print_console.h"
#include "options/configuration_file.h"
#include "options/configuration_places.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "platform/system.h"
#include "settings/print_settings.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

constexpr int ExitPrinted = 0, ExitError = 1;

// No screen: no key ever comes, a stop signal stops the run; alerts go to standard error, and
// so does the progress line when there is one.
class BatchConsole : public ScreenlessConsole {
 public:
  explicit BatchConsole(ProgressLine* progress) : progress_(progress) {}
  bool stopSignalled() override { return stopSignalArrived() != 0; }
  void waitForInput() override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
  void showAlert(const char* text) override {
    if (progress_ != nullptr) progress_->erase();
    reportError(text);
  }
  // Text left out is told as an error is, but it is no error: the run's status stays.
  void showTextLeftOut(const TextLeftOut& leftOut) override {
    for (const std::string& notice : leftOutNotices(leftOut)) showAlert(notice.c_str());
  }
  // Without a terminal to look at, a look costs only the test of the stop signal: no pause
  // between looks, so that a signal stops the run within a thousand bytes or rows.
  PollRate pollRate() const override { return {TerminalPollRate.bytes, std::chrono::nanoseconds(0)}; }
  // The output of a run without a screen goes out in large blocks; it ends whole with the run.
  bool sendsEverySheet() const override { return false; }
  void showProgress(const std::string& file, std::int32_t sheet, std::int32_t sheetsSent) override {
    if (progress_ != nullptr) progress_->update(file, sheet, sheetsSent);
  }

 private:
  ProgressLine* progress_;
};

enum OptionKey {
  OptOutput = 'o',
  OptPrinter = 'P',
  OptHelp = 'h',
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
  OptEncoding,
  OptConfig,
  OptQuiet,
  OptFormat,
  OptPaper,
  OptCopies,
  OptDuplex,
  OptJobOption,
  OptVersion,
  OptLineNumbers,
  OptNoLineNumbers,
  OptWrapMark,
  OptNoWrapMark,
  OptTabWidth,
  OptTitle,
  OptSgr,
  OptNoSgr,
  OptNoClobber,
  OptListOptions,
};

const option LongOptions[] = {
    {"output", required_argument, nullptr, OptOutput},
    {"option", required_argument, nullptr, OptOption},
    {"start-files", required_argument, nullptr, OptStartFiles},
    {"formfeeds", required_argument, nullptr, OptFormfeeds},
    {"split", optional_argument, nullptr, OptSplit},
    {"no-split", no_argument, nullptr, OptNoSplit},
    {"blank-lines", optional_argument, nullptr, OptBlankLines},
    {"no-blank-lines", no_argument, nullptr, OptNoBlankLines},
    {"headings", optional_argument, nullptr, OptHeadings},
    {"no-headings", no_argument, nullptr, OptNoHeadings},
    {"divider", required_argument, nullptr, OptDivider},
    {"sides", required_argument, nullptr, OptSides},
    {"first", required_argument, nullptr, OptFirst},
    {"last", required_argument, nullptr, OptLast},
    {"overwrite", no_argument, nullptr, OptOverwrite},
    {"encoding", required_argument, nullptr, OptEncoding},
    {"printer", required_argument, nullptr, OptPrinter},
    {"config", required_argument, nullptr, OptConfig},
    {"quiet", no_argument, nullptr, OptQuiet},
    {"format", required_argument, nullptr, OptFormat},
    {"paper", required_argument, nullptr, OptPaper},
    {"copies", required_argument, nullptr, OptCopies},
    {"duplex", required_argument, nullptr, OptDuplex},
    {"job-option", required_argument, nullptr, OptJobOption},
    {"line-numbers", optional_argument, nullptr, OptLineNumbers},
    {"no-line-numbers", no_argument, nullptr, OptNoLineNumbers},
    {"wrap-mark", optional_argument, nullptr, OptWrapMark},
    {"no-wrap-mark", no_argument, nullptr, OptNoWrapMark},
    {"tab-width", required_argument, nullptr, OptTabWidth},
    {"title", required_argument, nullptr, OptTitle},
    {"sgr", optional_argument, nullptr, OptSgr},
    {"no-sgr", no_argument, nullptr, OptNoSgr},
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"no-clobber", no_argument, nullptr, OptNoClobber},
    {"list-options", no_argument, nullptr, OptListOptions},
    {nullptr, 0, nullptr, 0},
};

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

// The number of the word the text is, in any case.
std::int16_t parseWord(const char* name, const char* text, std::initializer_list<const char*> words) {
  std::int16_t index = 0;
  std::string choices;
  for (const char* word : words) {
    if (strcasecmp(text, word) == 0) return index;
    choices += (index++ == 0 ? "" : "|") + std::string(word);
  }
  throw UsageError{std::string("--") + name + " takes " + choices + ": " + messageName(text)};
}

// A setting that is on or off: --NAME alone is on, --NAME=yes|no (true|false, on|off) says which.
std::int16_t parseYesNo(const char* name, const char* text) {
  if (text == nullptr) return 1;
  for (const char* yes : {"yes", "true", "on"})
    if (strcasecmp(text, yes) == 0) return 1;
  for (const char* no : {"no", "false", "off"})
    if (strcasecmp(text, no) == 0) return 0;
  throw UsageError{std::string("--") + name + " takes yes|no: " + messageName(text)};
}

// A paper by the name libpaper knows it by.
PaperSize parsePaper(const char* text) {
  std::optional<PaperPoints> paper = namedPaper(text);
  if (!paper)
    throw UsageError{"--paper takes the name of a paper, such as a4 or letter: " + messageName(text)};
  return {paper->width, paper->height};
}

// NAME=VALUE, a job attribute for the spooler.
constexpr std::size_t MaxJobOptionValue = 32767;  // the longest value of an IPP attribute
std::pair<std::string, std::string> parseJobOption(const char* text) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr || equals == text || equals[1] == '\0')
    throw UsageError{"--job-option takes NAME=VALUE: " + messageName(text)};
  // A longer value cannot be written into a request: libcups would send a request cut short and
  // wait for the spooler's answer to it.
  if (std::strlen(equals + 1) > MaxJobOptionValue)
    throw UsageError{"--job-option takes values of at most " + std::to_string(MaxJobOptionValue) +
                     " bytes, as the spooler's requests hold them: " + messageName(text)};
  return {std::string(text, equals), equals + 1};
}

// An option's name as the user types it: its code page 437 characters in UTF-8.
std::string optionName(int number) {
  return cp437ToUtf8(printOptions[static_cast<std::size_t>(number)].optionName);
}

// The option a name names: the one of exactly that name, else the one whose name starts with
// it; in any case of ASCII letters. Nothing, or more than one, is an error.
std::int16_t optionNamed(const char* text) {
  const std::size_t length = std::strlen(text);
  std::vector<int> starting;
  for (int n = 0; n < OptionCount; ++n) {
    const std::string name = optionName(n);
    if (name.empty()) continue;
    if (strcasecmp(name.c_str(), text) == 0) return static_cast<std::int16_t>(n);
    if (strncasecmp(name.c_str(), text, length) == 0) starting.push_back(n);
  }
  if (starting.size() == 1) return static_cast<std::int16_t>(starting.front());
  if (starting.empty()) throw UsageError{"No option is named " + messageName(text) + " (see --list-options)"};
  std::string names;
  for (int n : starting)
    names += (names.empty() ? "" : ", ") + std::to_string(n) + " \"" + optionName(n) + "\"";
  throw UsageError{messageName(text) + " names more than one option: " + names};
}

// An option by its number or its name. The screen cannot choose an option without a name, and
// neither can --option.
std::int16_t parseOptionNumber(const char* text) {
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return optionNamed(text);
  auto number = static_cast<std::int16_t>(parseNumber("option", text, 0, OptionCount - 1));
  if (printOptions[number].optionName[0] == '\0') {
    throw UsageError{"Option " + std::to_string(number) + " has no name, so it cannot be chosen."};
  }
  return number;
}

// The ten options, one a line: number, name, printer language, columns, column width, lines per
// column and the characters a sheet holds, the one a run would take marked with '*'.
void listOptions() {
  std::printf("   No  %-33s %-8s %-9s %5s %5s %9s\n", "Name", "Printer", "Columns", "Width", "Lines",
              "Max chars");
  for (int n = 0; n < OptionCount; ++n) {
    const PrintOption& o = printOptions[static_cast<std::size_t>(n)];
    const std::string name = optionName(n);
    const char mark = n == printSettings.optionNumber ? '*' : ' ';
    if (name.empty()) {
      std::printf(" %c %2d  (no name, cannot be chosen)\n", mark, n);
      continue;
    }
    char ignored[MessageLength + 1] = "";
    const SheetGeometry g = sheetGeometryOf(o, ignored);
    const char* language = optionLanguage(o) == PrinterLanguage::Pcl ? "PCL" : "ESC/P";
    const std::string columns =
        o.columnsChoice >= 0 && o.columnsChoice < static_cast<int>(ColumnsChoices.size())
            ? ColumnsChoices[static_cast<std::size_t>(o.columnsChoice)]
            : "?";
    // The name padded by its characters, not its bytes.
    const std::string padded =
        name + std::string(static_cast<std::size_t>(std::max(0, 33 - textWidth(name))), ' ');
    std::printf(" %c %2d  %s %-8s %-9s %5d %5d %9ld\n", mark, n, padded.c_str(), language,
                cp437ToUtf8(columns).c_str(), g.columnWidth, g.linesPerColumn, static_cast<long>(g.capacity));
  }
}

void setOutput(const char* path) {
  if (textWidth(path) > OutputPathLength || std::strlen(path) > OutputPathBytes) {
    throw UsageError{"The output path is longer than " + std::to_string(OutputPathLength) +
                     " characters: " + messageName(path)};
  }
  std::strcpy(printSettings.outputPath, path);
  printSettings.sendTo = File;
}

void setTitle(const char* title) {
  if (std::strlen(title) > TitleLength) {
    throw UsageError{"The title is longer than " + std::to_string(TitleLength) +
                     " bytes: " + messageName(title)};
  }
  std::strcpy(printSettings.title, title);
}

enum class Request { Print, Help, Version, ListOptions };

// The command line of the batch mode: the options that change the settings, kept in order to be
// applied over the stored values, and those that say how the run goes.
struct BatchCommand {
  Request request = Request::Print;
  std::vector<std::pair<int, std::optional<std::string>>> settings;  // a value, or none given
  std::vector<std::string> files;
  std::string configFile;  // --config: the one configuration file read
  PrintRunChoices choices{.printer = {}, .standardStreams = true};
  bool quiet = false;
  bool noClobber = false;  // an existing output file is refused, not replaced
};

// Applies one option that changes the settings; `value` is null for an option given without one.
void applySetting(int key, const char* value) {
  PrintSettings& s = printSettings;
  switch (key) {
    case OptOutput:
      setOutput(value);
      break;
    case OptOption:
      s.optionNumber = parseOptionNumber(value);
      break;
    case OptStartFiles:
      s.startFiles = parseWord("start-files", value, {"continuous", "column", "sheet"});
      break;
    case OptFormfeeds:
      s.formfeeds = parseWord("formfeeds", value, {"column", "ignore"});
      break;
    case OptSplit: {
      // Alone, or with width or yes, it splits at the width; with no it cuts, as --no-split.
      enum { Width, Words, Yes, No };
      const std::int16_t word =
          value == nullptr ? std::int16_t{Width} : parseWord("split", value, {"width", "words", "yes", "no"});
      s.splitLongLines = word != No;
      if (word != No) s.splitAt = word == Words ? AtWords : AtWidth;
      break;
    }
    case OptNoSplit:
      s.splitLongLines = 0;
      break;
    case OptBlankLines:
      s.printBlankLines = parseYesNo("blank-lines", value);
      break;
    case OptNoBlankLines:
      s.printBlankLines = 0;
      break;
    case OptHeadings:
      s.sheetHeadings = parseYesNo("headings", value);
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
    case OptEncoding:
      s.fileEncoding = parseWord("encoding", value, {"auto", "utf-8", "cp437", "latin1"});
      break;
    case OptLineNumbers:
      s.lineNumbers = parseYesNo("line-numbers", value);
      break;
    case OptNoLineNumbers:
      s.lineNumbers = 0;
      break;
    case OptWrapMark:
      s.wrapMark = parseYesNo("wrap-mark", value) != 0 ? MarkAlways : MarkNever;
      break;
    case OptNoWrapMark:
      s.wrapMark = MarkNever;
      break;
    case OptTabWidth:
      s.tabWidth = static_cast<std::int16_t>(parseNumber("tab-width", value, MinTabWidth, MaxTabWidth));
      break;
    case OptTitle:
      setTitle(value);
      break;
    case OptSgr:
      s.terminalLooks = parseYesNo("sgr", value);
      break;
    case OptNoSgr:
      s.terminalLooks = 0;
      break;
  }
}

// The argument getopt_long is about to take.
const char* currentOptionText = "";

// What getopt_long found wrong with the option it has just passed, in its own words (it says
// nothing itself, since it would show the argument raw and whole).
std::string unknownOption() {
  const std::string shown = messageName(currentOptionText);
  if (optopt == 0) return "unrecognized option '" + shown + "'";
  const bool named = shown.starts_with("--");
  // A value given to an option that takes none, or none given to one that needs it.
  if (named && shown.find('=') != std::string::npos)
    return "option '" + shown.substr(0, shown.find('=')) + "' doesn't allow an argument";
  if (optopt >= 256 || named) return "option '" + shown + "' requires an argument";
  if (optopt == OptOutput || optopt == OptPrinter)
    return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
  return "invalid option -- '" + visibleText(std::string(1, static_cast<char>(optopt))) + "'";
}

// Takes one option into the command.
void takeOption(int key, const char* value, BatchCommand& command) {
  auto ask = [&](Request request) {
    if (command.request == Request::Print) command.request = request;
  };
  switch (key) {
    case OptHelp:
      ask(Request::Help);
      break;
    case OptVersion:
      ask(Request::Version);
      break;
    case OptListOptions:
      ask(Request::ListOptions);
      break;
    case OptNoClobber:
      command.noClobber = true;
      break;
    case OptConfig:
      command.configFile = value;
      break;
    case OptQuiet:
      command.quiet = true;
      break;
    case OptPrinter:
      if (*value == '\0') throw UsageError{"--printer takes the name of a printer"};
      command.choices.printer = value;
      break;
    case OptFormat:
      command.choices.format = static_cast<OutputFormat>(parseWord("format", value, {"raw", "pdf", "ps"}));
      break;
    case OptPaper:
      command.choices.paper = parsePaper(value);
      break;
    case OptCopies:
      command.choices.copies = parseNumber("copies", value, 1, 9999);
      break;
    case OptDuplex: {
      static constexpr const char* Sides[] = {"two-sided-long-edge", "two-sided-short-edge", "one-sided"};
      command.choices.sides = Sides[parseWord("duplex", value, {"long", "short", "off"})];
      break;
    }
    case OptJobOption:
      command.choices.jobOptions.push_back(parseJobOption(value));
      break;
    case '?':
      throw UsageError{unknownOption()};
    default:
      command.settings.emplace_back(key, value == nullptr ? std::nullopt : std::optional<std::string>(value));
  }
}

// Parses the batch mode's arguments; options may stand before and after the names, until "--".
BatchCommand parseCommand(const std::vector<std::string>& arguments) {
  std::vector<char*> args{const_cast<char*>("vellip")};
  for (const std::string& a : arguments) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  optind = 0;  // starts getopt_long afresh
  opterr = 0;
  BatchCommand command;
  int key;
  // "-" in front: options after the names too, whatever POSIXLY_CORRECT says.
  for (;;) {
    currentOptionText = args[static_cast<std::size_t>(std::max(optind, 1))];
    key = getopt_long(static_cast<int>(args.size()) - 1, args.data(), "-ho:P:", LongOptions, nullptr);
    if (key == -1) break;
    if (key == 1) {
      command.files.emplace_back(optarg);
    } else {
      takeOption(key, optarg, command);
    }
  }
  for (int i = optind; i < static_cast<int>(args.size()) - 1; ++i) command.files.emplace_back(args[i]);
  return command;
}

// Standard input is read once: named at most once, and by itself when no file is named and it
// is not the terminal.
void takeStandardInput(std::vector<std::string>& files) {
  if (std::count(files.begin(), files.end(), StandardStreamName) > 1)
    throw UsageError{"Standard input ('-') can be read only once."};
  if (files.empty() && !isTerminal(stdin)) files.emplace_back(StandardStreamName);
}

// The checks of the print settings form, in its order, over the files the names match; the first
// message found, or nothing.
std::string checkRun(const FileListMatches& matches, bool overwrite) {
  char message[MessageLength + 1] = "";
  computeSheetGeometry(message);
  if (message[0] != '\0') return message;
  return outputProblem(printSettings.outputPath, matches.files, overwrite, RunFrom::Batch);
}

// A name that matches no file does not cancel the run, as with pr: each is told (a directory as
// one), and the run ends with status 1. Answers whether there was any.
bool reportUnmatched(const FileListMatches& matches) {
  for (const std::string& name : matches.unmatched) {
    if (pathKind(name.c_str()) == PathKind::Directory) {
      reportError(messageName(name) + " is a directory");
    } else {
      reportError("Can't find file " + messageName(name));
    }
  }
  return !matches.unmatched.empty();
}

// Takes the stored options and settings from the first configuration file that exists, without
// the start-up question: with none, the built-in values stand. A file named with --config must be
// there. Answers a warning, or nothing.
std::string readStoredValues(const std::string& configFile) {
  const ConfigurationPlaces places = configurationPlaces(currentConfigurationSources(configFile));
  std::string path = storedConfiguration(places);
  if (path.empty() && !configFile.empty()) path = configFile;  // its absence is reported
  if (path.empty()) return {};
  LoadResult result = readConfiguration(path);
  if (!result.error.empty()) return result.error + "; the built-in values are used.";
  if (result.valuesReplaced) return path + " holds values out of range; built-in values replace them.";
  if (result.listingCut) return listingCutWarning(path);
  return {};
}

// The options given that only a spooler's job takes.
std::vector<const char*> unusedSpoolerChoices(const PrintRunChoices& choices) {
  std::vector<const char*> given;
  if (!choices.printer.empty()) given.push_back("-P");
  if (choices.copies != 0) given.push_back("--copies");
  if (!choices.sides.empty()) given.push_back("--duplex");
  if (!choices.jobOptions.empty()) given.push_back("--job-option");
  return given;
}

// Whether the output itself goes to the terminal, where a progress line would break into it.
bool printsOnTheTerminal() {
  return std::strcmp(printSettings.outputPath, StandardStreamName) == 0 && isTerminal(stdout);
}

}  // namespace

void reportError(std::string_view message) {
  std::fprintf(stderr, "vellip: %s\n", visibleText(message).c_str());
}

int usageError(std::string_view message) {
  reportError(message);
  std::fprintf(stderr, "Try 'vellip --help' for more information.\n");
  return ExitUsage;
}

bool isBatchOption(std::string_view argument) {
  if (argument.starts_with("-o") || argument.starts_with("-P")) return true;
  if (!argument.starts_with("--")) return false;
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  for (const option* o = LongOptions; o->name != nullptr; ++o) {
    if (name == o->name) return true;
  }
  return false;
}

int runBatchPrint(const std::vector<std::string>& arguments) {
  BatchCommand command;
  try {
    command = parseCommand(arguments);
  } catch (const UsageError& error) {
    return usageError(error.message);
  }
  if (command.request == Request::Help) {
    std::fputs(helpText(), stdout);
    return ExitPrinted;
  }
  if (command.request == Request::Version) {
    std::puts(ProgramName);
    return ExitPrinted;
  }
  const std::string warning = readStoredValues(command.configFile);  // the options given apply over it
  // The screen's five-digit field ends at 99999; without --last the run goes on to the end.
  printSettings.lastSheet = INT32_MAX;
  try {
    for (const auto& [key, value] : command.settings) applySetting(key, value ? value->c_str() : nullptr);
    takeStandardInput(command.files);
  } catch (const UsageError& error) {
    return usageError(error.message);
  }
  if (!warning.empty()) reportError(warning);
  if (command.request == Request::ListOptions) {
    listOptions();
    return ExitPrinted;
  }
  if (std::string problem = sourceDateEpochProblem(); !problem.empty()) return usageError(problem);
  if (command.files.empty()) return usageError("Don't you want to print anything?");
  if (printSettings.firstSheet > printSettings.lastSheet) {
    reportError("First sheet is greater than last sheet.");
  }
  // The matches found by the check are the ones printed: each name is looked up once.
  FileListMatches matches = matchFileList(command.files, StandardStreamName);
  const bool missing = reportUnmatched(matches);
  if (matches.files.empty()) return ExitError;  // nothing to print: no output is created
  matches.unmatched.clear();
  // As with sort -o and compilers, an output file is replaced (whole, once written), unless asked not to.
  if (std::string problem = checkRun(matches, printSettings.overwrite != 0 || !command.noClobber);
      !problem.empty()) {
    reportError(problem);
    return ExitError;
  }
  if (!isPrinterName(printSettings.outputPath)) {
    for (const char* unused : unusedSpoolerChoices(command.choices))
      reportError(std::string(unused) + " is unused: the output is not a printer (PRN, LPT1 to LPT3 or PDF)");
  }
  printSettings.pauseBetweenSheets = 0;  // nobody is there to press a key
  // On a terminal, unless asked to be quiet: the progress line and the summary.
  std::optional<ProgressLine> progress;
  if (!command.quiet && isTerminal(stderr)) progress.emplace(stderr);
  BatchConsole console(progress && !printsOnTheTerminal() ? &*progress : nullptr);
  catchStopSignals();
  const std::string output = printSettings.outputPath;
  PrintRunReport report = runPrint(matches, output, console, command.choices);
  if (report.readerGone) {  // standard output's reader went away: end as other tools end there
    if (progress) progress->erase();
    endByBrokenPipe();
  }
  if (progress)
    progress->finish(sentReport(report, output == StandardStreamName ? "standard output" : output));
  if (report.notEnoughMemory || report.troubleReported || missing) return ExitError;
  return report.stopped ? 128 + stopSignalArrived() : ExitPrinted;
}

const char* helpText() {
  return R"help(Usage: vellip [-P QUEUE] [FILES [OUTPUT]]
       vellip [-P QUEUE] FILE FILE FILE...
       vellip --print [OPTION...] [FILE...]
       vellip --list-options [OPTION...]
       vellip -h | --help | --version

VELLIP prints plain text files compactly, in two or three columns per sheet, or
four as two double columns, on a printer switched to a condensed font.

Without options it shows the print settings screen, with FILES as the file list
and OUTPUT as the output file. With more than two arguments (as the shell
expands vellip *.txt) every argument is a file; those that do not fit on the
three lines of the file list are printed too, and counted on the screen. -P
names the printer's queue there too.

--print performs one print run without the screen and exits. Each FILE is a
name or a wildcard pattern ('*' and '?' in its last component); '-' reads
standard input, as does a run without FILE when standard input is not a
terminal. It starts from the stored options and settings (see FILES below; a
file that cannot be read, or holds values out of range, is a warning), then
applies the options given. Options may also follow the file names. A FILE that
matches nothing is told and the others are printed; the run then ends with
status 1.

  -o, --output=PATH        where the output goes (default PRN, the printer);
                           '-' is standard output
  -P, --printer=QUEUE      the spooler's queue for PRN, LPT1 to LPT3 and PDF
                           (default LPDEST, PRINTER, then the default printer)
      --copies=N           copies of the spooler's job (default the queue's)
      --duplex=long|short|off
                           both sides of the paper, turned on the long or the
                           short edge, or one side (default the queue's)
      --job-option=NAME=VALUE
                           any other job attribute for the spooler, such as
                           media=iso_a4_210x297mm or print-quality=5; repeatable
      --no-clobber         refuse an existing output file instead of replacing it
      --overwrite          replace an existing output file (after --no-clobber)
      --option=N|NAME      printing option 0 to 9 with a name, or by its name or
                           the start of one (in any case): built in are
                           0 "FX, 2 pages/sheet", 1 "FX, 4 pages/sheet",
                           2 "FX, 2 columns", 3 "FX, 2 long columns",
                           4 "FX, 3 narrow columns", 5 "LJ, 2 pages/sheet"
                           (default the stored one, or 0)
      --list-options       list the ten options and their sheets, the one a run
                           takes marked with '*'; with or without --print
      --start-files=continuous|column|sheet
                           how each file follows the one before
      --formfeeds=column|ignore
                           a formfeed starts a new column, or is ignored
      --split[=width|words|yes|no], --no-split
                           split long lines at the column width, or at the
                           last blank in the last third of the column; or cut
                           them at the column width (--split=no)
      --line-numbers[=yes|no], --no-line-numbers
                           each line starts with its number in the file, or not
      --wrap-mark[=yes|no], --no-wrap-mark
                           a continuation row of a split line starts with a
                           mark (default: with line numbers)
      --tab-width=N        tab stops every N positions, 1 to 16 (default 8)
      --title=TEXT         the name in the headings, for standard input or
                           instead of every file's name; the title of the
                           document and of the spooler's job
      --sgr[=yes|no], --no-sgr
                           read terminal colour sequences (ESC [ ... m) as bold,
                           underline, italic and colours that take no position
                           (the default), or print them as bytes
      --blank-lines[=yes|no], --no-blank-lines
                           print lines of blanks, or drop them
      --headings[=yes|no], --no-headings
                           a heading with file name, dates and sheet number
      --divider=N          column divider 0 to 12 (0 a blank, 10 '|', 11 ':',
                           12 '!', 1 to 9 code page 437 glyphs)
      --sides=both|odd|even
                           which sheets are sent
      --first=N, --last=N  the range of sheets sent (default 1 to the last)
      --encoding=auto|utf-8|cp437|latin1
                           how the files' text is read: auto (the default)
                           reads a file as UTF-8 when its first 64 KiB are
                           UTF-8, as bytes from the first invalid sequence
                           on, Windows-1252 on pages unless they draw code
                           page 437's boxes; utf-8 takes each invalid byte as
                           code page 437; cp437 reads bytes; latin1 reads
                           ISO-8859-1 and Windows-1252
      --format=raw|pdf|ps  the printer's bytes, or the sheets drawn as PDF or
                           PostScript pages (default: by the output's name, or
                           what the printer's queue takes)
      --paper=NAME         the paper of PDF and PostScript pages, by its libpaper
                           name: a4, letter, legal, a5... (default: the queue's
                           paper; for files PAPERSIZE, then /etc/papersize, then
                           the locale's LC_PAPER)
      --config=FILE        read the stored values from FILE alone
      --quiet              no progress line and no summary on the terminal
                           (the progress line is cut to the terminal's width)
  -h, --help               this text
      --version            the program's name and version
      --                   ends the options

A setting given alone is on; =yes|no (or true|false, on|off) says which. Words
of a value stand in any case.

On a terminal, a run that takes longer than about a second shows its progress
on one line of standard error, and every run ends with a summary line, such as
"12 sheets sent to office (job 42)".

Output names: a file path, or a device name in any case, with or without a
trailing colon: PRN, LPT1, LPT2, LPT3 (the printer through the spooler), PDF
(the printer, always as a PDF document), CON (the terminal), NUL (nowhere), AUX,
COM1 (/dev/ttyS0), COM2 (/dev/ttyS1). The printer gets what its queue takes: a
raw queue (no driver) the printer's bytes, every other queue the sheets as a PDF
on the queue's default paper; --format overrides. The job's title is the file's
name ("a.txt and 2 more", "(standard input)"), or the --title given. A run that
sends no sheet submits no job and writes no PDF or PostScript document. Devices,
FIFOs and paths such as /dev/null are opened, never replaced; /dev/stdout,
/dev/fd/N and /proc/self/fd/N are written through that descriptor. A regular
file is replaced only once the run has written it whole beside it, and it may
not be one of the files to print (nor standard input or output, by any name). A
replaced output is a new file, with the old one's permission bits and, where the
program may give them, its owner and group: hard links to the old file keep the
old content. A path ending in .pdf or .ps (any case) gets the sheets as PDF or
PostScript pages in DejaVu Sans Mono, looking as the printer would print them,
scaled to fill the paper. SOURCE_DATE_EPOCH, when set, stands for the current
time (universal time) in headings and documents, so that the same input gives
the same bytes; it takes seconds from 0 to 253402300799, the end of 9999.

Files: the settings are read from $XDG_CONFIG_HOME/vellip/VELLIP.CFG (by default
~/.config/vellip/VELLIP.CFG), else from vellip/VELLIP.CFG in the directories of
XDG_CONFIG_DIRS (by default /etc/xdg) or from VELLIP.CFG beside the program as
shared defaults; saves go to the user's file. VELLIP_CONFIG names another file.

Exit status: 0 printed, 1 an error, 2 a usage error, 128 + the signal when a
signal stopped the run (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP). A
pipeline's reader that stops reading standard output (vellip --print -o - ... |
head) ends the run quietly, as SIGPIPE ends other tools.
)help";
}

}  // namespace vellip
