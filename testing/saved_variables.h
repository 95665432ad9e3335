// Environment variables that a test sets, put back as they were when it ends, so that later tests
// in the same process see the environment the test program started with.
#pragma once

#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vellip::testing {

class SavedVariables {
 public:
  explicit SavedVariables(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
  }
  ~SavedVariables() {
    for (const Saved& s : saved_) {
      if (s.set)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
  }
  SavedVariables(const SavedVariables&) = delete;
  SavedVariables& operator=(const SavedVariables&) = delete;

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

}  // namespace vellip::testing
