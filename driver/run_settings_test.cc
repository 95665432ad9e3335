// The table of run settings walked row by row through the real programs: every row is an option of
// the batch mode, every row that reaches a job is a vellip- option of the print server's filter
// read by the same rules, and every row stands in --help and the manual page.
#include "settings/run_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "driver/batch_print.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::ProgramResult;
using testing::readFile;
using testing::runProgram;
using testing::runVellip;
using testing::TempDir;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A value the setting takes, its words in capitals; nothing for a flag.
std::string takenValue(const RunSetting& s) {
  switch (s.kind) {
    case SettingKind::Flag:
      return {};
    case SettingKind::Word:
      return upper(s.words.back());
    case SettingKind::YesNo:
      return "Off";
    case SettingKind::Number:
      return std::to_string(s.high);
    case SettingKind::Option:
      return "lj";  // the start of "LJ, 2 pages/sheet"
    case SettingKind::Text:
      if (std::string_view(s.name) == "paper") return "a4";
      if (std::string_view(s.name) == "job-option") return "media=a4";
      return std::string(s.name) == "output" ? "-" : "x";
  }
  return {};
}

// A value it refuses with what it takes, for the settings of words and numbers.
std::string refusedValue(const RunSetting& s) {
  return s.kind == SettingKind::Number ? std::to_string(static_cast<long>(s.low) - 1) : "maybe";
}

bool refusesWithWhatItTakes(const RunSetting& s) {
  return s.kind == SettingKind::Word || s.kind == SettingKind::YesNo || s.kind == SettingKind::Number;
}

class RunSettingsTable : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("job.txt", "line 1\nline 2\n"); }
  ProgramResult filter(const std::string& options, std::vector<std::string> env = {}) {
    env.push_back("XDG_CONFIG_HOME=" + dir / "config");
    return runProgram(
        VELLIP_FILTER_BINARY,
        {.args = {"12", "ann", "Notes", "1", options, "job.txt"}, .env = env, .directory = dir.path()});
  }
  ProgramResult batch(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), "--print");
    env.push_back("XDG_CONFIG_HOME=" + dir / "config");
    return runVellip({.args = args, .env = env, .directory = dir.path()});
  }
  TempDir dir;
};

TEST_F(RunSettingsTable, EveryRowIsAnOptionOfTheBatchModeAndStandsInTheHelpAndTheManual) {
  const std::string manual = readFile(std::string(VELLIP_SOURCE_DIR) + "/vellip.1");
  std::vector<std::string> all{"--list-options"};  // it applies the settings, then lists
  for (const RunSetting& s : RunSettings) {
    SCOPED_TRACE(s.name);
    const std::string option = std::string("--") + s.name;
    EXPECT_TRUE(isBatchOption(option));
    EXPECT_NE(helpText().find(" " + option), std::string::npos);
    std::string troff = "\\-\\-";
    for (const char c : std::string(s.name)) troff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(troff), std::string::npos) << troff;
    const std::string value = takenValue(s);
    all.push_back(value.empty() ? option : option + "=" + value);
    if (s.kind == SettingKind::YesNo) all.push_back("--no-" + std::string(s.name));
  }
  auto run = batch(all);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("No  Name"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n *  5  LJ, 2 pages/sheet "), std::string::npos) << run.out;
}

// Every row that sets the print settings changes them: to the value given, and with yes and then
// no for a setting that is on or off.
TEST(RunSettings, EveryRowSetsItsField) {
  for (const RunSetting& s : RunSettings) {
    if (s.store == nullptr && s.text == nullptr) continue;  // the batch mode or the filter takes it
    SCOPED_TRACE(s.name);
    const PrintSettings before = printSettings;
    const std::string value = s.kind == SettingKind::YesNo ? "yes" : takenValue(s);
    EXPECT_EQ(applyRunSetting(s, value.c_str()), std::nullopt);
    const PrintSettings given = printSettings;
    if (s.kind == SettingKind::YesNo) {
      EXPECT_EQ(applyRunSetting(s, "no"), std::nullopt);
      EXPECT_NE(std::memcmp(&given, &printSettings, sizeof given), 0);
      EXPECT_EQ(applyRunSetting(s, nullptr), std::nullopt);  // alone it is yes
      EXPECT_EQ(std::memcmp(&given, &printSettings, sizeof given), 0);
    } else {
      EXPECT_NE(std::memcmp(&before, &given, sizeof before), 0);
    }
    printSettings = before;
  }
  EXPECT_EQ(printSettings.optionNumber, 0);
  ASSERT_EQ(applyRunSetting(*findRunSetting("option"), "lj"), std::nullopt);
  EXPECT_EQ(printSettings.optionNumber, 5);
  ASSERT_EQ(applyRunSetting(*findRunSetting("split"), "WORDS"), std::nullopt);
  EXPECT_EQ(printSettings.splitAt, AtWords);
}

