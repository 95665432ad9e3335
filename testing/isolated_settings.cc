// The tests, and every program they start, keep their settings in a directory of their own, so
// that the user's ~/.config/vellip is never read or written by a test run.
#include <stdlib.h>

#include "testing/temp_dir.h"

namespace vellip::testing {
namespace {

const bool settingsIsolated = [] {
  static const TempDir configHome;
  setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
  unsetenv("VELLIP_CONFIG");
  return true;
}();

}  // namespace
}  // namespace vellip::testing
