// A program that runs the test form on the terminal and, when it ends, writes its values to the
// file named by its argument, for the end-to-end tests.
#include <cstdio>
#include <string>

#include "e2e/test_form_table.h"
#include "forms/curses_backend.h"
#include "forms/form_editor.h"
#include "forms/input_events.h"

int main(int argc, char** argv) {
  using namespace vellip;
  std::string error;
  if (!startTerminal(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  testform::reset();
  mouseInit();
  mouseShow();
  const int result = runForm(testform::fields, testform::FieldCount, testform::keys,
                             testform::drawPage);
  mouseHide();
  endTerminal();
  std::FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
  if (!out) return 1;
  std::fprintf(out, "result=%d name=%s count=%d colour=%d sure=%d\n", result, testform::name,
              testform::count, testform::colour, testform::sure);
  return std::fclose(out) == 0 ? 0 : 1;
}
