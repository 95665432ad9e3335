#include "records/configuration_places.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vellip {
namespace {

TEST(ConfigurationPlaces, TheUsersFileComesFirstAndTakesTheSaves) {
  const std::string etc = "/etc/xdg/vellip/VELLIP.CFG";
  struct Case {
    ConfigurationSources sources;
    std::vector<std::string> readOrder;
    std::string saveTo;
  } cases[] = {
      {{"", "", "/home/ann", "", "/usr/local/bin/"},
       {"/home/ann/.config/vellip/VELLIP.CFG", etc, "/usr/local/bin/VELLIP.CFG"},
       "/home/ann/.config/vellip/VELLIP.CFG"},
      {{"", "/cfg", "/home/ann", "", "/opt/"},
       {"/cfg/vellip/VELLIP.CFG", etc, "/opt/VELLIP.CFG"},
       "/cfg/vellip/VELLIP.CFG"},
      // A relative XDG_CONFIG_HOME is not taken, as the base directory rules ask.
      {{"", "cfg", "/home/ann", "", "/opt/"},
       {"/home/ann/.config/vellip/VELLIP.CFG", etc, "/opt/VELLIP.CFG"},
       "/home/ann/.config/vellip/VELLIP.CFG"},
      {{"", "/cfg//", "/", "", "/opt/"},
       {"/cfg/vellip/VELLIP.CFG", etc, "/opt/VELLIP.CFG"},
       "/cfg/vellip/VELLIP.CFG"},
      {{"", "", "/", "", "/opt/"},
       {"/.config/vellip/VELLIP.CFG", etc, "/opt/VELLIP.CFG"},
       "/.config/vellip/VELLIP.CFG"},
      // The system's directories in their order, relative ones left out, between the user's file
      // and the one beside the program.
      {{"", "", "/home/ann", "/site//:rel:/etc/xdg:", "/opt/"},
       {"/home/ann/.config/vellip/VELLIP.CFG", "/site/vellip/VELLIP.CFG", etc, "/opt/VELLIP.CFG"},
       "/home/ann/.config/vellip/VELLIP.CFG"},
      {{"", "", "/home/ann", "rel", "/opt/"},
       {"/home/ann/.config/vellip/VELLIP.CFG", "/opt/VELLIP.CFG"},
       "/home/ann/.config/vellip/VELLIP.CFG"},
      // Without a home there is no user's file: the shared ones are read, and the one beside the
      // program takes the saves.
      {{"", "", "", "/site", "/opt/"}, {"/site/vellip/VELLIP.CFG", "/opt/VELLIP.CFG"}, "/opt/VELLIP.CFG"},
      // A file named by the user stands alone.
      {{"my.cfg", "/cfg", "/home/ann", "/site", "/opt/"}, {"my.cfg"}, "my.cfg"},
  };
  for (const Case& c : cases) {
    ConfigurationPlaces places = configurationPlaces(c.sources);
    EXPECT_EQ(places.readOrder, c.readOrder)
        << c.sources.configHome << c.sources.namedFile << c.sources.configDirs;
    EXPECT_EQ(places.saveTo, c.saveTo);
    EXPECT_EQ(places.named, !c.sources.namedFile.empty()) << "only a named file is asked about";
  }
}

TEST(ConfigurationPlaces, TheEnvironmentNamesTheSourcesAndConfigGoesFirst) {
  // The test's own settings directories are put back afterwards, for the tests that follow.
  const std::string home = getenv("XDG_CONFIG_HOME"), dirs = getenv("XDG_CONFIG_DIRS");
  setenv("VELLIP_CONFIG", "/from/env.cfg", 1);
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  setenv("XDG_CONFIG_DIRS", "/site:/etc/xdg", 1);
  EXPECT_EQ(currentConfigurationSources().namedFile, "/from/env.cfg");
  EXPECT_EQ(currentConfigurationSources("given.cfg").namedFile, "given.cfg");
  EXPECT_EQ(currentConfigurationSources().configHome, "/xdg");
  EXPECT_EQ(currentConfigurationSources().configDirs, "/site:/etc/xdg");
  unsetenv("VELLIP_CONFIG");
  EXPECT_EQ(currentConfigurationSources().namedFile, "");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
}

}  // namespace
}  // namespace vellip
