// The working directory of a fuzz target: a new one below /tmp, removed with what it holds when
// the target exits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vellip::fuzzing {

void removeWorkDirectory();

// The directory's path, ending in '/'.
inline const std::string& workDirectory() {
  static const std::string path = [] {
    char name[] = "/tmp/vellip-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name) + "/";
  }();
  static const bool removedAtExit = std::atexit(removeWorkDirectory) == 0;  // runs before path goes
  (void)removedAtExit;
  return path;
}

inline void removeWorkDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(workDirectory(), ignored);
}

}  // namespace vellip::fuzzing
