// The shell's completion of vellip's command line, run by bash itself: the script (completions/vellip)
// is sourced, COMP_WORDS and COMP_CWORD set as bash sets them, and COMPREPLY read back, with the real
// binary on the PATH and a stand-in lpstat that lists two queues. zsh's (completions/_vellip) runs
// in zsh with words and CURRENT set and stand-ins for compadd and _files that print what they are
// given: zsh itself picks among them by what is typed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/configuration_file.h"
#include "records/print_option.h"
#include "settings/run_settings.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

class Completion : public ::testing::Test {
 protected:
  Completion() {
    dir.write("bin/lpstat", "#!/bin/sh\n[ \"$1\" = -e ] && printf 'office\\nlab\\n'\n");
    chmod((dir / "bin/lpstat").c_str(), 0755);
    for (const char* file : {"notes.txt", "width.txt", "--opt.txt"})
      dir.write(std::string("work/") + file, "");
  }

  // COMPREPLY for the words, the last one being completed, one entry a line (sorted: file names
  // come in the order of the directory).
  std::vector<std::string> complete(const std::vector<std::string>& words,
                                    std::vector<std::string> env = {}) {
    return run("/bin/bash",
               {"-c",
                "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _vellip; "
                "printf '%s\\n' \"${COMPREPLY[@]}\"",
                "bash", std::string(VELLIP_SOURCE_DIR) + "/completions/vellip"},
               words, std::move(env));
  }

  // What zsh's completion offers for the words, sorted; "(files)" where it completes file names.
  std::vector<std::string> completeInZsh(const std::vector<std::string>& words) {
    return run("/usr/bin/zsh",
               {"-f", "-c",
                "compadd() { local -a got; while (($#)); do case $1 in -a) shift; got+=(\"${(@P)1}\");; "
                "-S|-M) shift;; *) got+=(\"$1\");; esac; shift; done; print -rl -- $got; }; "
                "_files() { print -r -- '(files)'; }; compset() { :; }; "
                "script=$1; shift; words=(\"$@\"); CURRENT=$#; source $script",
                "zsh", std::string(VELLIP_SOURCE_DIR) + "/completions/_vellip"},
               words, {});
  }

  std::vector<std::string> run(const std::string& shell, std::vector<std::string> args,
                               const std::vector<std::string>& words, std::vector<std::string> env) {
    args.insert(args.end(), words.begin(), words.end());
    env.push_back("PATH=" + dir / "bin" + ":" + std::filesystem::path(VELLIP_BINARY).parent_path().string() +
                  ":/usr/bin:/bin");
    const testing::ProgramResult run =
        testing::runProgram(shell, {.args = args, .env = env, .directory = dir / "work"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> reply;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) reply.push_back(line);
    std::sort(reply.begin(), reply.end());
    return reply;
  }

  testing::TempDir dir;
};

using Reply = std::vector<std::string>;

TEST_F(Completion, OptionsTheirValuesQueuesAndFiles) {
  struct Case {
    std::vector<std::string> words;
    Reply reply;
  };
  const Case cases[] = {
      {{"vellip", "--opt"}, {"--option="}},
      {{"vellip", "--no-sp"}, {"--no-split"}},
      {{"vellip", "--spl"}, {"--split", "--split="}},
      // Where '=' breaks words, as bash has it, and where it does not.
      {{"vellip", "--option", "="},
       {"\"FX, 2 columns\"", "\"FX, 2 long columns\"", "\"FX, 2 pages/sheet\"", "\"FX, 3 narrow columns\"",
        "\"FX, 4 pages/sheet\"", "\"LJ, 2 pages/sheet\""}},
      {{"vellip", "--option", "=", "fx, 2 l"}, {"\"FX, 2 long columns\""}},
      {{"vellip", "--option", "=", "\"FX, 2 L"}, {"\"FX, 2 long columns\""}},
      {{"vellip", "--option", "=", "FX,\\ 3"}, {"\"FX, 3 narrow columns\""}},
      {{"vellip", "--option=lj"}, {"--option=\"LJ, 2 pages/sheet\""}},
      {{"vellip", "--option", "=", "XY"}, {}},
      {{"vellip", "--split", "=", "w"}, {"width", "words"}},
      {{"vellip", "--encoding=u"}, {"--encoding=utf-8"}},
      {{"vellip", "--divider", "=", "1"}, {"1", "10", "11", "12"}},
      {{"vellip", "--tab-width", "1"}, {"1", "10", "11", "12", "13", "14", "15", "16"}},
      // A value that may be left out never stands in the next word: that is a file.
      {{"vellip", "--split", "wi"}, {"width.txt"}},
      {{"vellip", "-P", ""}, {"lab", "office"}},
      {{"vellip", "--printer", "=", "o"}, {"office"}},
      {{"vellip", "--printer", "l"}, {"lab"}},
      {{"vellip", "-o", "no"}, {"notes.txt"}},
      {{"vellip", "--output", "=", "n"}, {"notes.txt"}},
      {{"vellip", "--config", "w"}, {"width.txt"}},
      {{"vellip", "--title", "n"}, {}},
      {{"vellip", "--print", "--quiet", "no"}, {"notes.txt"}},
      {{"vellip", "--", "--op"}, {"--opt.txt"}},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += " [" + word + "]";
    EXPECT_EQ(complete(c.words), c.reply) << typed;
  }
}

// Every row of the table of settings is completed, as its spellings: a new row needs no change
// to the script.
TEST_F(Completion, EveryRowOfTheSettingsIsCompleted) {
  std::set<std::string> expected{"--print"};
  for (const RunSetting& setting : RunSettings) {
    const std::string name = std::string("--") + setting.name;
    if (setting.kind == SettingKind::Flag || setting.kind == SettingKind::YesNo) expected.insert(name);
    if (setting.kind != SettingKind::Flag) expected.insert(name + "=");
    if (setting.kind == SettingKind::YesNo) expected.insert("--no-" + std::string(setting.name));
  }
  const Reply all = complete({"vellip", "--"});
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), expected);
  EXPECT_EQ(complete({"vellip", "-"}).size(), expected.size() + 3) << "with -o, -P and -h";
}

