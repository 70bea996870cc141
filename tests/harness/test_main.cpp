// Shared main for every test executable: headless by default, away from the
// machine's sound devices, and writing nothing outside its own folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "tests/harness/TempFolder.h"

namespace {

constexpr const char* kFolderVariable = "KESTRUNE_TEST_RUN_FOLDER";

// The value of an environment variable, none where it is not set.
std::optional<std::string> Variable(const char* name) {
  if (const char* value = std::getenv(name))
    return std::string(value);
  return std::nullopt;
}

std::string Describe(const std::optional<std::string>& value) {
  return value.has_value() ? "\"" + *value + "\"" : std::string("unset");
}

// The size of the file at `path`, -1 where there is none.
off_t FileSize(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A folder of the test run's own, for what the system would otherwise put
// in the user's places or under fixed names.
//
// The process's ALSA configuration (ALSA_CONFIG_PATH) is one of the run's
// own, in place of the system's: it defines no card's device and no sound
// server, so that a test which reaches the real capture layer opens nothing
// of the user's (a desktop's microphone, its sound server). Its default
// device is a null one whose file plugin records the device's use: a test
// that captures from it has gone past the scripted stand-ins (RunGuard fails
// it). The tests of the ALSA layer itself set their own configuration over
// this one, and give the run's own back when they end.
//
// Where no session gave the process a runtime folder (XDG_RUNTIME_DIR), Qt
// would make one under a fixed name in the temporary folder and leave it:
// the run's own serves instead.
//
// A test program that a test starts (a death test's child runs the program
// again) inherits the run's settings and the folder's name
// (KESTRUNE_TEST_RUN_FOLDER), and makes no folder: it could not remove it,
// dying as it does. It takes the run's ALSA configuration again, as the test
// that started it may have left another one in the environment it passed on.
class RunFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    struct stat st {};
    std::string folder;
    if (const char* inherited = std::getenv(kFolderVariable);
        inherited != nullptr && ::stat(inherited, &st) == 0 && S_ISDIR(st.st_mode)) {
      folder = inherited;
    } else {
      folder_ = std::make_unique<testsupport::TempFolder>();
      if (folder_->Valid()) {
        folder = folder_->Path();
        setenv(kFolderVariable, folder.c_str(), /*overwrite=*/1);
      }
    }
    // ALSA splits its path at spaces and colons, and the record's name is a
    // quoted string there: a folder whose path holds any of those gets an
    // empty configuration instead, which refuses every device.
    const bool usable = !folder.empty() && folder.find_first_of(" \t\n:\"\\'") == std::string::npos;
    record_ = usable ? folder + "/default-device-used" : std::string();
    configuration_ = usable ? folder + "/alsa.conf" : "/dev/null";
    if (usable && folder_ != nullptr) {
      std::ofstream(configuration_) << "pcm.!default {\n"
                                       "  type file\n"
                                       "  slave.pcm { type null }\n"
                                       "  file \""
                                    << record_
                                    << "\"\n"
                                       "  format \"raw\"\n"
                                       "}\n";
    }
    setenv("ALSA_CONFIG_PATH", configuration_.c_str(), /*overwrite=*/1);

    const std::string runtime = folder + "/runtime";
    if (folder_ != nullptr && folder_->Valid() && std::getenv("XDG_RUNTIME_DIR") == nullptr &&
        ::mkdir(runtime.c_str(), 0700) == 0)
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), /*overwrite=*/0);
  }
  // What RunGuard did not lay at a test's or a test suite's door: the run
  // fails here, and says so again below gtest's summary.
  void TearDown() override {
    if (const std::optional<off_t> captured = TakeUseOfTheDevice()) {
      ADD_FAILURE() << "the default sound device was opened outside any test (" << *captured
                    << " bytes captured): unit tests capture from the scripted stand-ins "
                       "(platform/testing/ScriptedWaveIn.h) only";
      usedOutsideTests_ = true;
    }
    folder_.reset();
  }

  // The run's ALSA configuration, as ALSA_CONFIG_PATH names it.
  const std::string& Configuration() const { return configuration_; }
  // The bytes captured from the default device since the last call (since
  // the run's start, at the first); none where it was not opened meanwhile.
  // Its file plugin makes the record when the device is opened and adds
  // what is captured; the record is removed here, so that the next open
  // makes it again. Its size alone would not tell: the plugin empties the
  // record at each open, so a capture as long as the one before leaves it
  // as it was. A test program that a test started (the folder inherited)
  // leaves the record to the program that made the folder, which lays it
  // at the door of that test: it would otherwise take, and lose, a use of
  // that test's before the start.
  std::optional<off_t> TakeUseOfTheDevice() {
    if (folder_ == nullptr)
      return std::nullopt;
    const off_t size = FileSize(record_);
    if (size < 0)
      return std::nullopt;
    ::unlink(record_.c_str());
    return size;
  }
  bool UsedOutsideTests() const { return usedOutsideTests_; }

 private:
  std::unique_ptr<testsupport::TempFolder> folder_;
  std::string configuration_;
  std::string record_;
  bool usedOutsideTests_ = false;
};

