// Where the configuration file is read from and where saves go. A user's settings live in the
// user's configuration directory ($XDG_CONFIG_HOME/vellip/, by default ~/.config/vellip/); while
// the user has none, the system's configuration directories (XDG_CONFIG_DIRS, by default
// /etc/xdg, each holding vellip/) and then the file beside the program serve as shared defaults.
// A file named by VELLIP_CONFIG (or the batch mode's --config) stands alone in place of them all.
#pragma once

#include <string>
#include <vector>

namespace vellip {

struct ConfigurationPlaces {
  std::vector<std::string> readOrder;  // the first of these that exists is read
  std::string saveTo;                  // the file every save writes
  // Whether the user named the file: only a named file that is missing is asked about; without
  // one the built-in values simply stand.
  bool named = false;
};

// What the places are found from.
struct ConfigurationSources {
  std::string namedFile;         // a file named by the user: the only one read and saved
  std::string configHome;        // XDG_CONFIG_HOME, taken only when it is an absolute path
  std::string home;              // the user's home directory
  std::string configDirs;        // XDG_CONFIG_DIRS: directories separated by ':', most important first
  std::string programDirectory;  // the program's directory, ending in '/'
};

ConfigurationPlaces configurationPlaces(const ConfigurationSources& sources);

// The sources as the environment and the system give them; a `namedFile` given here (--config)
// goes before VELLIP_CONFIG.
ConfigurationSources currentConfigurationSources(const std::string& namedFile = "");

}  // namespace vellip
