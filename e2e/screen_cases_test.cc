// The real program on a real terminal, one case folder of e2e/cases at a time: its script starts
// the program and types the user's keys, with waits for the screen between them, and its expect
// file holds the screen the case ends on. e2e/cases/README.md describes the steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace vellip {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::Tmux;

const fs::path CasesDirectory = fs::path(VELLIP_SOURCE_DIR) / "e2e" / "cases";

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(CasesDirectory))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows of a screen without the blank ones at its end.
std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows = linesOf(screen);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The text of a step, where "\e" stands for the escape character, "\xHH" for the byte HH and
// "\\" for a backslash.
std::string unescaped(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
    } else if (text[++i] == 'e') {
      bytes += '\x1B';
    } else if (text[i] == 'x' && i + 2 < text.size()) {
      bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// Whether a row is as the pattern says, where each "⋯" stands for any text.
bool matches(std::string_view row, std::string_view pattern) {
  constexpr std::string_view Any = "⋯";
  std::size_t at = pattern.find(Any);
  if (at == std::string_view::npos) return row == pattern;
  if (!row.starts_with(pattern.substr(0, at))) return false;
  row.remove_prefix(at);
  pattern.remove_prefix(at + Any.size());
  for (at = pattern.find(Any); at != std::string_view::npos; at = pattern.find(Any)) {
    std::size_t found = row.find(pattern.substr(0, at));
    if (found == std::string_view::npos) return false;
    row.remove_prefix(found + at);
    pattern.remove_prefix(at + Any.size());
  }
  return row.ends_with(pattern);
}

bool screenIs(const std::vector<std::string>& shown, const std::vector<std::string>& expected) {
  return shown.size() == expected.size() &&
         std::equal(shown.begin(), shown.end(), expected.begin(),
                    [](const std::string& row, const std::string& pattern) { return matches(row, pattern); });
}

// A run of the case in a directory of its own, with a copy of the program, a configuration file
// that stores nothing, so that it starts without asking and leaves the tests' machine alone, the
// files a.txt and b.txt, and the case's own files.
class ScreenCase : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    folder = CasesDirectory / GetParam();
    program = dir / "vellip";
    fs::copy_file(VELLIP_BINARY, program);
    std::string config(2702, '\0');
    config[0] = 30;
    dir.write("VELLIP.CFG", config);
    dir.write("a.txt", "first file\n\tindented\n");
    dir.write("b.txt", "second file\fafter a formfeed\n");
    if (fs::is_directory(folder / "files"))
      fs::copy(folder / "files", dir.path(), fs::copy_options::recursive);
  }

  // Takes one step of the script; false, with the test failed, when the screen or a file is not
  // as it says.
  bool step(const std::string& command, const std::string& argument) {
    std::istringstream words(argument);
    int first = 0, second = 0;
    if (command == "size" || command == "resize" || command == "click") {
      if (!(words >> first >> second)) return false;
      if (command == "size") columns = first, lines = second;
      if (command == "resize") tmux.resize(first, second);
      if (command == "click") tmux.literal(testing::leftClick(first, second));
      return true;
    }
    if (command == "env" || command == "before" || command == "keys" || command == "type") {
      if (command == "env") environment = argument;
      if (command == "before") before = argument + "; ";
      if (command == "keys") tmux.keys(argument);
      if (command == "type") tmux.literal(unescaped(argument));
      return true;
    }
    if (command == "setup") return setup(argument);
    if (command == "start") {
      tmux.start(before + "cd " + testing::shellQuote(dir.path()) + " && SHELL=/bin/sh LC_ALL= " +
                     environment + " " + program + " " + argument + "; echo exit status $?; sleep 60",
                 columns, lines);
      return tmux.waitFor("F10 PrintFiles");
    }
    if (command == "wait") return tmux.waitFor(unescaped(argument));
    if (command == "gone") return tmux.waitWhile(unescaped(argument));
    if (command == "row" || command == "colour-row") {
      std::size_t row = 0;
      words >> row;
      const std::string pattern =
          unescaped(argument.substr(std::min(argument.size(), argument.find(' ') + 1)));
      return row > 0 && tmux.waitUntil(
                            [&](const std::string& screen) {
                              const std::vector<std::string> shown = linesOf(screen);
                              return shown.size() >= row && matches(shown[row - 1], pattern);
                            },
                            command == "colour-row");
    }
    if (command == "rows") {
      std::size_t count = 0;
      words >> count;
      return tmux.waitUntil([&](const std::string& screen) { return linesOf(screen).size() == count; });
    }
    if (command == "absent") return access((dir / argument).c_str(), F_OK) != 0;
    if (command == "holds") {
      const std::size_t blank = argument.find(' ');
      const std::string name = argument.substr(0, blank), text = argument.substr(blank + 1);
      return blank != std::string::npos && readFile(dir / name).find(unescaped(text)) != std::string::npos;
    }
    if (command == "batch") {
      std::string name;
      words >> name;
      std::vector<std::string> args = {"--print", "-o", dir / "expected.prn", "--overwrite"};
      for (std::string word; words >> word;) args.push_back(word);
      auto result = testing::runProgram(program, {.args = args, .directory = dir.path()});
      return result.status == 0 && readFile(dir / name) == readFile(dir / "expected.prn");
    }
    ADD_FAILURE() << "no such step: " << command;
    return false;
  }

  // The setups that take more than files: "endless" writes endless.txt, whose third sheet never
  // comes: after two sheets of text, 64 GB of zero bytes (a sparse file, which takes no room),
  // which make no sheet.
  bool setup(const std::string& name) {
    if (name != "endless") return false;
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "line " + std::to_string(i) + "\n";
    return truncate(dir.write("endless.txt", text).c_str(), std::int64_t{64} << 30) == 0;
  }

  testing::TempDir dir;
  fs::path folder;
  std::string program;
  std::string environment = "LANG=C.UTF-8", before;
  int columns = 80, lines = 25;
  Tmux tmux;
};

TEST_P(ScreenCase, EndsOnTheExpectedScreen) {
  std::ifstream script(folder / "script");
  ASSERT_TRUE(script) << "no script in " << folder;
  int number = 0;
  for (std::string line; std::getline(script, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
    ASSERT_TRUE(step(command, argument)) << "script line " << number << ": " << line << "\n" << tmux.screen();
  }
  const std::vector<std::string> expected = rowsOf(readFile(folder / "expect"));
  const bool same =
      tmux.waitUntil([&](const std::string& screen) { return screenIs(rowsOf(screen), expected); });
  const std::string screen = tmux.screen();
  // To write or review a case's expect file: its last screen, as it came.
  if (const char* keep = std::getenv("VELLIP_CASE_SCREENS")) {
    std::ofstream(fs::path(keep) / GetParam()) << screen;
  }
  EXPECT_TRUE(same) << "expected:\n" << readFile(folder / "expect") << "shown:\n" << screen;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenCase, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& named) { return named.param; });

}  // namespace
}  // namespace vellip
