/*
 * Checks which configuration files are read, in what order, and which one takes the saves. One
 * test feeds hand-written sources straight to configurationPlaces, so it touches neither the
 * environment nor the disk. The other sets environment variables and looks only at the sources
 * gathered from them.
 */
#include "options/configuration_places.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vellip {
namespace {

TEST(ConfigurationPlaces, TheUsersFileComesFirstAndTakesTheSaves) {
  struct Case {
    // Filled in the order named file, configHome, home, program directory.
    ConfigurationSources sources;
    std::vector<std::string> readOrder;
    std::string saveTo;
  } cases[] = {
      {{"", "", "/home/ann", "/usr/local/bin/"},
       {"/home/ann/.config/vellip/VELLIP.CFG", "/usr/local/bin/VELLIP.CFG"},
       "/home/ann/.config/vellip/VELLIP.CFG"},
      {{"", "/cfg", "/home/ann", "/opt/"},
       {"/cfg/vellip/VELLIP.CFG", "/opt/VELLIP.CFG"},
       "/cfg/vellip/VELLIP.CFG"},
      // A relative XDG_CONFIG_HOME is not taken, as the base directory rules ask.
      {{"", "cfg", "/home/ann", "/opt/"},
       {"/home/ann/.config/vellip/VELLIP.CFG", "/opt/VELLIP.CFG"},
       "/home/ann/.config/vellip/VELLIP.CFG"},
      {{"", "/cfg//", "/", "/opt/"}, {"/cfg/vellip/VELLIP.CFG", "/opt/VELLIP.CFG"}, "/cfg/vellip/VELLIP.CFG"},
      {{"", "", "/", "/opt/"},
       {"/.config/vellip/VELLIP.CFG", "/opt/VELLIP.CFG"},
       "/.config/vellip/VELLIP.CFG"},
      // Without a home there is no user's file: the one beside the program serves.
      {{"", "", "", "/opt/"}, {"/opt/VELLIP.CFG"}, "/opt/VELLIP.CFG"},
      // A file named by the user stands alone.
      {{"my.cfg", "/cfg", "/home/ann", "/opt/"}, {"my.cfg"}, "my.cfg"},
  };
  for (const Case& c : cases) {
    ConfigurationPlaces places = configurationPlaces(c.sources);
    // The sources are printed on a failure, since the loop does not otherwise tell which case was
    // running.
    EXPECT_EQ(places.readOrder, c.readOrder) << c.sources.configHome << c.sources.namedFile;
    EXPECT_EQ(places.saveTo, c.saveTo);
    EXPECT_EQ(places.named, !c.sources.namedFile.empty()) << "only a named file is asked about";
  }
}

TEST(ConfigurationPlaces, TheEnvironmentNamesTheSourcesAndConfigGoesFirst) {
  // These hold for the whole process, so both are unset again below, before another test can see
  // them.
  setenv("VELLIP_CONFIG", "/from/env.cfg", 1);
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(currentConfigurationSources().namedFile, "/from/env.cfg");
  EXPECT_EQ(currentConfigurationSources("given.cfg").namedFile, "given.cfg");
  EXPECT_EQ(currentConfigurationSources().configHome, "/xdg");
  unsetenv("VELLIP_CONFIG");
  unsetenv("XDG_CONFIG_HOME");
  // An unset variable must come out as an empty name, which configurationPlaces takes as no named
  // file.
  EXPECT_EQ(currentConfigurationSources().namedFile, "");
}

}  // namespace
}  // namespace vellip