// A value that a setting does not take is refused by the batch mode and the filter alike, each
// saying what the setting takes in the same words.
TEST_F(RunSettingsTable, BothReadAValueByTheSameRules) {
  std::string allTaken, allRefused, batchOnly;
  for (const RunSetting& s : RunSettings) {
    const std::string job = std::string("vellip-") + s.name;
    if (s.reach == SettingReach::BatchOnly) {
      batchOnly += " " + job + "=x";
      continue;
    }
    allTaken += " " + job + "='" + takenValue(s) + "'";
    if (refusesWithWhatItTakes(s)) allRefused += " " + job + "=" + refusedValue(s);
  }
  auto taken = filter(allTaken);
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.err.find("WARNING"), std::string::npos) << allTaken << "\n" << taken.err;
  const std::string refused = filter(allRefused).err, unknown = filter(batchOnly).err;
  for (const RunSetting& s : RunSettings) {
    SCOPED_TRACE(s.name);
    const std::string job = std::string("vellip-") + s.name;
    if (s.reach == SettingReach::BatchOnly) {
      EXPECT_NE(unknown.find("WARNING: Unknown option " + job + "=x ignored.\n"), std::string::npos)
          << unknown;
      continue;
    }
    if (!refusesWithWhatItTakes(s)) continue;
    const std::string value = refusedValue(s);
    auto run = batch({"-o", "-", std::string("--") + s.name + "=" + value, "job.txt"});
    EXPECT_EQ(run.status, 2);
    const std::string prefix = std::string("vellip: --") + s.name + " takes ";
    ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
    const std::string takes =
        run.err.substr(prefix.size(), run.err.find(": " + value + "\n") - prefix.size());
    EXPECT_NE(
        refused.find("WARNING: Option " + job + "=" + value + " ignored: " + job + " takes " + takes + ".\n"),
        std::string::npos)
        << refused;
  }
}

// Sheets are numbered from 1 on, in the batch mode as in the filter.
TEST_F(RunSettingsTable, TheFirstAndLastSheetsAreFromOneOn) {
  for (const char* option : {"--first=0", "--last=-5", "--first=-2147483648"}) {
    auto run = batch({"-o", "-", option, "job.txt"});
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_EQ(run.err, "vellip: " + std::string(option).substr(0, std::string(option).find('=')) +
                           " takes a number from 1 to 2147483647: " + (std::strchr(option, '=') + 1) +
                           "\nTry 'vellip --help' for more information.\n");
  }
  auto last = batch({"-o", "-", "--first=2", "--last=2147483647", "job.txt"});
  EXPECT_EQ(last.status, 0) << last.err;
}

// An option by the start of its name as it is shown, in UTF-8 (here a stored option named
// "Café columns", whose é is a byte of code page 437), in any case of its ASCII letters.
TEST_F(RunSettingsTable, AnOptionIsChosenByTheStartOfItsShownName) {
  const PrintOptionTable saved = printOptions;
  printOptions[7] = BuiltInOptions[4];  // three columns of 80 lines
  std::strcpy(printOptions[7].optionName, "Caf\x82 columns");
  const ConfigurationImage image = configurationImage(1, 0);
  printOptions = saved;
  dir.write("config/vellip/VELLIP.CFG", std::string(image.begin(), image.end()));
  dir.write("job.txt", "a\nb\n");
  for (const char* name : {"CAFé columns", "café", "caf"}) {
    SCOPED_TRACE(name);
    auto job = filter(std::string("vellip-option='") + name + "'");
    EXPECT_EQ(job.err.find("WARNING"), std::string::npos) << job.err;
    auto run = batch({"--list-options", std::string("--option=") + name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n *  7  Café columns "), std::string::npos) << run.out;
  }
  const std::string many =
      "0 \"FX, 2 pages/sheet\", 1 \"FX, 4 pages/sheet\", 2 \"FX, 2 columns\", 3 \"FX, 2 "
      "long columns\", 4 \"FX, 3 narrow columns\"";
  EXPECT_NE(filter("vellip-option=fx")
                .err.find("WARNING: Option vellip-option=fx ignored: vellip-option names "
                          "more than one option: " +
                          many + ".\n"),
            std::string::npos);
  EXPECT_TRUE(batch({"-o", "-", "--option=fx", "job.txt"})
                  .err.starts_with("vellip: fx names more than one option: " + many + "\n"));
}

// The stored values are loaded alike: a listing block cut short and a named file that is missing
// are warnings, and the run goes on with the built-in values.
TEST_F(RunSettingsTable, TheStoredValuesAreLoadedWithTheSameWarnings) {
  const ConfigurationImage image = configurationImage(1, 1);
  const std::string path = dir.write("config/vellip/VELLIP.CFG", std::string(image.begin(), image.end()) +
                                                                     "VLST" + std::string("\x01\x00", 2));
  const std::string cut = path + " ends within its listing settings; their built-in values are used.";
  EXPECT_NE(filter("").err.find("WARNING: " + cut + "\n"), std::string::npos);
  auto run = batch({"-o", "-", "job.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "vellip: " + cut + "\n");

  const std::vector<std::string> named{"VELLIP_CONFIG=" + dir / "none.cfg"};
  const std::string missing =
      "Cannot read " + dir / "none.cfg" + ": No such file or directory; the built-in values are used.";
  EXPECT_NE(filter("", named).err.find("WARNING: " + missing + "\n"), std::string::npos);
  run = batch({"-o", "-", "job.txt"}, named);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "vellip: " + missing + "\n");
}

// A queue's defaults, vellip-NAME-default, stand below the job's own vellip-NAME in any order.
TEST_F(RunSettingsTable, AQueuesDefaultsStandBelowTheJobsOwnOptions) {
  auto shown = [&](const std::string& options) {
    auto run = filter(options);
    EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
    return runProgram("/usr/bin/pdftotext", {.args = {dir.write("out.pdf", run.out), "-"}}).out;
  };
  EXPECT_EQ(shown("vellip-title-default=Queue").find("Notes"), std::string::npos);
  EXPECT_NE(shown("vellip-title-default=Queue").find("Queue"), std::string::npos);
  EXPECT_NE(shown("vellip-title=Own vellip-title-default=Queue").find("Own"), std::string::npos);
  EXPECT_EQ(shown("vellip-title=Own vellip-title-default=Queue").find("Queue"), std::string::npos);
  EXPECT_EQ(shown("vellip-headings-default=no").find("Notes"), std::string::npos);
  EXPECT_NE(filter("vellip-divider-default=13")
                .err.find("WARNING: Option vellip-divider-default=13 ignored: "
                          "vellip-divider takes a number from 0 to 12.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vellip
