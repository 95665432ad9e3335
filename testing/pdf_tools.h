// What the tests that check printed documents share: the tools people check PDFs with, run on a
// file, the row of a text layout that holds a word, and numbered lines to print.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/run_program.h"

namespace vellip::testing {

// Runs /usr/bin/PROGRAM with these arguments and answers what it wrote to standard output; a
// failed run fails the test.
inline std::string tool(const std::string& program, std::vector<std::string> args) {
  auto run = runProgram("/usr/bin/" + program, {.args = std::move(args)});
  EXPECT_EQ(run.status, 0) << program << ": " << run.out << run.err;
  return run.out;
}

// The row of the text that holds `what`, or an empty one.
inline std::string rowWith(const std::string& text, const std::string& what) {
  std::size_t at = text.find(what);
  if (at == std::string::npos) return {};
  std::size_t start = text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\n', at) - start);
}

// Lines "line 1" to "line N".
inline std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

}  // namespace vellip::testing
