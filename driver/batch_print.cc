// The batch mode: its command line, read from the table of run settings, its checks, its console
// without a screen, and --help.
#include "driver/batch_print.h"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/print_run.h"
#include "driver/program_driver.h"
#include "driver/progress_line.h"
#include "engine/file_reader.h"
#include "engine/page_setup.h"
#include "engine/print_console.h"
#include "highlight/highlighter.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"
#include "platform/paper.h"
#include "platform/signals.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "settings/run_settings.h"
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

struct UsageError {
  std::string message;
};

// What is wrong with the value of --NAME, in the batch mode's words.
std::string problemText(const RunSetting& setting, const char* value, const ValueProblem& problem) {
  const std::string shown = messageName(value);
  switch (problem.kind) {
    case ValueProblem::Takes:
      return std::string("--") + setting.name + " " + problem.text + ": " + shown;
    case ValueProblem::TooLong:
      return std::string("The ") + setting.name + " is longer than " + std::to_string(setting.high) +
             " bytes: " + shown;
    case ValueProblem::NoOption:
      return "No option is named " + shown + " (see --list-options)";
    case ValueProblem::ManyOptions:
      return shown + " names more than one option: " + problem.text;
    case ValueProblem::UnnamedOption:
      return "Option " + problem.text + " has no name, so it cannot be chosen.";
  }
  return {};
}

// The value read by its setting's rules; one it does not take is a usage error.
std::int32_t valueOf(const RunSetting& setting, const char* value) {
  const SettingValue read = readSettingValue(setting, value);
  if (read.problem) throw UsageError{problemText(setting, value, *read.problem)};
  return read.number;
}

// The long options of the run settings, the settings that are on or off also as --no-NAME, and
// the short ones: getopt_long answers a row's key for --NAME and the next key for --no-NAME.
constexpr int FirstRowKey = 256;
int rowKey(const RunSetting& setting) {
  return FirstRowKey + 2 * static_cast<int>(&setting - RunSettings.data());
}

struct CommandLineOptions {
  std::vector<std::string> noNames;
  std::vector<option> longOptions;
  std::string shortOptions = "-";  // "-" in front: options after the names too
};

const CommandLineOptions& commandLineOptions() {
  static const CommandLineOptions options = [] {
    CommandLineOptions o;
    for (const RunSetting& s : RunSettings)
      if (s.kind == SettingKind::YesNo) o.noNames.push_back(std::string("no-") + s.name);
    auto noName = o.noNames.begin();
    for (const RunSetting& s : RunSettings) {
      const int argument = s.kind == SettingKind::Flag    ? no_argument
                           : s.kind == SettingKind::YesNo ? optional_argument
                                                          : required_argument;
      o.longOptions.push_back({s.name, argument, nullptr, rowKey(s)});
      if (s.kind == SettingKind::YesNo)
        o.longOptions.push_back({(noName++)->c_str(), no_argument, nullptr, rowKey(s) + 1});
      if (s.shortName != 0)
        o.shortOptions += std::string(1, s.shortName) + (argument == no_argument ? "" : ":");
    }
    o.longOptions.push_back({nullptr, 0, nullptr, 0});
    return o;
  }();
  return options;
}

