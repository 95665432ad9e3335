// The print server's filter: its arguments, the job's options and its console.
#include "driver/cups_filter.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "driver/print_run.h"
#include "engine/file_reader.h"
#include "engine/print_all.h"
#include "options/configuration_file.h"
#include "options/configuration_places.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "platform/system.h"
#include "settings/print_settings.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

constexpr int FilterDone = 0, FilterFailed = 1;
constexpr const char* OptionPrefix = "vellip-";

// One line of the spooler's log: the prefix, then the text with its control bytes made visible, so
// that a line end inside it cannot start a line of its own.
void logLine(const char* prefix, std::string_view text) {
  std::fprintf(stderr, "%s: %s\n", prefix, visibleText(text).c_str());
}

// No screen and no keys: a stop signal (the spooler cancelling the job) stops the run, every
// alert is an error in the spooler's log.
class FilterConsole : public ScreenlessConsole {
 public:
  bool stopSignalled() override { return stopSignalArrived() != 0; }
  void waitForInput() override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
  void showAlert(const char* text) override { logLine("ERROR", text); }
  // Warnings, which the server's log keeps at its default level; the job prints on.
  void showTextLeftOut(const TextLeftOut& leftOut) override {
    for (const std::string& notice : leftOutNotices(leftOut)) logLine("WARNING", notice);
  }
  PollRate pollRate() const override { return {TerminalPollRate.bytes, std::chrono::nanoseconds(0)}; }
  bool pausesForPrinter() const override { return false; }
  bool sendsEverySheet() const override { return false; }
};

