// A program that runs the test form on the terminal and, when it ends, writes its values to the
// file named by its argument, for the end-to-end tests. With "--poll-cost FILE" it instead
// measures what readEvent costs when nothing is typed, as the print engine's stop poll calls it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "e2e/test_form_table.h"
#include "forms/curses_backend.h"
#include "forms/form_editor.h"
#include "forms/input_events.h"

namespace {

// Nanoseconds per readEvent call over ten million calls.
double pollCost() {
  constexpr int Calls = 10'000'000;
  vellip::MouseState mouse;
  int events = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Calls; ++i) events += vellip::readEvent(mouse) != 0;
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return events == 0 ? spent.count() / Calls : -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellip;
  const bool measure = argc > 2 && std::strcmp(argv[1], "--poll-cost") == 0;
  std::string error;
  if (!startTerminal(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  testform::reset();
  mouseInit();
  mouseShow();
  const double cost = measure ? pollCost() : 0;
  const int result = measure ? 0 : runForm(testform::fields, testform::FieldCount, testform::keys,
                                           testform::drawPage);
  mouseHide();
  endTerminal();
  std::FILE* out = argc > 1 ? std::fopen(argv[measure ? 2 : 1], "w") : stdout;
  if (!out) return 1;
  if (measure) {
    std::fprintf(out, "%.1f\n", cost);
  } else {
    std::fprintf(out, "result=%d name=%s count=%d colour=%d sure=%d\n", result, testform::name,
                 testform::count, testform::colour, testform::sure);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
