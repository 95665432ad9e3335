// The tests, and every program they start, keep their settings in a directory of their own, so
// that the user's ~/.config/vellip is never read or written by a test run, and the system's
// /etc/xdg/vellip is never read.
#include <stdlib.h>

#include "testing/temp_dir.h"

namespace vellip::testing {
namespace {

const bool settingsIsolated = [] {
  static const TempDir configHome, configDirs;
  setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
  setenv("XDG_CONFIG_DIRS", configDirs.path().c_str(), 1);
  unsetenv("VELLIP_CONFIG");
  return true;
}();

}  // namespace
}  // namespace vellip::testing
