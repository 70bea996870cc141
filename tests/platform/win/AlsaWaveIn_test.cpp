// Waveform-audio input on real ALSA: a file-backed default device reached
// through the wave mapper, the device list of a machine without cards (a
// configuration's own named default device listed there), and devices
// opened while a fresh read of the configuration waits.
#include "platform/win/AlsaWaveIn.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/AlsaMixer.h"
#include "platform/win/DeviceCalls.h"
#include "platform/win/WaveIn.h"
#include "tests/harness/TempFolder.h"
#include "tests/platform/win/AlsaTestConfiguration.h"
#include "tests/platform/win/WaveInTestSupport.h"

namespace {

using kestrune::CaptureDeviceEntry;
using wavein_test::Eventually;
using wavein_test::MakeBuffers;
using wavein_test::PcmFormat;
using wavein_test::Recorder;

constexpr UINT kHeaderSize = sizeof(WAVEHDR);

const std::filesystem::path kConfig = std::filesystem::path(KESTRUNE_TESTS_DIR) / "platform" /
                                      "win" / "data" / "wavein_file_capture.conf";
const std::filesystem::path kLateDefaultConfig = std::filesystem::path(KESTRUNE_TESTS_DIR) /
                                                 "platform" / "win" / "data" /
                                                 "wavein_late_default.conf";
const std::filesystem::path kLateServerConfig = std::filesystem::path(KESTRUNE_TESTS_DIR) /
                                                "platform" / "win" / "data" /
                                                "wavein_late_server.conf";

// Runs every test on the ALSA backend with the test configuration, whose
// default capture device reads the file `infile_`, and gives the process
// back the run's own configuration at its end, whatever configuration the
// test set meanwhile (the system's, for some).
class AlsaWaveInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kConfig)) << kConfig;
    kestrune::SetWaveInBackend(nullptr);
    ASSERT_TRUE(folder_.Valid());
    infile_ = folder_ / "capture.raw";
    ASSERT_TRUE(alsa_test::SetConfigurationPath(kConfig)) << kConfig;
    setenv("KESTRUNE_TEST_INFILE", infile_.c_str(), 1);
  }
  void TearDown() override { unsetenv("KESTRUNE_TEST_INFILE"); }

  std::vector<char> WriteInfile(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<char> content(bytes);
    for (char& c : content)
      c = static_cast<char>(random());
    std::ofstream(infile_, std::ios::binary).write(content.data(), std::streamsize(bytes));
    return content;
  }

  // Opens wave-input `device` (or the mapper) in `format`, and checks that
  // one buffer of `bufferBytes` comes back holding the start of the file
  // (written anew from `seed`).
  void CapturesTheFile(UINT device, const WAVEFORMATEX& format, size_t bufferBytes, uint32_t seed) {
    const std::vector<char> content = WriteInfile(bufferBytes, seed);
    Recorder recorder;
    HWAVEIN handle{};
    ASSERT_EQ(waveInOpen(&handle, device, &format, &Recorder::Callback, recorder.Instance(),
                         CALLBACK_FUNCTION | WAVE_ALLOWSYNC),
              MMSYSERR_NOERROR);
    auto buffers = MakeBuffers(1, bufferBytes);
    ASSERT_EQ(waveInPrepareHeader(handle, &buffers[0]->header, kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(handle, &buffers[0]->header, kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    ASSERT_TRUE(recorder.WaitForData(1));
    EXPECT_TRUE(std::equal(buffers[0]->data.begin(), buffers[0]->data.end(), content.begin()))
        << "the buffer differs from the file";
    ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(handle, &buffers[0]->header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  }

  const alsa_test::ConfigurationPathKeeper keeper_;
  const testsupport::TempFolder folder_;
  std::filesystem::path infile_;
};

struct FileRow {
  const char* name;
  WORD channels;
  DWORD sampleRate;
  WORD bits;
};

void PrintTo(const FileRow& row, std::ostream* os) {
  *os << row.name;
}

const FileRow kFileRows[] = {
    {"Stereo16At11025", 2, 11025, 16},  // what the capture component asks for
    {"Mono8At8000", 1, 8000, 8},       {"Stereo24PackedAt48000", 2, 48000, 24},
    {"Mono32At44100", 1, 44100, 32},   {"ThirtyTwoChannels16", 32, 22050, 16},
};

class AlsaFileTest : public AlsaWaveInTest, public ::testing::WithParamInterface<FileRow> {};

TEST_P(AlsaFileTest, MapperDeliversTheFileExactly) {
  const FileRow& row = GetParam();
  const WAVEFORMATEX format = PcmFormat(row.channels, row.sampleRate, row.bits);
  constexpr size_t kBuffers = 5;
  const size_t bufferBytes = size_t{1024} * format.nBlockAlign;
  const std::vector<char> content = WriteInfile(kBuffers * bufferBytes, row.sampleRate + row.bits);

  Recorder recorder;
  HWAVEIN handle{};
  ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format, &Recorder::Callback, recorder.Instance(),
                       CALLBACK_FUNCTION | WAVE_ALLOWSYNC),
            MMSYSERR_NOERROR);
  // The device is not paced: every buffer is queued before it starts.
  auto buffers = MakeBuffers(kBuffers, bufferBytes);
  for (auto& buffer : buffers) {
    ASSERT_EQ(waveInPrepareHeader(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder.WaitForData(kBuffers));

  const auto returned = recorder.Returned();
  for (size_t i = 0; i < kBuffers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(returned[i].header, &buffers[i]->header);
    EXPECT_EQ(returned[i].bytesRecorded, bufferBytes);
    EXPECT_TRUE(std::equal(buffers[i]->data.begin(), buffers[i]->data.end(),
                           content.begin() + std::ptrdiff_t(i * bufferBytes)))
        << "buffer " << i << " differs from the file";
  }
  kestrune::WaveInStatistics statistics;
  ASSERT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
  EXPECT_EQ(statistics.overruns, 0u);
  EXPECT_FALSE(statistics.deviceLost);

  // Stopped and started again, the device delivers full buffers again.
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  for (auto& buffer : buffers)
    ASSERT_EQ(waveInAddBuffer(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder.WaitForData(2 * kBuffers));
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  for (const auto& again : recorder.Returned())
    EXPECT_EQ(again.bytesRecorded, bufferBytes);

  for (auto& buffer : buffers)
    EXPECT_EQ(waveInUnprepareHeader(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(recorder.Messages().back(), WIM_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Rows, AlsaFileTest, ::testing::ValuesIn(kFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ALSA splits its configuration path at spaces and colons: a configuration
// in a folder whose name holds one (a source tree under "My projects") is
// read all the same, its default device delivering the file.
TEST_F(AlsaWaveInTest, AConfigurationInAFolderWithASpaceOrAColonIsRead) {
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  const size_t bufferBytes = size_t{512} * format.nBlockAlign;
  for (const std::string folder : {"kestrune alsa ", "kestrune:alsa:"}) {
    SCOPED_TRACE(folder);
    const std::filesystem::path dir = folder_ / folder;
    std::filesystem::create_directories(dir);
    const std::filesystem::path config = dir / "file capture.conf";
    std::filesystem::copy_file(kConfig, config, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(alsa_test::SetConfigurationPath(config)) << config;
    CapturesTheFile(WAVE_MAPPER, format, bufferBytes, 11);
    ASSERT_TRUE(alsa_test::SetConfigurationPath(kConfig));
  }
}

// A PCM that the configuration does not define cannot exist; a card that is
// not there now (the system's configuration defines its PCM) may be plugged
// in later: absent.
TEST_F(AlsaWaveInTest, UnknownDeviceFailsCleanly) {
  kestrune::AlsaWaveInBackend backend;
  kestrune::WaveInFormat format;
  const struct {
    const char* pcm;
    bool systemConfiguration;
    MMRESULT result;
  } rows[] = {{"kestrune_no_such_pcm", false, MMSYSERR_BADDEVICEID},
              {"hw:CARD=KestruneNoCard,DEV=0", false, MMSYSERR_BADDEVICEID},
              {"kestrune_no_such_pcm", true, MMSYSERR_BADDEVICEID},
              {"hw:CARD=KestruneNoCard,DEV=0", true, MMSYSERR_NODRIVER}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pcm) + (row.systemConfiguration ? ", system" : ", test"));
    if (row.systemConfiguration)
      unsetenv("ALSA_CONFIG_PATH");
    CaptureDeviceEntry entry;
    entry.name = "Absent";
    entry.pcmName = row.pcm;
    entry.directPcmName = row.pcm;
    std::unique_ptr<kestrune::WaveInStream> stream;
    EXPECT_EQ(backend.Open(&entry, format, /*mayConvert=*/true, stream), row.result);
    EXPECT_EQ(stream, nullptr);
  }
}

// A configuration whose reading waits, as one whose sound-server hook asks
// a stopped server whether it runs: the test configuration's file device,
// and a hook that loads a FIFO, which a read of the configuration opens and
// waits in until the FIFO's writer (the server, here) answers with an empty
// file.
class StallingConfiguration {
 public:
  StallingConfiguration() {
    EXPECT_TRUE(folder_.Valid());
    fifo_ = folder_ / "stall.fifo";
    config_ = folder_ / "stall.conf";
    EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    std::ifstream test(kConfig);
    std::ofstream out(config_);
    out << test.rdbuf() << "\n@hooks [ { func load files [ \"" << fifo_ << "\" ] errors true } ]\n";
    server_ = std::thread([this] {
      while (!done_.load()) {
        // Opens without waiting only while a reader waits in the FIFO.
        if (answering_.load()) {
          const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0)
            close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~StallingConfiguration() {
    answering_ = true;
    // A read still waiting is answered before the server goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done_ = true;
    server_.join();
  }
  const char* Path() const { return config_.c_str(); }
  // The server answers (every read of the configuration goes through), or
  // not (the next read waits).
  void Answer(bool answering) { answering_ = answering; }

 private:
  const testsupport::TempFolder folder_;
  std::string fifo_;
  std::string config_;
  std::atomic<bool> answering_{true};
  std::atomic<bool> done_{false};
  std::thread server_;
};

// After the configuration is freed while its sound server does not answer,
// every ALSA open waits behind the first read of it, a card's device too (the
// file device stands in for one). A device open already keeps capturing; a
// device opened now is handed out lost within the deadline and captures once
// the server answers; the configuration is not freed again while that read
// is in flight, and freeing it never waits.
TEST_F(AlsaWaveInTest, ADeviceOpenedWhileAFreshReadOfTheConfigurationWaitsCapturesOnceItAnswers) {
  StallingConfiguration configuration;
  ASSERT_TRUE(alsa_test::SetConfigurationPath(configuration.Path()));
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  const size_t bufferBytes = size_t{256} * format.nBlockAlign;
  WriteInfile(64 * bufferBytes, 7);
  constexpr auto kBound = kestrune::kDeviceCallDeadline + std::chrono::milliseconds(1000);

  // The open device re-adds each buffer it returns, so its input keeps coming.
  Recorder running;
  HWAVEIN first{};
  std::atomic<bool> keepAdding{true};
  running.onData = [&](WAVEHDR* header) {
    if (keepAdding.load())
      waveInAddBuffer(first, header, kHeaderSize);
  };
  ASSERT_EQ(waveInOpen(&first, WAVE_MAPPER, &format, &Recorder::Callback, running.Instance(),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  auto firstBuffers = MakeBuffers(2, bufferBytes);
  for (auto& buffer : firstBuffers) {
    ASSERT_EQ(waveInPrepareHeader(first, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(first, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(first), MMSYSERR_NOERROR);
  ASSERT_TRUE(running.WaitForData(1));

  configuration.Answer(false);
  ASSERT_TRUE(kestrune::RereadAlsaConfigurationWhenIdle());
  Recorder late;
  HWAVEIN second{};
  auto took = std::chrono::steady_clock::now();
  ASSERT_EQ(waveInOpen(&second, WAVE_MAPPER, &format, &Recorder::Callback, late.Instance(),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - took, kBound);
  kestrune::WaveInStatistics statistics;
  ASSERT_EQ(kestrune::GetWaveInStatistics(second, statistics), MMSYSERR_NOERROR);
  EXPECT_TRUE(statistics.deviceLost) << "the open went through a waiting read";
  auto secondBuffers = MakeBuffers(2, bufferBytes);
  for (auto& buffer : secondBuffers) {
    ASSERT_EQ(waveInPrepareHeader(second, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(second, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  }
  took = std::chrono::steady_clock::now();
  EXPECT_EQ(waveInStart(second), MMSYSERR_NODRIVER);
  EXPECT_LT(std::chrono::steady_clock::now() - took, kBound);
  took = std::chrono::steady_clock::now();
  EXPECT_FALSE(kestrune::RereadAlsaConfigurationWhenIdle()) << "a read of it is in flight";
  EXPECT_LT(std::chrono::steady_clock::now() - took, std::chrono::milliseconds(100));
  const size_t before = running.DataCount();
  EXPECT_TRUE(Eventually([&] { return running.DataCount() > before + 4; }))
      << "the device open before the free stopped capturing";
  EXPECT_EQ(late.DataCount(), 0u);

  configuration.Answer(true);
  EXPECT_TRUE(late.WaitForData(2)) << "the device did not capture once the server answered";
  ASSERT_EQ(kestrune::GetWaveInStatistics(second, statistics), MMSYSERR_NOERROR);
  EXPECT_FALSE(statistics.deviceLost);

  keepAdding = false;
  for (auto [handle, buffers] :
       {std::pair{first, &firstBuffers}, std::pair{second, &secondBuffers}}) {
    ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
    for (auto& buffer : *buffers)
      EXPECT_EQ(waveInUnprepareHeader(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  }
  EXPECT_TRUE(Eventually([] { return kestrune::AbandonedDeviceCallCount() == 0; }));
}

bool MachineHasASoundCard() {
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

// Whether the process's own reading of ALSA's configuration (the one
// snd_pcm_open uses) defines the default device.
bool ProcessConfigurationDefinesDefault() {
  snd_config_t* top = nullptr;
  if (snd_config_update_ref(&top) < 0 || top == nullptr)
    return false;
  snd_config_t* node = nullptr;
  const bool defined = snd_config_search(top, "pcm.default", &node) >= 0;
  snd_config_unref(top);
  return defined;
}

// `default` is settled by a hook when the configuration is read: an open of
// `default` after a failed one reads it afresh, so that a sound server
// started since is found, but on a reading of its own: the process's
// configuration, and the plug-ins loaded for it, stay in place (a plug-in
// unloaded and loaded again may keep what it set up the first time, at
// every retry while a server is away).
TEST_F(AlsaWaveInTest, DefaultIsReadAfreshAfterAFailedOpenLeavingTheProcessConfiguration) {
  ASSERT_TRUE(alsa_test::SetConfigurationPath(kLateDefaultConfig)) << kLateDefaultConfig;
  unsetenv("KESTRUNE_TEST_LATE_DEFAULT");
  WriteInfile(4096, 7);
  kestrune::AlsaWaveInBackend backend;
  kestrune::WaveInFormat format;
  std::unique_ptr<kestrune::WaveInStream> stream;
  EXPECT_NE(backend.Open(nullptr, format, /*mayConvert=*/true, stream), MMSYSERR_NOERROR);
  EXPECT_EQ(stream, nullptr);
  EXPECT_FALSE(ProcessConfigurationDefinesDefault());

  // The "server" starts: the hook now finds the file defining `default`.
  setenv("KESTRUNE_TEST_LATE_DEFAULT", kConfig.c_str(), 1);
  EXPECT_EQ(backend.Open(nullptr, format, /*mayConvert=*/true, stream), MMSYSERR_NOERROR);
  EXPECT_NE(stream, nullptr);
  stream.reset();
  EXPECT_FALSE(ProcessConfigurationDefinesDefault())
      << "the process's configuration was freed and read again";
  unsetenv("KESTRUNE_TEST_LATE_DEFAULT");
}

// A listing after one that found nothing reads the configuration again when
// a sound server started since defines its device (the name hints come from
// the process's reading), and only then: the process's reading, and the
// plug-ins loaded for it, stay while nothing changed.
TEST_F(AlsaWaveInTest, AListingAfterAnEmptyOneReadsTheConfigurationAgainOnlyWhenItChanged) {
  if (MachineHasASoundCard())
    GTEST_SKIP() << "this machine has a sound card";
  ASSERT_TRUE(alsa_test::SetConfigurationPath(kLateDefaultConfig)) << kLateDefaultConfig;
  unsetenv("KESTRUNE_TEST_LATE_DEFAULT");
  kestrune::AlsaWaveInBackend backend;
  EXPECT_TRUE(backend.ListDevices().empty());
  // Held, the process's reading cannot be freed: a new one is another node.
  snd_config_t* held = nullptr;
  ASSERT_GE(snd_config_update_ref(&held), 0);
  EXPECT_TRUE(backend.ListDevices().empty());
  snd_config_t* now = nullptr;
  ASSERT_GE(snd_config_update_ref(&now), 0);
  EXPECT_EQ(now, held) << "the configuration was read again though nothing changed";
  snd_config_unref(now);

  setenv("KESTRUNE_TEST_LATE_DEFAULT", kLateServerConfig.c_str(), 1);  // the server starts
  const std::vector<CaptureDeviceEntry> entries = backend.ListDevices();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Late Server");
  EXPECT_TRUE(entries[0].soundServer);
  snd_config_unref(held);
  unsetenv("KESTRUNE_TEST_LATE_DEFAULT");
}

TEST_F(AlsaWaveInTest, WithoutCardsTheListHoldsNoCardEntriesAndNothingFails) {
  if (MachineHasASoundCard())
    GTEST_SKIP() << "this machine has a sound card";

  // The test configuration defines no server device and no card devices:
  // nothing is listed, and every device number is refused.
  EXPECT_TRUE(kestrune::ListAlsaCaptureDevices().empty());
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  WAVEINCAPSA caps{};
  EXPECT_EQ(waveInGetDevCapsA(0, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  HWAVEIN handle{};
  EXPECT_EQ(waveInOpen(&handle, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(handle, HWAVEIN{});
}

// Configurations of the test's own whose default device names itself in a
// hint, as the test tone's does (a file over a null device), or is a sound
// server's: on a machine without cards, the first is the one device listed,
// named by its hint, without mixer lines, and captures; a server's default
// lists nothing, whether or not its server runs.
// The file capture of wavein_file_capture.conf, with `hint` inside.
std::string FileDefault(const std::string& hint) {
  return "pcm.!default {\n"
         "  type file\n"
         "  slave.pcm { type null }\n"
         "  file \"/dev/null\"\n"
         "  infile { @func getenv vars [ KESTRUNE_TEST_INFILE ] default \"/dev/null\" }\n"
         "  format \"raw\"\n" +
         hint + "}\n";
}

struct NamedDefaultRow {
  const char* name;
  std::string configuration;
  std::vector<std::string> listed;
};

const NamedDefaultRow kNamedDefaultRows[] = {
    {"FileNamedByItsHint",
     FileDefault("hint { show on description \"Signal de test 997 Hz / 443 Hz\" }\n"),
     {"Signal de test 997 Hz / 443 Hz"}},
    {"FileWithoutHint", FileDefault(""), {}},
    {"PulseDefault",
     "pcm.!default { type pulse hint { show on description \"Default ALSA Output\" } }\n",
     {}},
    {"PipewireDefault",
     "pcm.!default { type pipewire hint { show on description \"Default ALSA Output\" } }\n",
     {}},
};

void PrintTo(const NamedDefaultRow& row, std::ostream* os) {
  *os << row.name;
}

class NamedDefaultTest : public AlsaWaveInTest,
                         public ::testing::WithParamInterface<NamedDefaultRow> {};

TEST_P(NamedDefaultTest, IsListedAloneWhereNothingElseIs) {
  if (MachineHasASoundCard())
    GTEST_SKIP() << "this machine has a sound card";
  const NamedDefaultRow& row = GetParam();
  const std::filesystem::path config = folder_ / "named default.conf";
  std::ofstream(config) << row.configuration;
  ASSERT_TRUE(alsa_test::SetConfigurationPath(config)) << config;
  kestrune::SetWaveInBackend(nullptr);

  const std::vector<CaptureDeviceEntry> entries = kestrune::ListAlsaCaptureDevices();
  std::vector<std::string> names;
  for (const CaptureDeviceEntry& entry : entries)
    names.push_back(entry.name);
  EXPECT_EQ(names, row.listed);
  if (entries.size() != 1)
    return;
  EXPECT_TRUE(kestrune::AlsaMixerControls(entries[0]).empty()) << "it has mixer lines";

  // Listed as wave-input device 0, which captures the file.
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  WAVEINCAPSA caps{};
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(caps.szPname), row.listed[0]);
  const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
  CapturesTheFile(0, format, size_t{1024} * format.nBlockAlign, 13);
}

INSTANTIATE_TEST_SUITE_P(Rows, NamedDefaultTest, ::testing::ValuesIn(kNamedDefaultRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
