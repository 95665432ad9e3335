// A program that runs the test form on the terminal and, when it ends, writes its values to the
// file named by its argument, for the end-to-end tests. With "--poll-cost FILE" it instead
// calls readEvent with nothing typed, as the print engine's stop poll does when its countdown and
// clock let it, and writes the calls made, the looks at the terminal they caused and the
// nanoseconds per call.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/curses_backend.h"
#include "forms/form_editor.h"
#include "forms/input_events.h"
#include "forms/text_screen.h"
#include "testing/test_form_table.h"

namespace {

// Ten thousand readEvent calls: "calls looks nanoseconds-per-call", or "events" when an event came.
std::string pollCost() {
  constexpr long Calls = 10'000;
  vellip::MouseState mouse;
  int events = 0;
  const long looksBefore = vellip::terminalLooks();
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < Calls; ++i) events += vellip::readEvent(mouse) != 0;
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  const long looks = vellip::terminalLooks() - looksBefore;
  char text[80];
  std::snprintf(text, sizeof text, "%ld %ld %.1f", Calls, looks, spent.count() / Calls);
  return events == 0 ? text : "events";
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
  std::string cost;
  int result = 0;
  try {
    mouseInit();
    mouseShow();
    if (measure) {
      cost = pollCost();
    } else {
      result = runForm(testform::fields, testform::FieldCount, testform::keys, testform::drawPage);
    }
    mouseHide();
  } catch (const ProgramEnd& end) {
    endTerminal();
    return end.status;
  }
  endTerminal();
  std::FILE* out = argc > 1 ? std::fopen(argv[measure ? 2 : 1], "w") : stdout;
  if (!out) return 1;
  if (measure) {
    std::fprintf(out, "%s\n", cost.c_str());
  } else {
    std::fprintf(out, "result=%d name=%s count=%d colour=%d sure=%d\n", result, testform::name,
                 testform::count, testform::colour, testform::sure);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
