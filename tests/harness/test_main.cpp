// Shared main for every test executable: headless by default, away from the
// machine's sound devices, and writing nothing outside its own folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tests/harness/TempFolder.h"

namespace {

// A folder of the test run's own, for what the system would otherwise put
// in the user's places or under fixed names.
//
// The process's ALSA configuration (ALSA_CONFIG_PATH) is one of the run's
// own, in place of the system's: it defines no card's device and no sound
// server, so that a test which reaches the real capture layer opens nothing
// of the user's (a desktop's microphone, its sound server). Its default
// device is a null one whose file plugin records the device's use: a test
// that captures from it has gone past the scripted stand-ins, and the run
// fails at its end, saying so. The tests of the ALSA layer itself set their
// own configuration over this one.
//
// Where no session gave the process a runtime folder (XDG_RUNTIME_DIR), Qt
// would make one under a fixed name in the temporary folder and leave it:
// the run's own serves instead.
//
// A test program that a test starts (a death test's child runs the program
// again) inherits the run's settings and the folder's name
// (KESTRUNE_TEST_RUN_FOLDER), and makes no folder: it could not remove it,
// dying as it does.
class RunFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    struct stat st {};
    if (const char* inherited = std::getenv(kFolderVariable);
        inherited != nullptr && ::stat(inherited, &st) == 0 && S_ISDIR(st.st_mode))
      return;
    folder_ = std::make_unique<testsupport::TempFolder>();
    if (folder_->Valid())
      setenv(kFolderVariable, folder_->Path().c_str(), /*overwrite=*/1);
    record_ = *folder_ / "default-device-used";
    // ALSA splits its path at spaces and colons, and the record's name is a
    // quoted string there: a folder whose path holds any of those gets an
    // empty configuration instead, which refuses every device.
    const bool usable =
        folder_->Valid() && folder_->Path().find_first_of(" \t\n:\"\\'") == std::string::npos;
    const std::string config = *folder_ / "alsa.conf";
    if (usable) {
      std::ofstream(config) << "pcm.!default {\n"
                               "  type file\n"
                               "  slave.pcm { type null }\n"
                               "  file \""
                            << record_
                            << "\"\n"
                               "  format \"raw\"\n"
                               "}\n";
    }
    setenv("ALSA_CONFIG_PATH", usable ? config.c_str() : "/dev/null", /*overwrite=*/1);

    const std::string runtime = *folder_ / "runtime";
    if (folder_->Valid() && std::getenv("XDG_RUNTIME_DIR") == nullptr &&
        ::mkdir(runtime.c_str(), 0700) == 0)
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), /*overwrite=*/0);
  }
  void TearDown() override {
    if (folder_ == nullptr)
      return;
    struct stat st {};
    if (::stat(record_.c_str(), &st) == 0) {
      ADD_FAILURE() << "a test captured from the default sound device (" << st.st_size
                    << " bytes): unit tests capture from the scripted stand-ins "
                       "(platform/testing/ScriptedWaveIn.h) only";
    }
    folder_.reset();
  }

 private:
  static constexpr const char* kFolderVariable = "KESTRUNE_TEST_RUN_FOLDER";

  std::unique_ptr<testsupport::TempFolder> folder_;
  std::string record_;
};

}  // namespace

int main(int argc, char** argv) {
  // Widgets and painting run on Qt's offscreen platform unless a test run
  // asks for another one.
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new RunFolder);
  return RUN_ALL_TESTS();
}