// The row of a short option, or null.
const RunSetting* shortOption(int key) {
  for (const RunSetting& s : RunSettings)
    if (key != 0 && s.shortName == key) return &s;
  return nullptr;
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

// The languages that highlight, one a line in the order of their names: the name, then the file
// names it is chosen for.
int listLanguages() {
  std::string problem;
  const HighlightModule* module = highlightModule(problem);
  if (module == nullptr) {
    reportError(highlightUnavailable(problem));
    return ExitError;
  }
  const Languages known(*module);
  std::vector<std::pair<std::string, std::string>> languages;
  module->listLanguages(
      known.opened(),
      [](void* list, const char* name, const char* patterns) {
        static_cast<decltype(languages)*>(list)->emplace_back(name, patterns);
      },
      &languages);
  std::sort(languages.begin(), languages.end(),
            [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
  for (const auto& [name, patterns] : languages)
    std::printf("%s%*s %s\n", name.c_str(), std::max(0, 24 - textWidth(name)), "", patterns.c_str());
  return ExitPrinted;
}

// The ten options, one a line: number, name, printer language, columns, column width, lines per
// column and the characters a sheet holds, the one a run would take marked with '*'.
void listOptions() {
  std::printf("   No  %-33s %-8s %-9s %5s %5s %9s\n", "Name", "Printer", "Columns", "Width", "Lines",
              "Max chars");
  for (int n = 0; n < OptionCount; ++n) {
    const PrintOption& o = printOptions[static_cast<std::size_t>(n)];
    const std::string name = shownOptionName(n);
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

enum class Request { Print, Help, Version, ListOptions, ListLanguages };

// The command line of the batch mode: the options that change the settings, kept in order to be
// applied over the stored values, and those that say how the run goes.
struct BatchCommand {
  Request request = Request::Print;
  std::vector<std::pair<const RunSetting*, std::optional<std::string>>> settings;  // a value, or none given
  std::vector<std::string> files;
  std::string configFile;  // --config: the one configuration file read
  PrintRunChoices choices{.printer = {}, .standardStreams = true};
  bool quiet = false;
  bool noClobber = false;  // an existing output file is refused, not replaced
};

// Applies one option that changes the settings; `value` is null for an option given without one.
void applySetting(const RunSetting& setting, const char* value) {
  if (std::string_view(setting.name) == "output") return setOutput(value);
  if (std::optional<ValueProblem> problem = applyRunSetting(setting, value))
    throw UsageError{problemText(setting, value, *problem)};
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
  if (optopt >= FirstRowKey || named) return "option '" + shown + "' requires an argument";
  if (shortOption(optopt) != nullptr)
    return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
  return "invalid option -- '" + visibleText(std::string(1, static_cast<char>(optopt))) + "'";
}

// Takes one option into the command: the batch mode's own at once, the settings of the run to be
// applied over the stored values.
void takeOption(const RunSetting& setting, const char* value, BatchCommand& command) {
  auto ask = [&](Request request) {
    if (command.request == Request::Print) command.request = request;
  };
  const std::string_view name = setting.name;
  if (name == "help") {
    ask(Request::Help);
  } else if (name == "version") {
    ask(Request::Version);
  } else if (name == "list-options") {
    ask(Request::ListOptions);
  } else if (name == "list-languages") {
    ask(Request::ListLanguages);
  } else if (name == "no-clobber") {
    command.noClobber = true;
  } else if (name == "config") {
    command.configFile = value;
  } else if (name == "quiet") {
    command.quiet = true;
  } else if (name == "printer") {
    if (*value == '\0') throw UsageError{"--printer takes the name of a printer"};
    command.choices.printer = value;
  } else if (name == "format") {
    command.choices.format = static_cast<OutputFormat>(valueOf(setting, value));
  } else if (name == "paper") {
    command.choices.paper = parsePaper(value);
  } else if (name == "copies") {
    command.choices.copies = valueOf(setting, value);
  } else if (name == "duplex") {
    static constexpr const char* Sides[] = {"two-sided-long-edge", "two-sided-short-edge", "one-sided"};
    command.choices.sides = Sides[valueOf(setting, value)];
  } else if (name == "job-option") {
    command.choices.jobOptions.push_back(parseJobOption(value));
  } else {
    command.settings.emplace_back(&setting,
                                  value == nullptr ? std::nullopt : std::optional<std::string>(value));
  }
}

// Parses the batch mode's arguments; options may stand before and after the names, until "--".
BatchCommand parseCommand(const std::vector<std::string>& arguments) {
  const CommandLineOptions& options = commandLineOptions();
  std::vector<char*> args{const_cast<char*>("vellip")};
  for (const std::string& a : arguments) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  optind = 0;  // starts getopt_long afresh
  opterr = 0;
  BatchCommand command;
  for (;;) {
    currentOptionText = args[static_cast<std::size_t>(std::max(optind, 1))];
    const int key = getopt_long(static_cast<int>(args.size()) - 1, args.data(), options.shortOptions.c_str(),
                                options.longOptions.data(), nullptr);
    if (key == -1) break;
    if (key == 1) {
      command.files.emplace_back(optarg);
    } else if (const RunSetting* setting = shortOption(key)) {
      takeOption(*setting, optarg, command);
    } else if (key >= FirstRowKey) {
      const RunSetting& row = RunSettings[static_cast<std::size_t>(key - FirstRowKey) / 2];
      const bool no = (key - FirstRowKey) % 2 == 1;  // --no-NAME
      takeOption(row, no ? "no" : optarg, command);
    } else {
      throw UsageError{unknownOption()};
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
  // -o and -P, the short options that take a value
  if (argument.size() >= 2 && argument[0] == '-' && argument[1] != '-') {
    const RunSetting* setting = shortOption(argument[1]);
    if (setting != nullptr && setting->kind != SettingKind::Flag) return true;
  }
  if (!argument.starts_with("--")) return false;
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  for (const option* o = commandLineOptions().longOptions.data(); o->name != nullptr; ++o) {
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
    std::fputs(helpText().c_str(), stdout);
    return ExitPrinted;
  }
  if (command.request == Request::Version) {
    std::fputs(versionText(), stdout);
    return ExitPrinted;
  }
  const std::string warning = loadStoredValues(command.configFile);  // the options given apply over it
  // The screen's five-digit field ends at 99999; without --last the run goes on to the end.
  printSettings.lastSheet = INT32_MAX;
  try {
    for (const auto& [setting, value] : command.settings)
      applySetting(*setting, value ? value->c_str() : nullptr);
    takeStandardInput(command.files);
  } catch (const UsageError& error) {
    return usageError(error.message);
  }
  if (!warning.empty()) reportError(warning);
  if (command.request == Request::ListOptions) {
    listOptions();
    return ExitPrinted;
  }
  if (command.request == Request::ListLanguages) return listLanguages();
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

namespace {

constexpr const char* HelpBefore = R"help(Usage: vellip [-P QUEUE] [FILES [OUTPUT]]
       vellip [-P QUEUE] FILE FILE FILE...
       vellip --print [OPTION...] [FILE...]
       vellip --list-options [OPTION...]
       vellip --list-languages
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

)help";

constexpr const char* HelpAfter = R"help(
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

}  // namespace

const char* versionText() {
  static const std::string text = std::string(ProgramName) +
                                  "\n"
                                  "License GPL-2.0-or-later: GNU GPL version 2 or later "
                                  "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
                                  "This is free software: you are free to change and redistribute it.\n"
                                  "There is NO WARRANTY, to the extent permitted by law.\n";
  return text.c_str();
}

const std::string& helpText() {
  static const std::string text =
      HelpBefore + runSettingsHelp() + "      --                   ends the options\n" + HelpAfter;
  return text;
}

}  // namespace vellip
