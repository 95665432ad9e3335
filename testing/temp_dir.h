// A real temporary directory for a test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>

namespace vellip::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, ending in '/'.
  const std::string& path() const { return path_; }
  // The path of a name inside the directory.
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }
  // Writes a file inside the directory (creating its subdirectories) and answers its path.
  std::string write(std::string_view name, std::string_view bytes) const;
  std::string makeDirectory(std::string_view name) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace vellip::testing