bool sameWord(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Sets the field to the number of the word the value is (in any case); answers what is wrong.
std::string setWord(std::int16_t& field, const char* value, std::initializer_list<const char*> words) {
  std::int16_t index = 0;
  std::string choices;
  for (const char* word : words) {
    if (sameWord(value, word)) {
      field = index;
      return {};
    }
    choices += (index++ == 0 ? "" : "|") + std::string(word);
  }
  return "takes " + choices;
}

std::string setYesNo(std::int16_t& field, const char* value) {
  for (const char* yes : {"yes", "true", "on"}) {
    if (sameWord(value, yes)) {
      field = 1;
      return {};
    }
  }
  for (const char* no : {"no", "false", "off"}) {
    if (sameWord(value, no)) {
      field = 0;
      return {};
    }
  }
  return "takes yes|no";
}

template <class Field>
std::string setNumber(Field& field, const char* value, long low, long high) {
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(value, &end, 10);
  if (*value == '\0' || *end != '\0' || errno != 0 || number < low || number > high)
    return "takes a number from " + std::to_string(low) + " to " + std::to_string(high);
  field = static_cast<Field>(number);
  return {};
}

// An option by its number or its name (in any case); one without a name cannot be chosen, as on
// the screen.
std::string setOption(const char* value) {
  std::int16_t number = -1;
  for (int n = 0; n < OptionCount; ++n) {
    if (printOptions[n].optionName[0] != '\0' && sameWord(value, printOptions[n].optionName))
      number = static_cast<std::int16_t>(n);
  }
  if (number < 0 && !setNumber(number, value, 0, OptionCount - 1).empty())
    return "takes an option's number (0 to " + std::to_string(OptionCount - 1) + ") or name";
  if (printOptions[number].optionName[0] == '\0')
    return "names option " + std::to_string(number) + ", which has no name and cannot be chosen";
  printSettings.optionNumber = number;
  return {};
}

// yes or width splits long lines at the column width, words at the last blank, no cuts them.
std::string setSplit(const char* value) {
  std::int16_t split = 1, at = AtWords;
  if (!sameWord(value, "words")) {
    at = AtWidth;
    if (!setYesNo(split, sameWord(value, "width") ? "yes" : value).empty()) return "takes yes|no|width|words";
  }
  printSettings.splitLongLines = split;
  if (split != 0) printSettings.splitAt = at;
  return {};
}

std::string setWrapMark(const char* value) {
  std::int16_t on = 0;
  if (std::string problem = setYesNo(on, value); !problem.empty()) return problem;
  printSettings.wrapMark = on ? MarkAlways : MarkNever;
  return {};
}

// A title for the headings in place of the job's.
std::string setTitle(const char* value) {
  if (std::strlen(value) > TitleLength) return "takes at most " + std::to_string(TitleLength) + " bytes";
  std::strcpy(printSettings.title, value);
  return {};
}

std::string setStartFiles(const char* v) {
  return setWord(printSettings.startFiles, v, {"continuous", "column", "sheet"});
}
std::string setFormfeeds(const char* v) {
  return setWord(printSettings.formfeeds, v, {"column", "ignore"});
}
std::string setSides(const char* v) {
  return setWord(printSettings.printSides, v, {"both", "odd", "even"});
}
std::string setEncoding(const char* v) {
  return setWord(printSettings.fileEncoding, v, {"auto", "utf-8", "cp437", "latin1"});
}

// The settings a job may choose, by their names behind "vellip-": the batch mode's options
// without "--", a yes or no where the batch mode has an option and its "--no-" form.
struct JobSetting {
  const char* name;
  std::string (*set)(const char* value);  // answers what is wrong with the value, or nothing
};

const JobSetting JobSettings[] = {
    {"option", setOption},
    {"start-files", setStartFiles},
    {"formfeeds", setFormfeeds},
    {"split", setSplit},
    {"blank-lines", [](const char* v) { return setYesNo(printSettings.printBlankLines, v); }},
    {"headings", [](const char* v) { return setYesNo(printSettings.sheetHeadings, v); }},
    {"divider", [](const char* v) { return setNumber(printSettings.columnDivider, v, 0, 12); }},
    {"sides", setSides},
    {"first", [](const char* v) { return setNumber(printSettings.firstSheet, v, 1, INT32_MAX); }},
    {"last", [](const char* v) { return setNumber(printSettings.lastSheet, v, 1, INT32_MAX); }},
    {"encoding", setEncoding},
    {"line-numbers", [](const char* v) { return setYesNo(printSettings.lineNumbers, v); }},
    {"wrap-mark", setWrapMark},
    {"tab-width",
     [](const char* v) { return setNumber(printSettings.tabWidth, v, MinTabWidth, MaxTabWidth); }},
    {"title", setTitle},
    {"sgr", [](const char* v) { return setYesNo(printSettings.terminalLooks, v); }},
};

// The value of the job's option of that name, or nothing.
const char* optionValue(const JobOptions& options, std::string_view name) {
  for (const auto& [n, value] : options)
    if (n == name) return value.c_str();
  return nullptr;
}

// vellip-paper checks its name the way it reads it: through libpaper.
std::string checkPaper(const char* value) {
  return namedPaper(value) ? "" : "takes the name of a paper, such as a4 or letter";
}

// The paper of the pages: vellip-paper, else the queue's for the job, else none (the system's).
std::optional<PaperSize> pagePaper(const JobOptions& options) {
  std::optional<PaperPoints> paper;
  if (const char* chosen = optionValue(options, "vellip-paper")) paper = namedPaper(chosen);
  if (!paper) {
    const char* ppd = std::getenv("PPD");
    paper = jobPaper(ppd == nullptr ? "" : ppd, options);
  }
  if (!paper) return std::nullopt;
  return PaperSize{paper->width, paper->height};
}

// The job's settings over the stored ones: a vellip- option that is unknown, or whose value is
// not one it takes, is a warning, and the value that stood before it stays.
void applyJobOptions(const JobOptions& options) {
  for (const auto& [option, text] : options) {
    std::string_view name = option;
    if (!name.starts_with(OptionPrefix)) continue;  // for the spooler and the other filters
    name.remove_prefix(std::strlen(OptionPrefix));
    const char* value = text.c_str();
    const std::string shown = messageName(option + "=" + text);
    std::string problem;
    if (name == "paper") {
      problem = checkPaper(value);
    } else {
      const JobSetting* setting = nullptr;
      for (const JobSetting& s : JobSettings)
        if (name == s.name) setting = &s;
      if (setting == nullptr) {
        logLine("WARNING", "Unknown option " + shown + " ignored.");
        continue;
      }
      problem = setting->set(value);
    }
    if (!problem.empty())
      logLine("WARNING",
              "Option " + shown + " ignored: " + OptionPrefix + std::string(name) + " " + problem + ".");
  }
}

// The stored options and settings, as the batch mode takes them: from the first configuration
// file that exists, without a question; with none, the built-in values.
void readStoredValues() {
  const ConfigurationPlaces places = configurationPlaces(currentConfigurationSources());
  std::string path = storedConfiguration(places);
  if (path.empty() && places.named) path = places.readOrder.front();  // its absence is reported
  if (path.empty()) return;
  LoadResult result = readConfiguration(path);
  if (!result.error.empty()) {
    logLine("WARNING", result.error + "; the built-in values are used.");
  } else if (result.valuesReplaced) {
    logLine("WARNING", path + " holds values out of range; built-in values replace them.");
  }
}

// A time option of the job (seconds since 1970), when the spooler gave it; one that is no dated
// time is a warning, and the server's time stands for it.
std::optional<std::int64_t> jobTime(const char* name, const JobOptions& options) {
  const char* value = optionValue(options, name);
  std::int64_t seconds = 0;
  if (value == nullptr) return std::nullopt;
  if (!setNumber(seconds, value, 0, LatestDatedTime).empty()) {
    logLine("WARNING", "Option " + messageName(std::string(name) + "=" + value) + " ignored: " + name +
                           " takes " + datedTimesText() + "; the server's time is used.");
    return std::nullopt;
  }
  return seconds;
}

// The job's settings, paper and origin from its title and options.
PrintRunChoices takeJob(const std::string& title, const std::string& optionText) {
  const JobOptions options = parseJobOptions(optionText);
  applyJobOptions(options);
  PrintRunChoices choices{.printer = {},
                          .standardStreams = true,
                          .format = OutputFormat::Pdf,
                          .paper = pagePaper(options),
                          .origin = {.title = title,
                                     .filed = jobTime("time-at-creation", options),
                                     .printed = jobTime("time-at-processing", options)},
                          .documentWithoutSheets = true};
  return choices;
}

}  // namespace