// Fails the test after which the run's default sound device had been opened,
// or the process's ALSA configuration was no longer the one the test found,
// and the test suite whose SetUpTestSuite or TearDownTestSuite did either:
// gtest lists them as failed in its summary, and the configuration is put
// back, so that the tests after them still reach none of the machine's
// devices.
//
// It is appended after gtest's printer, and gtest tells the listeners of a
// test's or a suite's end in the reverse order of their appending: a
// failure added here belongs to the test (the suite) that ends, before the
// printer reports it.
class RunGuard : public ::testing::EmptyTestEventListener {
 public:
  explicit RunGuard(RunFolder* run) : run_(run) {}

  void OnTestSuiteStart(const ::testing::TestSuite&) override { suiteUsedDevice_ = false; }
  void OnTestStart(const ::testing::TestInfo&) override {
    // A use since the last check was the suite's own setting up.
    if (run_->TakeUseOfTheDevice())
      suiteUsedDevice_ = true;
    configurationAtStart_ = Variable("ALSA_CONFIG_PATH");
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    if (const std::optional<off_t> captured = run_->TakeUseOfTheDevice()) {
      ADD_FAILURE() << name << " opened the default sound device (" << *captured
                    << " bytes captured): unit tests capture from the scripted stand-ins "
                       "(platform/testing/ScriptedWaveIn.h) only";
    }
    KeepConfiguration(name, configurationAtStart_);
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    const std::string name = std::string(suite.name()) + " (SetUpTestSuite or TearDownTestSuite)";
    if (run_->TakeUseOfTheDevice() || suiteUsedDevice_) {
      ADD_FAILURE() << name << " opened the default sound device";
    }
    KeepConfiguration(name, run_->Configuration());
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (run_->UsedOutsideTests()) {
      std::printf("[  FAILED  ] the default sound device was opened outside any test\n");
      std::fflush(stdout);
    }
  }

 private:
  // Fails `who` where ALSA_CONFIG_PATH is no longer `expected`, and puts it
  // back.
  static void KeepConfiguration(const std::string& who,
                                const std::optional<std::string>& expected) {
    const std::optional<std::string> now = Variable("ALSA_CONFIG_PATH");
    if (now == expected)
      return;
    ADD_FAILURE() << who << " left ALSA_CONFIG_PATH " << Describe(now) << ", where it started with "
                  << Describe(expected)
                  << ": the tests after it would reach the devices of that configuration (the "
                     "system's, where unset). Put back for them; an ALSA test holds an "
                     "alsa_test::ConfigurationPathKeeper";
    if (expected.has_value())
      setenv("ALSA_CONFIG_PATH", expected->c_str(), /*overwrite=*/1);
    else
      unsetenv("ALSA_CONFIG_PATH");
  }

  RunFolder* const run_;
  bool suiteUsedDevice_ = false;
  std::optional<std::string> configurationAtStart_;
};

}  // namespace

int main(int argc, char** argv) {
  // Widgets and painting run on Qt's offscreen platform unless a test run
  // asks for another one.
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  ::testing::InitGoogleTest(&argc, argv);
  auto* run = new RunFolder;
  ::testing::AddGlobalTestEnvironment(run);
  ::testing::UnitTest::GetInstance()->listeners().Append(new RunGuard(run));
  return RUN_ALL_TESTS();
}
