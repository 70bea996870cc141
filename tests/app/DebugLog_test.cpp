// The trace log's bytes, its fall-back folder, and silence while the switch is
// off.
#include "app/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/AppState.h"
#include "tests/harness/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF pairs that the line checks below depend on.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DebugLogTest : public ::testing::Test {
 protected:
  // The executable path is given as a file inside root_/bin, so the log's first choice lies in a
  // folder that exists. XDG_STATE_HOME points into the temporary folder, so the fall-back folder
  // is also created there.
  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    root_ = folder_.Path();
    fs::create_directories(root_ / "bin");
    InitPaths((root_ / "bin" / "kestrune").string());
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  }
  // Closes the log and turns the switch off, so no open log or enabled state carries over into the
  // next test.
  void TearDown() override {
    CloseDebugLog();
    DebugEnabled = false;
    unsetenv("XDG_STATE_HOME");
  }
  const testsupport::TempFolder folder_;
  fs::path root_;
};

// Two runs. In the first, the first message creates the file (tag, creation line and rules) and
// opens it. The separator writes a rule. In the second, the message after the close reopens the
// same file and appends to it.
TEST_F(DebugLogTest, FreshLogThenASecondRun) {
  DebugEnabled = true;
  DebugLog("[AudioIn1] Devices searching...");
  WriteDebugLogSeparator();
  DebugLog("deux");
  CloseDebugLog();
  DebugLog("trois");  // the next run's first message
  CloseDebugLog();
  const std::string rule(47, '-');
  // Each line: a rule, the product tag, or a non-empty date, " : " and the text.
  const std::vector<std::string> expected = {"[Velmora]",
                                             " : Creation fichier traçage / debug",
                                             rule,
                                             rule,
                                             " : Ouverture fichier traçage / debug",
                                             rule,
                                             " : [AudioIn1] Devices searching...",
                                             rule,
                                             " : deux",
                                             rule,
                                             " : Ouverture fichier traçage / debug",
                                             rule,
                                             " : trois"};
  const std::string bytes = ReadAll(LogPath);
  std::vector<std::string> lines;
  size_t from = 0;
  // Each CR LF ends one line. Text after the last CR LF is never collected, which is why from must
  // end at the file's size.
  for (size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", from)) {
    lines.push_back(bytes.substr(from, end - from));
    from = end + 2;
  }
  EXPECT_EQ(from, bytes.size()) << "the last line ends in CR LF";
  ASSERT_EQ(lines.size(), expected.size()) << bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& want = expected[i];
    // Lines expected to start with " : " carry a date of varying text in front. They are matched
    // on their ending, must be longer than that ending (a non-empty date), and may not hold a
    // stray CR or LF.
    if (want.rfind(" : ", 0) == 0) {
      ASSERT_GT(lines[i].size(), want.size());
      EXPECT_EQ(lines[i].substr(lines[i].size() - want.size()), want);
      EXPECT_EQ(lines[i].find_first_of("\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(lines[i], want);
    }
  }
}

// With the switch off, creating, opening, writing and separating leave neither a log file nor the
// state folder behind.
TEST_F(DebugLogTest, SwitchOffWritesNothing) {
  DebugEnabled = false;
  CreateDebugLog();
  OpenDebugLog();
  DebugLog("rien");
  WriteDebugLogSeparator();
  CloseDebugLog();
  EXPECT_FALSE(DebugLogOpen);
  EXPECT_FALSE(fs::exists(LogPath));
  EXPECT_FALSE(fs::exists(root_ / "state"));
}

TEST_F(DebugLogTest, UnusableExecutableFolderSendsTheLogToTheStateFolder) {
  // A plain file where the folder should be: no one, root included, can
  // create a file in it.
  fs::remove_all(root_ / "bin");
  // The folder is replaced by a plain file of the same name.
  std::ofstream(root_ / "bin") << "not a folder";
  DebugEnabled = true;
  DebugLog("ailleurs");
  CloseDebugLog();
  // The fall-back file lies at <XDG_STATE_HOME>/kestrune/kestrune.log.
  const fs::path fallback = root_ / "state" / "kestrune" / "kestrune.log";
  ASSERT_TRUE(fs::exists(fallback));
  EXPECT_NE(ReadAll(fallback).find(" : ailleurs\r\n"), std::string::npos);
}

}  // namespace
