// The print server's filter: its arguments, the job's options and its console.
#include "driver/cups_filter.h"

#include <strings.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "driver/print_run.h"
#include "engine/file_reader.h"
#include "engine/print_all.h"
#include "highlight/highlighter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/job_options.h"
#include "platform/paper.h"
#include "platform/signals.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "settings/run_settings.h"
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

// What is wrong with the value of vellip-NAME, said after its name.
std::string problemText(const RunSetting& setting, const ValueProblem& problem) {
  const std::string optionTakes =
      "takes an option's number (0 to " + std::to_string(OptionCount - 1) + ") or name";
  switch (problem.kind) {
    case ValueProblem::Takes:
      return setting.kind == SettingKind::Option ? optionTakes : problem.text;
    case ValueProblem::TooLong:
      return "takes at most " + std::to_string(setting.high) + " bytes";
    case ValueProblem::NoOption:
      return optionTakes;
    case ValueProblem::ManyOptions:
      return "names more than one option: " + problem.text;
    case ValueProblem::UnnamedOption:
      return "names option " + problem.text + ", which has no name and cannot be chosen";
  }
  return {};
}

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

// The paper of the pages: vellip-paper (or the queue's vellip-paper-default), else the queue's
// for the job, else none (the system's).
std::optional<PaperSize> pagePaper(const JobOptions& options) {
  std::optional<PaperPoints> paper;
  for (const char* name : {"vellip-paper", "vellip-paper-default"}) {
    const char* chosen = optionValue(options, name);
    if (!paper && chosen != nullptr) paper = namedPaper(chosen);
  }
  if (!paper) {
    const char* ppd = std::getenv("PPD");
    paper = jobPaper(ppd == nullptr ? "" : ppd, options);
  }
  if (!paper) return std::nullopt;
  return PaperSize{paper->width, paper->height};
}

constexpr std::string_view DefaultSuffix = "-default";

// Takes one vellip- option by its name without the prefix; answers what is wrong with its value.
std::optional<std::string> applyJobOption(std::string_view name, const char* value) {
  const RunSetting* setting = findRunSetting(name);
  if (setting == nullptr || setting->reach != SettingReach::Everywhere) return std::nullopt;
  if (name == "paper") return checkPaper(value);
  const std::optional<ValueProblem> problem = applyRunSetting(*setting, value);
  return problem ? problemText(*setting, *problem) : "";
}

// The job's settings over the stored ones: a queue's defaults (vellip-NAME-default) first, then the
// job's own (vellip-NAME). A vellip- option that is unknown, or whose value is not one it takes,
// is a warning, and the value that stood before it stays.
void applyJobOptions(const JobOptions& options) {
  for (const bool defaults : {true, false}) {
    for (const auto& [option, text] : options) {
      std::string_view name = option;
      if (!name.starts_with(OptionPrefix)) continue;  // for the spooler and the other filters
      name.remove_prefix(std::strlen(OptionPrefix));
      if (name.ends_with(DefaultSuffix) != defaults) continue;
      if (defaults) name.remove_suffix(DefaultSuffix.size());
      const std::string shown = messageName(option + "=" + text);
      const std::optional<std::string> problem = applyJobOption(name, text.c_str());
      if (!problem) {
        logLine("WARNING", "Unknown option " + shown + " ignored.");
      } else if (!problem->empty()) {
        logLine("WARNING",
                "Option " + shown + " ignored: " + OptionPrefix + std::string(name) + " " + *problem + ".");
      }
    }
  }
}

// The stored options and settings, as the batch mode takes them.
void readStoredValues() {
  if (const std::string warning = loadStoredValues(); !warning.empty()) logLine("WARNING", warning);
}

// A time option of the job (seconds since 1970), when the spooler gave it; one that is no dated
// time is a warning, and the server's time stands for it.
std::optional<std::int64_t> jobTime(const char* name, const JobOptions& options) {
  const char* value = optionValue(options, name);
  if (value == nullptr) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long seconds = std::strtoll(value, &end, 10);
  if (*value == '\0' || *end != '\0' || errno != 0 || seconds < 0 || seconds > LatestDatedTime) {
    logLine("WARNING", "Option " + messageName(std::string(name) + "=" + value) + " ignored: " + name +
                           " takes " + datedTimesText() + "; the server's time is used.");
    return std::nullopt;
  }
  return seconds;
}

// The server's own text filter highlights a job that asks prettyprint: so does this one, in mono and
// in the language of the job's type (CONTENT_TYPE), unless the job or the queue says how
// (vellip-highlight, vellip-language) or the stored settings do; without it the job prints plain.
void takePrettyPrint(const JobOptions& options) {
  for (const char* name :
       {"vellip-highlight", "vellip-highlight-default", "vellip-language", "vellip-language-default"}) {
    if (optionValue(options, name) != nullptr) return;
  }
  if (printSettings.highlight != AutoHighlight || printSettings.language[0] != '\0') return;
  const char* pretty = optionValue(options, "prettyprint");
  const bool asked = pretty != nullptr && strcasecmp(pretty, "false") != 0 && strcasecmp(pretty, "no") != 0 &&
                     strcasecmp(pretty, "off") != 0;
  printSettings.highlight = asked ? MonoHighlight : NoHighlight;
  const char* type = std::getenv("CONTENT_TYPE");
  if (!asked || type == nullptr) return;
  const std::string language = languageOfType(type);
  if (language.size() <= LanguageLength)
    std::memcpy(printSettings.language, language.c_str(), language.size() + 1);
}

// The job's settings, paper and origin from its title and options.
PrintRunChoices takeJob(const std::string& title, const std::string& optionText) {
  const JobOptions options = parseJobOptions(optionText);
  applyJobOptions(options);
  takePrettyPrint(options);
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
