// The shared test main's guard, seen from outside: this program runs itself
// again on tests that misbehave (disabled here, run only where asked), and
// reads gtest's summary. A test that captured from the default sound device
// (also as much as the test before it), or left the process another ALSA
// configuration, is listed there as failed by its own name, and the tests after it run on the run's
// own configuration; so does a program that a test started with another configuration in its
// environment.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/TempFolder.h"

extern char** environ;

namespace {

// The value of an environment variable, "(unset)" where it is not set.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "(unset)";
}

// Whether ALSA_CONFIG_PATH names the run's own configuration: the file in the
// run's folder, or the empty one where that folder's name cannot be given
// to ALSA.
bool OnTheRunsConfiguration() {
  const std::string path = Variable("ALSA_CONFIG_PATH");
  return std::getenv("KESTRUNE_TEST_RUN_FOLDER") != nullptr &&
         (path == Variable("KESTRUNE_TEST_RUN_FOLDER") + "/alsa.conf" || path == "/dev/null");
}

// The tests that misbehave, in the order they run.

TEST(Misbehaving, DISABLED_LeavesTheSystemsConfiguration) {
  unsetenv("ALSA_CONFIG_PATH");
}

// Captures 480 frames from the run's default device.
void CaptureFromTheDefaultDevice() {
  // Never the machine's own default device.
  ASSERT_TRUE(OnTheRunsConfiguration());
  snd_pcm_t* pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, 0), 0);
  std::vector<int16_t> frames(2 * 480);
  EXPECT_EQ(snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 48000,
                               1, 100000),
            0);
  EXPECT_EQ(snd_pcm_readi(pcm, frames.data(), 480), 480);
  snd_pcm_close(pcm);
}

TEST(Misbehaving, DISABLED_CapturesFromTheDefaultDevice) {
  CaptureFromTheDefaultDevice();
}

// The same capture again: the device's record ends as long as it was.
TEST(Misbehaving, DISABLED_CapturesAsMuchAgain) {
  CaptureFromTheDefaultDevice();
}

class MisbehavingSuite : public ::testing::Test {
 public:
  static void TearDownTestSuite() { unsetenv("ALSA_CONFIG_PATH"); }
};

TEST_F(MisbehavingSuite, DISABLED_Passes) {}

TEST(After, DISABLED_FindsTheRunsConfiguration) {
  EXPECT_TRUE(OnTheRunsConfiguration()) << "ALSA_CONFIG_PATH: " << Variable("ALSA_CONFIG_PATH");
}

struct Outcome {
  int status = -1;      // the exit status, -1 where it did not exit
  std::string output;   // its standard output and error
  std::string summary;  // from gtest's "[==========] ... ran." line on
};

// Runs this program on the disabled tests `filter` names, in an environment
// without gtest's variables, and without `dropped` (the folder variable for
// a run of its own).
Outcome RunSelf(const std::string& filter, const std::vector<std::string>& dropped) {
  Outcome outcome;
  const testsupport::TempFolder folder;
  EXPECT_TRUE(folder.Valid());
  const std::string log = folder / "output.txt";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    const std::string name = assignment.substr(0, assignment.find('='));
    bool keep = name.rfind("GTEST_", 0) != 0;
    for (const std::string& drop : dropped)
      keep = keep && name != drop;
    if (keep)
      environment.push_back(assignment);
  }
  std::vector<char*> envp;
  for (std::string& assignment : environment)
    envp.push_back(assignment.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string also = "--gtest_also_run_disabled_tests";
  std::string filterFlag = "--gtest_filter=" + filter;
  std::string color = "--gtest_color=no";
  char* argv[] = {self.data(), also.data(), filterFlag.data(), color.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  if (spawned != 0)
    return outcome;
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status))
    outcome.status = WEXITSTATUS(status);
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  outcome.output = text.str();
  const size_t ran = outcome.output.find(" ran.");
  const size_t start = outcome.output.rfind("[==========] ", ran);
  if (ran != std::string::npos && start != std::string::npos)
    outcome.summary = outcome.output.substr(start);
  return outcome;
}

// Whether gtest's summary lists `failed` among the failures.
bool Lists(const std::string& summary, const std::string& failed) {
  return summary.find("[  FAILED  ] " + failed + "\n") != std::string::npos;
}

// Whether the test `name` ran and passed.
bool Passed(const Outcome& run, const std::string& name) {
  return run.output.find("[       OK ] " + name + " (") != std::string::npos &&
         !Lists(run.summary, name);
}

struct Row {
  const char* name;
  const char* filter;
  const char* failed;  // what the summary lists as failed
  bool captures;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

const Row kRows[] = {
    {"ATestLeavesTheSystemsConfiguration",
     "Misbehaving.DISABLED_LeavesTheSystemsConfiguration:After.*",
     "Misbehaving.DISABLED_LeavesTheSystemsConfiguration", false},
    {"ATestCapturesFromTheDefaultDevice",
     "Misbehaving.DISABLED_CapturesFromTheDefaultDevice:After.*",
     "Misbehaving.DISABLED_CapturesFromTheDefaultDevice", true},
    {"ASecondTestCapturesAsMuchAsTheFirst",
     "Misbehaving.DISABLED_CapturesFromTheDefaultDevice:Misbehaving.DISABLED_CapturesAsMuchAgain:"
     "After.*",
     "Misbehaving.DISABLED_CapturesAsMuchAgain", true},
    {"ASuiteLeavesTheSystemsConfiguration", "MisbehavingSuite.*:After.*",
     "MisbehavingSuite: SetUpTestSuite or TearDownTestSuite", false},
};

class RunGuardTest : public ::testing::TestWithParam<Row> {};

// A run of its own: the misbehaving test is listed in the summary, the test
// after it passes, and the run fails.
TEST_P(RunGuardTest, TheSummaryListsTheTestAndTheTestsAfterItKeepTheRunsConfiguration) {
  const Row& row = GetParam();
  ASSERT_TRUE(OnTheRunsConfiguration()) << Variable("ALSA_CONFIG_PATH");
  if (row.captures && Variable("ALSA_CONFIG_PATH") == "/dev/null")
    GTEST_SKIP() << "the run's configuration refuses every device here";
  const Outcome run = RunSelf(row.filter, {"KESTRUNE_TEST_RUN_FOLDER"});
  ASSERT_FALSE(run.summary.empty()) << run.output;
  EXPECT_TRUE(Lists(run.summary, row.failed)) << run.summary;
  EXPECT_TRUE(Passed(run, "After.DISABLED_FindsTheRunsConfiguration")) << run.output;
  EXPECT_EQ(run.status, 1) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Rows, RunGuardTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A test program that a test starts takes the run's configuration again,
// whatever configuration that test left in the environment it passed on.
TEST(RunGuard, AProgramStartedWithTheSystemsConfigurationRunsOnTheRunsOwn) {
  ASSERT_TRUE(OnTheRunsConfiguration());
  const Outcome run = RunSelf("After.*", {"ALSA_CONFIG_PATH"});
  EXPECT_TRUE(Passed(run, "After.DISABLED_FindsTheRunsConfiguration")) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
