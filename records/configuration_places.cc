// The places of the configuration file.
#include "records/configuration_places.h"

#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "records/configuration_file.h"

namespace vellip {
namespace {

std::string withoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// The user's own file; empty when there is no configuration directory to put it in.
std::string userFile(const ConfigurationSources& sources) {
  const std::string inDirectory = std::string("/vellip/") + ConfigurationFileName;
  if (!sources.configHome.empty() && sources.configHome.front() == '/')
    return withoutTrailingSlashes(sources.configHome) + inDirectory;
  if (!sources.home.empty()) return withoutTrailingSlashes(sources.home) + "/.config" + inDirectory;
  return {};
}

// The shared files of the system's configuration directories, in their order (/etc/xdg when none
// is set); relative directories are not taken, as the base directory rules ask.
std::vector<std::string> systemFiles(const std::string& configDirs) {
  const std::string dirs = configDirs.empty() ? "/etc/xdg" : configDirs;
  std::vector<std::string> files;
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string directory = dirs.substr(start, end - start);
    if (directory.starts_with('/'))
      files.push_back(withoutTrailingSlashes(directory) + "/vellip/" + ConfigurationFileName);
    start = end + 1;
  }
  return files;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

}  // namespace

ConfigurationPlaces configurationPlaces(const ConfigurationSources& sources) {
  if (!sources.namedFile.empty()) return {{sources.namedFile}, sources.namedFile, true};
  std::string beside = sources.programDirectory + ConfigurationFileName;
  std::string user = userFile(sources);
  ConfigurationPlaces places{{}, user.empty() ? beside : user};
  if (!user.empty()) places.readOrder.push_back(user);
  for (std::string& file : systemFiles(sources.configDirs)) places.readOrder.push_back(std::move(file));
  places.readOrder.push_back(beside);
  return places;
}

ConfigurationSources currentConfigurationSources(const std::string& namedFile) {
  return {namedFile.empty() ? environment("VELLIP_CONFIG") : namedFile, environment("XDG_CONFIG_HOME"),
          homeDirectory(), environment("XDG_CONFIG_DIRS"), executableDirectory()};
}

}  // namespace vellip