int runCupsFilter(const std::vector<std::string>& arguments) {
  if (arguments.size() != 6 && arguments.size() != 7) {
    logLine("ERROR", "Usage: vellip-filter job-id user title copies options [file]");
    return FilterFailed;
  }
  openClosedStandardDescriptors();  // as the program does: no file opened later takes their place
  ignoreOutputSignals();
  if (arguments.size() == 7 && std::freopen(arguments[6].c_str(), "rb", stdin) == nullptr) {
    logLine("ERROR", "Can't open file " + messageName(arguments[6]) + ": " + std::strerror(errno));
    return FilterFailed;
  }
  if (arguments.size() == 6 && isTerminal(stdin)) {  // run by hand, without a job
    logLine("ERROR", "No file is named and standard input is a terminal.");
    return FilterFailed;
  }
  readStoredValues();
  if (std::string problem = sourceDateEpochProblem(); !problem.empty())
    logLine("WARNING", problem + "; the server's time is used.");
  printSettings.title[0] = '\0';  // the job's own title names it, unless vellip-title is given
  // The screen's five-digit field ends at 99999; without vellip-last the run goes on to the end.
  printSettings.lastSheet = INT32_MAX;
  printSettings.pauseBetweenSheets = 0;
  const PrintRunChoices choices = takeJob(arguments[3], arguments[5]);
  if (printSettings.firstSheet > printSettings.lastSheet)
    logLine("WARNING", "First sheet is greater than last sheet.");
  char message[MessageLength + 1] = "";
  computeSheetGeometry(message);
  if (message[0] != '\0') {
    logLine("ERROR", message);
    return FilterFailed;
  }
  FilterConsole console;
  catchStopSignals();
  const PrintRunReport report =
      runPrint(matchFileList({StandardStreamName}, StandardStreamName), StandardStreamName, console, choices);
  if (report.notEnoughMemory || report.troubleReported) return FilterFailed;
  if (report.readerGone) {  // the next filter or the backend has quit: the job did not get through
    logLine("ERROR", std::string("Error writing the output: ") + std::strerror(EPIPE));
    return FilterFailed;
  }
  const std::string sheets = "Sheets drawn: " + std::to_string(report.sheetsSent);
  logLine(report.stopped ? "INFO" : "DEBUG",
          report.stopped ? sheets + ", then the job was stopped." : sheets);
  return FilterDone;
}

}  // namespace vellip
