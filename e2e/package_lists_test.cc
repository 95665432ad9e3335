// The Debian package's build dependencies (debian/control) against the lists of scripts/install-deps,
// the one place the packages VELLIP needs are named: a library added to the build's list is a build
// dependency of the package too, and every build dependency is installed by the scripts.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"

namespace vellip {
namespace {

std::string source(const std::string& name) {
  return testing::readFile(std::string(VELLIP_SOURCE_DIR) + "/" + name);
}

// The names of one of install-deps' lists: run=(g++ cmake ...).
std::set<std::string> installList(const std::string& name) {
  const std::string script = source("scripts/install-deps");
  std::smatch list;
  EXPECT_TRUE(std::regex_search(script, list, std::regex("\\n" + name + "=\\(([^)]*)\\)"))) << name;
  std::set<std::string> packages;
  std::istringstream words(list[1].str());
  for (std::string word; words >> word;) packages.insert(word);
  return packages;
}

struct BuildDepends {
  std::set<std::string> always, forTests;  // the latter marked <!nocheck>
};

BuildDepends buildDepends() {
  const std::string control = source("debian/control");
  std::smatch field;
  EXPECT_TRUE(std::regex_search(control, field, std::regex("\\nBuild-Depends:((?:.|\\n )*)")));
  BuildDepends depends;
  std::istringstream entries(field[1].str());
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::istringstream words(entry);
    std::string name;
    if (!(words >> name)) continue;
    (entry.find("<!nocheck>") != std::string::npos ? depends.forTests : depends.always).insert(name);
  }
  return depends;
}

TEST(PackageLists, TheBuildDependenciesAreThoseTheScriptsInstall) {
  const std::set<std::string> run = installList("run"), test = installList("test"),
                              package = installList("package");
  const BuildDepends depends = buildDepends();
  ASSERT_FALSE(depends.always.empty());
  ASSERT_FALSE(run.empty());
  for (const std::string& name : depends.always)
    EXPECT_TRUE(run.contains(name) || (name == "debhelper-compat" && package.contains("debhelper")))
        << name << " is a build dependency that install-deps run does not install";
  for (const std::string& name : depends.forTests)
    EXPECT_TRUE(run.contains(name) || test.contains(name))
        << name << " is a dependency of the tests that install-deps test does not install";
  for (const std::string& name : run) {
    if (name.ends_with("-dev") || name == "cmake" || name == "ninja-build" || name == "pkg-config") {
      EXPECT_TRUE(depends.always.contains(name)) << name << " builds VELLIP but is no build dependency";
    }
  }
}

}  // namespace
}  // namespace vellip