TEST_F(Completion, ZshOffersTheSameWords) {
  const Reply names{"FX, 2 columns",        "FX, 2 long columns", "FX, 2 pages/sheet",
                    "FX, 3 narrow columns", "FX, 4 pages/sheet",  "LJ, 2 pages/sheet"};
  const Reply tabWidths{"1", "10", "11", "12", "13", "14", "15", "16",
                        "2", "3",  "4",  "5",  "6",  "7",  "8",  "9"};
  struct Case {
    std::vector<std::string> words;
    Reply reply;
  } cases[] = {
      {{"vellip", "--option=l"}, names},
      {{"vellip", "--split=w"}, {"no", "width", "words", "yes"}},
      {{"vellip", "--tab-width", "1"}, tabWidths},
      {{"vellip", "--split", "wi"}, {"(files)"}},
      {{"vellip", "-P", ""}, {"lab", "office"}},
      {{"vellip", "-o", "n"}, {"(files)"}},
      {{"vellip", "--title", "n"}, {}},
      {{"vellip", "--", "--op"}, {"(files)"}},
      {{"vellip", "no"}, {"(files)"}},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += " [" + word + "]";
    EXPECT_EQ(completeInZsh(c.words), c.reply) << typed;
  }
  EXPECT_EQ(completeInZsh({"vellip", "-"}), complete({"vellip", "-"}));
}

// The stored options' names are offered, each quoted so that the shell reads it back as it is.
TEST_F(Completion, TheStoredOptionsNamesAreQuotedForTheShell) {
  std::strcpy(printOptions[6].optionName, "My \"big\" $HOME `x` \\ sheets");
  std::strcpy(printOptions[0].optionName, "");  // no name: not to be chosen
  const ConfigurationImage image = configurationImage(1, 1);
  const std::string stored = dir.write("VELLIP.CFG", std::string(image.begin(), image.end()));
  const Reply reply = complete({"vellip", "--option", "=", "m"}, {"VELLIP_CONFIG=" + stored});
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0], "\"My \\\"big\\\" \\$HOME \\`x\\` \\\\ sheets\"");
  auto read = testing::runProgram("/bin/bash", {.args = {"-c", "printf '%s' " + reply[0]}});
  EXPECT_EQ(read.out, printOptions[6].optionName);
  EXPECT_EQ(complete({"vellip", "--option=FX, 2 p"}, {"VELLIP_CONFIG=" + stored}), Reply{})
      << "option 0 has no name now";
}

}  // namespace
}  // namespace vellip
