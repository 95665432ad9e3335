// The places of the configuration file.
#include "options/configuration_places.h"

#include <cstdlib>

#include "options/configuration_file.h"
#include "platform/system.h"

namespace vellip {
namespace {

// A path of slashes alone becomes empty, so a home of "/" still gives "/.config/vellip/" with one
// slash in front.
std::string withoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// The user's own file; empty when there is no configuration directory to put it in.
std::string userFile(const ConfigurationSources& sources) {
  const std::string inDirectory = std::string("/vellip/") + ConfigurationFileName;
  // Only an absolute configHome counts; a relative one falls through to the home directory as if
  // it were unset.
  if (!sources.configHome.empty() && sources.configHome.front() == '/')
    return withoutTrailingSlashes(sources.configHome) + inDirectory;
  if (!sources.home.empty()) return withoutTrailingSlashes(sources.home) + "/.config" + inDirectory;
  return {};
}

std::string environment(const char* name) {
  // getenv answers null for an unset variable, which must not reach std::string; callers see unset
  // and empty alike.
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

}  // namespace

ConfigurationPlaces configurationPlaces(const ConfigurationSources& sources) {
  if (!sources.namedFile.empty()) return {{sources.namedFile}, sources.namedFile, true};
  // Joined with no separator, so programDirectory must end in a slash.
  std::string shared = sources.programDirectory + ConfigurationFileName;
  std::string user = userFile(sources);
  if (user.empty()) return {{shared}, shared};
  return {{user, shared}, user};
}

ConfigurationSources currentConfigurationSources(const std::string& namedFile) {
  return {namedFile.empty() ? environment("VELLIP_CONFIG") : namedFile, environment("XDG_CONFIG_HOME"),
          homeDirectory(), executableDirectory()};
}

}  // namespace vellip
