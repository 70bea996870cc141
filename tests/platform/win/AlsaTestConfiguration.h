// Points ALSA at a test configuration file wherever the file lies.
//
// ALSA reads ALSA_CONFIG_PATH as a list of files, split at every space and
// colon, with no way to quote one: a file in a source tree under
// "My projects" would be read as two files that do not exist. Such a file is
// named instead by a descriptor of this process that reads it
// (/proc/self/fd/N), a name without either. ALSA opens and checks the file
// through that name at every read of the configuration, so the descriptor of
// the file named last stays open until the next call names another.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace alsa_test {

// Sets ALSA_CONFIG_PATH to `file` alone: its path where that is one name in
// ALSA's list, else /proc/self/fd/N. False where the file cannot be opened.
inline bool SetConfigurationPath(const std::filesystem::path& file) {
  static int named = -1;  // the descriptor of the file named last, if one was needed
  const std::string path = file.string();
  int descriptor = -1;
  std::string name = path;
  if (path.find_first_of(" \t\n:") != std::string::npos) {
    descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
      return false;
    name = "/proc/self/fd/" + std::to_string(descriptor);
  }
  setenv("ALSA_CONFIG_PATH", name.c_str(), 1);
  if (named >= 0)
    close(named);
  named = descriptor;
  return true;
}

// Puts ALSA_CONFIG_PATH back, at the end of its scope, as it was at its
// start: the test run's own configuration, which keeps the tests that follow
// in the process away from the machine's devices. A test fixture holds one
// as a member, so that the value is back before the test ends: the shared
// test main fails a test that leaves another one.
class ConfigurationPathKeeper {
 public:
  ConfigurationPathKeeper() {
    if (const char* path = std::getenv("ALSA_CONFIG_PATH"))
      before_ = path;
  }
  ~ConfigurationPathKeeper() {
    if (before_.has_value())
      setenv("ALSA_CONFIG_PATH", before_->c_str(), 1);
    else
      unsetenv("ALSA_CONFIG_PATH");
  }
  ConfigurationPathKeeper(const ConfigurationPathKeeper&) = delete;
  ConfigurationPathKeeper& operator=(const ConfigurationPathKeeper&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace alsa_test
