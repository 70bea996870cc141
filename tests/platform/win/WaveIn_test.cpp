// Waveform-audio input on the scripted backend, the format reader, and the
// device-list rules.
#include "platform/win/WaveIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ScriptedWaveIn.h"
#include "platform/win/WaveInBackend.h"
#include "tests/platform/win/WaveInTestSupport.h"

namespace {

using kestrune::AlsaCard;
using kestrune::AlsaPcmHint;
using kestrune::CaptureDeviceEntry;
using kestrune::ScriptedDeviceScript;
using kestrune::ScriptedWaveInBackend;
using kestrune::WaveInFormat;
using kestrune::WaveInStatistics;
using kestrune::WaveSampleFormat;
using wavein_test::ExtensibleFormat;
using wavein_test::HoldsCountingSignal;
using wavein_test::MakeBuffers;
using wavein_test::PcmFormat;
using wavein_test::Recorder;
using wavein_test::TestBuffer;

// The header size passed as the size argument of every header call; one header call passes one
// byte less to check that a short size is refused.
constexpr UINT kHeaderSize = sizeof(WAVEHDR);

// ---------------------------------------------------------------------------
// The device list rules, over tables of what ALSA would report.

struct ExpectedEntry {
  // The name the listing must produce: never empty, at most 31 bytes, and unique ignoring case.
  std::string name;
  // The PCM the entry opens: a server's own name, "default", or a plughw name for a card device.
  std::string pcmName;
};

// One listing case: the hints and cards as ALSA would report them, which server PCMs answer when
// probed, and the entries expected, in order.
struct ListingRow {
  const char* name;
  std::vector<AlsaPcmHint> hints;
  std::vector<AlsaCard> cards;
  // Names for which the probe lambda answers true; every other probe name is treated as a server
  // that is silent.
  std::set<std::string> answeringServers;
  std::vector<ExpectedEntry> expected;
};

// Capture-capable server hints; the test reads each hint's `name` and `capture`, and the listed
// name comes from the first line of the description.
const AlsaPcmHint kPulseHint{"pulse", "PulseAudio Sound Server", true};
const AlsaPcmHint kPipewireHint{"pipewire", "PipeWire Sound Server", true};

// Builds a card from its index, id, name and devices; each device is a device number and its name.
AlsaCard Card(int index, std::string id, std::string name,
              std::vector<kestrune::AlsaCardDevice> devices) {
  return AlsaCard{index, std::move(id), std::move(name), std::move(devices)};
}

// Server hints give at most one entry, listed first and only when the probe answers; when both
// pulse and pipewire answer, pipewire is listed whatever the hint order. Card devices follow,
// sorted by card index and then device number, and a repeated device number keeps its first name
// ("B", not "B again"). Each card entry is named "card: device" and opened as
// plughw:CARD=id,DEV=n. An empty id falls back to "plughw:3,0" and "Card 3". A blank card name
// falls back to the id, and device names are trimmed: "\tLine\n" gives "Id4: Line".
const ListingRow kListingRows[] = {
    {"NothingThere", {{"null", "Discard all samples", true}}, {}, {}, {}},
    {"ServerFirstWhenItAnswers",
     {kPulseHint},
     {Card(0, "PCH", "HDA Intel PCH", {{0, "ALC892 Analog"}})},
     {"pulse"},
     {{"PulseAudio Sound Server", "pulse"},
      {"HDA Intel PCH: ALC892 Analog", "plughw:CARD=PCH,DEV=0"}}},
    {"SilentServerMakesNoEntry",
     {kPulseHint},
     {Card(0, "PCH", "HDA Intel PCH", {{0, "ALC892 Analog"}})},
     {},
     {{"HDA Intel PCH: ALC892 Analog", "plughw:CARD=PCH,DEV=0"}}},
    {"OneServerEntryPipewirePreferred",
     {kPulseHint, kPipewireHint},
     {},
     {"pulse", "pipewire"},
     {{"PipeWire Sound Server", "pipewire"}}},
    {"PulseWhenPipewireSilent",
     {kPipewireHint, kPulseHint},
     {},
     {"pulse"},
     {{"PulseAudio Sound Server", "pulse"}}},
    {"ServerWithoutHintNotProbed", {}, {}, {"pulse", "pipewire"}, {}},
    {"PlaybackOnlyServerHintSkipped", {{"pulse", "PulseAudio", false}}, {}, {"pulse"}, {}},
    {"ServerNamedAfterFirstDescriptionLine",
     {{"pulse", "Playback/recording\nthrough the server", true}},
     {},
     {"pulse"},
     {{"Playback/recording", "pulse"}}},
    {"AliasHintsMakeNoEntries",
     {{"sysdefault:CARD=PCH", "HDA Intel PCH\nDefault Audio Device", true},
      {"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nFront output", false},
      {"dsnoop:CARD=PCH,DEV=0", "HDA Intel PCH\nDirect sample snooping", true},
      {"hw:CARD=PCH,DEV=0", "HDA Intel PCH\nDirect hardware", true},
      {"plughw:CARD=PCH,DEV=0", "HDA Intel PCH\nHardware with conversions", true}},
     {Card(0, "PCH", "HDA Intel PCH", {{0, "ALC892 Analog"}, {2, "ALC892 Alt"}})},
     {},
     {{"HDA Intel PCH: ALC892 Analog", "plughw:CARD=PCH,DEV=0"},
      {"HDA Intel PCH: ALC892 Alt", "plughw:CARD=PCH,DEV=2"}}},
    {"CardsAndDevicesInNumberOrderDuplicatesDropped",
     {},
     {Card(2, "Mic", "USB Mic", {{1, "B"}, {0, "A"}, {1, "B again"}}),
      Card(0, "PCH", "HDA", {{0, "Analog"}})},
     {},
     {{"HDA: Analog", "plughw:CARD=PCH,DEV=0"},
      {"USB Mic: A", "plughw:CARD=Mic,DEV=0"},
      {"USB Mic: B", "plughw:CARD=Mic,DEV=1"}}},
    {"LongNamesCutTo31BytesAndNumbered",
     {},
     {Card(0, "A", "USB Audio Device With A Long Name", {{0, "USB Audio"}}),
      Card(1, "B", "USB Audio Device With A Long Name", {{0, "USB Audio"}})},
     {},
     {{"USB Audio Device With A Long Na", "plughw:CARD=A,DEV=0"},
      {"USB Audio Device With A Lon (2)", "plughw:CARD=B,DEV=0"}}},
    {"NamesUniqueIgnoringCase",
     {},
     {Card(0, "A", "Mic", {{0, ""}}), Card(1, "B", "MIC", {{0, ""}})},
     {},
     {{"Mic", "plughw:CARD=A,DEV=0"}, {"MIC (2)", "plughw:CARD=B,DEV=0"}}},
    {"DefaultIsReservedForTheMapper",
     {},
     {Card(0, "Default", "default", {{0, ""}})},
     {},
     {{"default (2)", "plughw:CARD=Default,DEV=0"}}},
    {"Utf8CharacterNotSplit",
     // 30 ASCII bytes, then a two-byte character that would end at byte 32.
     {},
     {Card(0, "X", "abcdefghijklmnopqrstuvwxyz0123\xC3\xA9", {{0, ""}})},
     {},
     {{"abcdefghijklmnopqrstuvwxyz0123", "plughw:CARD=X,DEV=0"}}},
    {"MissingNamesFallBack",
     {},
     {Card(3, "", "", {{0, ""}}), Card(4, "Id4", " \t", {{1, "\tLine\n"}})},
     {},
     {{"Card 3", "plughw:3,0"}, {"Id4: Line", "plughw:CARD=Id4,DEV=1"}}},
};

// Lets gtest print a failing row by its name instead of dumping its bytes.
void PrintTo(const ListingRow& row, std::ostream* os) {
  *os << row.name;
}

// Each row runs as its own test; no backend is installed, since the listing only reads the tables
// it is given.
class ListingTest : public ::testing::TestWithParam<ListingRow> {};

TEST_P(ListingTest, FollowsTheRules) {
  const ListingRow& row = GetParam();
  std::vector<std::string> probed;
  // The probe is called with a server PCM name and answers whether that server responds; `probed`
  // keeps every call in order so the probing rules can be checked afterwards. The last argument is
  // left empty here; DefaultDeviceTest uses it for the configuration's default type.
  const auto entries = kestrune::ListCaptureDevices(row.hints, row.cards,
                                                    [&](const std::string& pcm) {
                                                      probed.push_back(pcm);
                                                      return row.answeringServers.count(pcm) != 0;
                                                    },
                                                    {});

  // ASSERT rather than EXPECT, because the loop below indexes `row.expected` by the entry count.
  ASSERT_EQ(entries.size(), row.expected.size());
  std::set<std::string> lowered;
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].name, row.expected[i].name);
    EXPECT_EQ(entries[i].pcmName, row.expected[i].pcmName);
    // An entry is a server entry exactly when it carries no card, meaning its card index is
    // negative.
    EXPECT_EQ(entries[i].soundServer, entries[i].cardIndex < 0);
    if (!entries[i].soundServer) {
      // Card entries open the plughw PCM, and their direct name swaps that 7-byte "plughw:" prefix
      // for "hw:". For example, "plughw:CARD=PCH,DEV=0" becomes "hw:CARD=PCH,DEV=0", and
      // "plughw:3,0" becomes "hw:3,0".
      EXPECT_EQ(entries[i].directPcmName, "hw:" + entries[i].pcmName.substr(7));
    }
    EXPECT_FALSE(entries[i].name.empty());
    // Names that are too long are cut to 31 bytes, as with "USB Audio Device With A Long Na". A
    // clash then adds " (2)", so the base is cut to 27 bytes ("...With A Lon") to keep the total
    // at 31. A cut never splits a UTF-8 character: 30 ASCII bytes plus a two-byte character would
    // reach 32 bytes, so the whole character is dropped and the name keeps 30 bytes.
    EXPECT_LE(entries[i].name.size(), 31u);
    std::string lower = entries[i].name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // `lowered` holds every name seen so far in lower case, and a failed insert means a clash.
    // This is why "Mic" and "MIC" end up as "Mic" and "MIC (2)", and why a card named "default"
    // becomes "default (2)": that name stays the mapper's.
    EXPECT_TRUE(lowered.insert(lower).second) << "duplicate name " << entries[i].name;
  }
  // Only listed, capture-capable server PCMs are probed, and none after the
  // first that answers.
  for (const std::string& pcm : probed) {
    // Only pulse or pipewire are ever probed. A name that answers but has no capture hint is never
    // probed and never listed, as in the rows whose server has no hint or only a playback hint.
    EXPECT_TRUE(pcm == "pulse" || pcm == "pipewire") << pcm;
    EXPECT_TRUE(std::any_of(row.hints.begin(), row.hints.end(),
                            [&](const AlsaPcmHint& h) { return h.name == pcm && h.capture; }));
  }
  // When a server entry is listed, the last probe made was for that server, so probing goes no
  // further once the listed server has answered.
  if (!entries.empty() && entries[0].soundServer) {
    // Guarded by the check above: when a server entry is first, at least one probe happened, so
    // `back()` has an element.
    EXPECT_EQ(probed.back(), entries[0].pcmName);
  }
}

// Tests are named after `row.name`, for example Rows/ListingTest.FollowsTheRules/NothingThere, so
// row names must stay unique and consist only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ListingTest, ::testing::ValuesIn(kListingRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration's own `default` device, where nothing else is listed:
// named by its hint, unless it is a sound server's (a server that has not
// answered yet must leave the list empty, to be listed again).

struct DefaultDeviceRow {
  // Each field holds what its ListingRow namesake holds; the extra field is the configuration's
  // type for `default`.
  const char* name;
  std::vector<AlsaPcmHint> hints;
  std::vector<AlsaCard> cards;
  std::set<std::string> answeringServers;
  std::string defaultType;  // "" where the configuration defines none
  // Expected entries, in order; an empty list means nothing at all is listed.
  std::vector<ExpectedEntry> expected;
};

// The configuration's own `default` PCM, capture-capable; its entry takes the first description
// line, "Test tone".
const AlsaPcmHint kToneHint{"default", "Test tone\nfrom a FIFO", true};

// `default` is listed only when no card entry and no answering server is listed. It is never
// listed when its type is pulse or pipewire (the server's own default, which must wait for that
// server to answer), when its type is unknown (""), when it has no hint, or when its hint is
// playback-only. A hint described as "Default" still clashes, ignoring case, with the mapper's
// reserved name, so it gets "Default (2)".
const DefaultDeviceRow kDefaultDeviceRows[] = {
    {"ListedWhenNothingElseIs", {kToneHint}, {}, {}, "file", {{"Test tone", "default"}}},
    {"ListedBesideASilentServer",
     {kPulseHint, kToneHint},
     {},
     {},
     "plug",
     {{"Test tone", "default"}}},
    {"NotBesideAServerThatAnswers",
     {kPulseHint, kToneHint},
     {},
     {"pulse"},
     "file",
     {{"PulseAudio Sound Server", "pulse"}}},
    {"NotBesideACard",
     {kToneHint},
     {Card(0, "PCH", "HDA Intel PCH", {{0, "ALC892 Analog"}})},
     {},
     "file",
     {{"HDA Intel PCH: ALC892 Analog", "plughw:CARD=PCH,DEV=0"}}},
    {"NotWhenItIsPulse",
     {kPulseHint, {"default", "Default ALSA Output (currently PulseAudio Sound Server)", true}},
     {},
     {},
     "pulse",
     {}},
    {"NotWhenItIsPipewire",
     {kPipewireHint, {"default", "Default ALSA Output (currently PipeWire Media Server)", true}},
     {},
     {},
     "pipewire",
     {}},
    {"NotWhenItsTypeIsUnknown", {kToneHint}, {}, {}, "", {}},
    {"NotWithoutAHint", {{"null", "Discard all samples", true}}, {}, {}, "file", {}},
    {"NotWhenItsHintIsPlaybackOnly", {{"default", "Test tone", false}}, {}, {}, "file", {}},
    {"DefaultNameStaysTheMappers",
     {{"default", "Default", true}},
     {},
     {},
     "file",
     {{"Default (2)", "default"}}},
};

void PrintTo(const DefaultDeviceRow& row, std::ostream* os) {
  *os << row.name;
}

class DefaultDeviceTest : public ::testing::TestWithParam<DefaultDeviceRow> {};

TEST_P(DefaultDeviceTest, IsListedAloneAndNeverForAServer) {
  const DefaultDeviceRow& row = GetParam();
  // The last argument is called to learn the type the configuration gives `default`; the row's
  // defaultType answers it.
  const auto entries = kestrune::ListCaptureDevices(
      row.hints, row.cards,
      [&](const std::string& pcm) { return row.answeringServers.count(pcm) != 0; },
      [&] { return row.defaultType; });

  ASSERT_EQ(entries.size(), row.expected.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].name, row.expected[i].name);
    EXPECT_EQ(entries[i].pcmName, row.expected[i].pcmName);
    // The checks below apply only to the `default` entry; any card or server entries in the row
    // are checked by name and PCM alone.
    if (entries[i].pcmName == "default") {
      // Opened as it is either way; neither the server's nor a card's.
      EXPECT_EQ(entries[i].directPcmName, "default");
      EXPECT_FALSE(entries[i].soundServer);
      EXPECT_EQ(entries[i].cardIndex, -1);
      EXPECT_EQ(entries[i].device, -1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DefaultDeviceTest, ::testing::ValuesIn(kDefaultDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Format headers.

struct FormatRow {
  // Output fields are compared only when `accepted` is true; refused rows leave them zero.
  const char* name;
  std::vector<uint8_t> header;  // the bytes handed over
  bool accepted;
  WaveSampleFormat sampleFormat;
  uint32_t channels;
  // For extensible headers this is wValidBitsPerSample; for plain PCM it equals the container
  // width.
  uint32_t validBits;
};

// The object's raw bytes, padding included, exactly as the reader would be handed them.
template <class T>
std::vector<uint8_t> Bytes(const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return std::vector<uint8_t>(p, p + sizeof(T));
}

// Takes the value by copy, applies one edit and returns its bytes, so a row can break one field of
// an otherwise valid header.
template <class T, class F>
std::vector<uint8_t> Edited(T value, F edit) {
  edit(value);
  return Bytes(value);
}

// Accepted: PCM containers of 8, 16, 24 or 32 bits with 1 to 32 channels. An 8-bit container reads
// as Unsigned8, 24 as packed, and extensible headers report their valid bits when these fit the
// container (20 in 24). Refused: 0 or 33 channels, a 12-bit container, a zero rate, or a wrong
// block align. For example, PcmFormat(2, 8000, 16) sets 16/8*2 = 4, and the row writes 2. Also
// refused: any other format tag, an extensible header whose cbSize is below its 22 extra bytes, an
// unaccepted SubFormat, and valid bits of zero or above the container.
const FormatRow kFormatRows[] = {
    {"Pcm16Stereo", Bytes(PcmFormat(2, 11025, 16)), true, WaveSampleFormat::Signed16, 2, 16},
    {"Pcm8Mono", Bytes(PcmFormat(1, 8000, 8)), true, WaveSampleFormat::Unsigned8, 1, 8},
    {"Pcm24Packed", Bytes(PcmFormat(2, 48000, 24)), true, WaveSampleFormat::Signed24Packed, 2, 24},
    {"Pcm32With32Channels", Bytes(PcmFormat(32, 44100, 32)), true, WaveSampleFormat::Signed32, 32,
     32},
    {"Extensible20In24", Bytes(ExtensibleFormat(2, 44100, 24, 20)), true,
     WaveSampleFormat::Signed24Packed, 2, 20},
    {"Extensible16", Bytes(ExtensibleFormat(2, 11025, 16, 16)), true, WaveSampleFormat::Signed16, 2,
     16},
    {"ThirtyThreeChannels", Bytes(PcmFormat(33, 8000, 16)), false, {}, 0, 0},
    {"NoChannels", Bytes(PcmFormat(0, 8000, 16)), false, {}, 0, 0},
    {"TwelveBitContainer", Bytes(PcmFormat(1, 8000, 12)), false, {}, 0, 0},
    {"RateZero", Bytes(PcmFormat(2, 0, 16)), false, {}, 0, 0},
    {"BlockAlignWrong",
     Edited(PcmFormat(2, 8000, 16), [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }),
     false,
     {},
     0,
     0},
    {"FloatTag",
     Edited(PcmFormat(2, 8000, 32), [](WAVEFORMATEX& f) { f.wFormatTag = 3; }),
     false,
     {},
     0,
     0},
    {"ExtensibleExtraTooShort",
     Edited(ExtensibleFormat(2, 8000, 16, 16),
            [](WAVEFORMATEXTENSIBLE& f) { f.Format.cbSize = 0; }),
     false,
     {},
     0,
     0},
    {"ExtensibleFloatSubFormat",
     Edited(ExtensibleFormat(2, 8000, 32, 32),
            [](WAVEFORMATEXTENSIBLE& f) {
              f.SubFormat = TGUID::Parse("{00000003-0000-0010-8000-00AA00389B71}");
            }),
     false,
     {},
     0,
     0},
    {"ExtensibleValidBitsAboveContainer",
     Bytes(ExtensibleFormat(2, 8000, 16, 17)),
     false,
     {},
     0,
     0},
    {"ExtensibleNoValidBits", Bytes(ExtensibleFormat(2, 8000, 16, 0)), false, {}, 0, 0},
};

void PrintTo(const FormatRow& row, std::ostream* os) {
  *os << row.name;
}

class FormatTest : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatTest, IsReadOrRefused) {
  const FormatRow& row = GetParam();
  // Copied one byte off alignment: the reader must not rely on it.
  std::vector<uint8_t> storage(row.header.size() + 1);
  std::copy(row.header.begin(), row.header.end(), storage.begin() + 1);
  // The reader gets a pointer to storage + 1, so any field read that assumes alignment is
  // exercised here.
  const auto* header = reinterpret_cast<const WAVEFORMATEX*>(storage.data() + 1);

  WaveInFormat parsed;
  // 99 is a sentinel; after a refusal it must still be there.
  parsed.channels = 99;
  // ParseWaveFormat answers whether it accepted the header, and fills `parsed` only when it did.
  ASSERT_EQ(kestrune::ParseWaveFormat(*header, parsed), row.accepted);
  if (!row.accepted) {
    EXPECT_EQ(parsed.channels, 99u) << "a refused header must leave the output alone";
    return;
  }
  EXPECT_EQ(parsed.sampleFormat, row.sampleFormat);
  EXPECT_EQ(parsed.channels, row.channels);
  EXPECT_EQ(parsed.validBits, row.validBits);
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatTest, ::testing::ValuesIn(kFormatRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The calls, on scripted devices.

class WaveInTest : public ::testing::Test {
 protected:
  // Device ids follow the order of `devices`, from 0 up; the optional script stands for the
  // mapper. The backend is kept in `backend_` so tests can read its counters. Calling Install
  // again replaces the backend for every later call.
  void Install(std::vector<ScriptedDeviceScript> devices,
               std::optional<ScriptedDeviceScript> mapper = std::nullopt) {
    backend_ = std::make_shared<ScriptedWaveInBackend>(std::move(devices), std::move(mapper));
    kestrune::SetWaveInBackend(backend_);
  }
  // Clears the installed backend so the next test does not run against this one's scripted
  // devices.
  void TearDown() override { kestrune::SetWaveInBackend(nullptr); }

  // Opens through the wave mapper with the recorder as callback.
  HWAVEIN Open(const WAVEFORMATEX& format, UINT deviceId = WAVE_MAPPER) {
    // Starts out null; a failed open leaves it null, and it is returned as it stands.
    HWAVEIN handle{};
    // EXPECT rather than ASSERT, so a failed open is reported and the caller still gets a handle
    // back.
    EXPECT_EQ(waveInOpen(&handle, deviceId, &format, &Recorder::Callback, recorder_.Instance(),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return handle;
  }

  static void PrepareAndAdd(HWAVEIN handle, TestBuffer& buffer) {
    // An ASSERT inside a void helper only returns from the helper, so the calling test carries on
    // after a failure here.
    ASSERT_EQ(waveInPrepareHeader(handle, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(handle, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  }

  static WaveInStatistics Statistics(HWAVEIN handle) {
    // EXPECT rather than ASSERT, so on a refused call the default-constructed statistics come
    // back.
    WaveInStatistics statistics;
    EXPECT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
    return statistics;
  }

  // Reset, unprepare every buffer, close.
  static void Finish(HWAVEIN handle, std::vector<std::unique_ptr<TestBuffer>>& buffers) {
    // The reset comes first because a queued header cannot be unprepared and a device with queued
    // buffers cannot be closed; both calls answer WAVERR_STILLPLAYING, as
    // HeaderMisuseIsRefusedAndChangesNothing shows.
    EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
    for (auto& buffer : buffers)
      EXPECT_EQ(waveInUnprepareHeader(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  }

  // Shared with the layer through SetWaveInBackend, so the test can read OpenStreams, FramesRead
  // and OpenAttempts.
  std::shared_ptr<ScriptedWaveInBackend> backend_;
  // Its address is the callback instance of every Open, so it must outlive the handles; as a
  // fixture member it outlives the test body.
  Recorder recorder_;
};

// In the counting signal, sample i from frame f holds f*channels + i, masked to the sample width.
// For example, channel 1 of frame 40000 in 16-bit stereo holds 80001 & 0xFFFF = 14465. Each read
// delivers `framesPerRead` frames.
ScriptedDeviceScript Counting(std::string name = "Scripted capture", uint32_t framesPerRead = 256) {
  ScriptedDeviceScript script;
  script.name = std::move(name);
  script.signal = kestrune::CountingSignal();
  script.framesPerRead = framesPerRead;
  return script;
}

// A known signal arrives in full buffers, in queue order, in every width.
struct BlockRow {
  const char* name;
  WORD channels;
  WORD bits;
  size_t bufferBytes;  // not always a whole number of frames, nor of reads
  uint32_t framesPerRead;
};

// The buffer sizes and read sizes are chosen not to line up. Stereo24Packed has 6-byte frames:
// 4205 bytes hold 700 whole frames, which is not a multiple of 64 per read. Mono8 has 1000 frames
// per buffer against reads of 333, and ThirtyTwoChannels16 has 64-byte frames, 50 per buffer,
// against reads of 7.
const BlockRow kBlockRows[] = {
    {"Stereo16", 2, 16, 1024 * 4, 256},          {"Mono8", 1, 8, 1000, 333},
    {"Stereo24Packed", 2, 24, 6 * 700 + 5, 64},  {"ThreeChannels32", 3, 32, 12 * 100, 1000},
    {"ThirtyTwoChannels16", 32, 16, 64 * 50, 7},
};

void PrintTo(const BlockRow& row, std::ostream* os) {
  *os << row.name;
}

class FullBlockTest : public WaveInTest, public ::testing::WithParamInterface<BlockRow> {};

TEST_P(FullBlockTest, KnownSignalArrivesInFullBuffersInOrder) {
  const BlockRow& row = GetParam();
  Install({Counting("Scripted capture", row.framesPerRead)});
  const WAVEFORMATEX header = PcmFormat(row.channels, 44100, row.bits);
  WaveInFormat format;
  ASSERT_TRUE(kestrune::ParseWaveFormat(header, format));
  // The frame size comes from the parsed format, so the 24-bit packed row counts 3 bytes per
  // sample (6 per stereo frame).
  const size_t frameBytes = format.BytesPerFrame();
  // Rounds down to whole frames: 4205 / 6 * 6 = 4200. The spare bytes are never written and are
  // not counted in dwBytesRecorded.
  const size_t filledBytes = row.bufferBytes / frameBytes * frameBytes;

  const HWAVEIN handle = Open(header);
  auto buffers = MakeBuffers(6, row.bufferBytes);
  for (auto& buffer : buffers)
    PrepareAndAdd(handle, *buffer);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  // Waits for six WIM_DATA messages, ten seconds at most.
  ASSERT_TRUE(recorder_.WaitForData(buffers.size()));

  const auto returned = recorder_.Returned();
  // Each buffer must carry on at the frame where the previous one stopped, so no frame is skipped
  // or repeated while buffers are queued; in the 24-bit row, buffer 1 starts at frame 700.
  uint64_t frame = 0;
  for (size_t i = 0; i < buffers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(returned[i].header, &buffers[i]->header);
    EXPECT_EQ(returned[i].bytesRecorded, filledBytes);
    // At callback time, done and prepared are set and the header has left the queue.
    EXPECT_EQ(returned[i].flags & (WHDR_DONE | WHDR_PREPARED | WHDR_INQUEUE),
              WHDR_DONE | WHDR_PREPARED);
    EXPECT_TRUE(HoldsCountingSignal(format, buffers[i]->data.data(), filledBytes, frame));
    frame += filledBytes / frameBytes;
  }
  Finish(handle, buffers);
  EXPECT_EQ(recorder_.Messages().front(), WIM_OPEN);
  EXPECT_EQ(recorder_.Messages().back(), WIM_CLOSE);
  EXPECT_EQ(recorder_.DataCount(), buffers.size()) << "the reset found nothing more to return";
  // Closing the handle also closed the backend's stream.
  EXPECT_EQ(backend_->OpenStreams(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FullBlockTest, ::testing::ValuesIn(kBlockRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveInTest, OpenFailureReportsAndLeavesNothingOpen) {
  ScriptedDeviceScript busy = Counting("Busy");
  // Device 0 answers every open with MMSYSERR_ALLOCATED.
  busy.openResult = MMSYSERR_ALLOCATED;
  Install({busy, Counting("Free")});
  ASSERT_EQ(waveInGetNumDevs(), 2u);

  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  // Not null, so the test sees the failed open write null into it.
  HWAVEIN handle{123};
  EXPECT_EQ(
      waveInOpen(&handle, 0, &format, &Recorder::Callback, recorder_.Instance(), CALLBACK_FUNCTION),
      MMSYSERR_ALLOCATED);
  EXPECT_EQ(handle, HWAVEIN{});
  // With two devices, valid ids are 0 and 1.
  EXPECT_EQ(
      waveInOpen(&handle, 2, &format, &Recorder::Callback, recorder_.Instance(), CALLBACK_FUNCTION),
      MMSYSERR_BADDEVICEID);
  // A 12-bit container is refused as a bad format.
  const WAVEFORMATEX bad = PcmFormat(2, 11025, 12);
  EXPECT_EQ(
      waveInOpen(&handle, 1, &bad, &Recorder::Callback, recorder_.Instance(), CALLBACK_FUNCTION),
      WAVERR_BADFORMAT);
  // A function callback with no function is refused as a bad parameter.
  EXPECT_EQ(waveInOpen(&handle, 1, &format, nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInOpen(&handle, 1, &format, nullptr, 0, 0x10000 /* a window callback */),
            MMSYSERR_INVALFLAG);
  // No handle pointer at all is also refused.
  EXPECT_EQ(waveInOpen(nullptr, 1, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  // None of the failed opens sent WIM_OPEN to the recorder.
  EXPECT_TRUE(recorder_.Messages().empty());
  EXPECT_EQ(backend_->OpenStreams(), 0);

  // The other device still works.
  handle = Open(format, 1);
  ASSERT_NE(handle, HWAVEIN{});
  // Opening by device index without WAVE_MAPPED tells the backend not to convert; with WAVE_MAPPED
  // it may.
  EXPECT_FALSE(backend_->LastOpenMayConvert()) << "a device index without WAVE_MAPPED";
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInOpen(&handle, 1, &format, nullptr, 0, CALLBACK_NULL | WAVE_MAPPED),
            MMSYSERR_NOERROR);
  EXPECT_TRUE(backend_->LastOpenMayConvert());
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);

  // No device at all: the mapper has nothing that could ever open, an error
  // the caller sees (a device that is only absent now is a lost device).
  Install({});
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format, nullptr, 0, CALLBACK_NULL),
            MMSYSERR_BADDEVICEID);
  EXPECT_EQ(handle, HWAVEIN{});
}

TEST_F(WaveInTest, CapabilitiesNameTheSnapshotDevices) {
  Install({Counting("First"), Counting("A name of exactly thirty-one ch")});
  ASSERT_EQ(waveInGetNumDevs(), 2u);
  WAVEINCAPSA caps;
  // Filling the record with 0x55 first shows which bytes the call writes.
  std::memset(&caps, 0x55, sizeof(caps));
  ASSERT_EQ(waveInGetDevCapsA(1, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  // Exactly 31 characters plus the terminator fill szPname's 32 bytes.
  EXPECT_STREQ(caps.szPname, "A name of exactly thirty-one ch");
  EXPECT_EQ(caps.dwFormats, 0u);
  EXPECT_EQ(waveInGetDevCapsA(2, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
  // WAVE_MAPPER has no capabilities record here.
  EXPECT_EQ(waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCapsA(0, nullptr, sizeof(caps)), MMSYSERR_INVALPARAM);

  // A short record gets only its own bytes.
  char small[6];
  std::memset(small, 0x55, sizeof(small));
  // Only 4 bytes are asked for, so byte 4 must still hold the fill.
  ASSERT_EQ(waveInGetDevCapsA(0, reinterpret_cast<WAVEINCAPSA*>(small), 4), MMSYSERR_NOERROR);
  EXPECT_EQ(small[4], 0x55);
}

TEST_F(WaveInTest, SlowConsumerLosesInputBetweenBuffersNeverInside) {
  Install({Counting()});
  const WAVEFORMATEX header = PcmFormat(1, 44100, 32);
  WaveInFormat format;
  ASSERT_TRUE(kestrune::ParseWaveFormat(header, format));
  const HWAVEIN handle = Open(header);
  // Two buffers of 512 frames each (32-bit mono, 4 bytes per frame).
  auto buffers = MakeBuffers(2, 4 * 512);

  // Running with no buffer drops input.
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  // With no buffer queued, every frame read is dropped and counted; the loop spins until at least
  // 5000 have been dropped.
  while (Statistics(handle).droppedFrames < 5000)
    std::this_thread::yield();

  // The consumer hands each buffer back only after a pause; meanwhile the
  // device runs dry and drops input, but never inside a buffer.
  const uint64_t droppedBefore = Statistics(handle).droppedFrames;
  for (auto& buffer : buffers)
    PrepareAndAdd(handle, *buffer);
  size_t seen = 0;
  std::vector<uint32_t> firstSamples;
  // Each returned buffer must be full and hold a gap-free counting run from its own first sample.
  // In 32-bit mono the first sample is the frame number itself.
  while (seen < 20) {
    ASSERT_TRUE(recorder_.WaitForData(seen + 1));
    const auto returned = recorder_.Returned()[seen++];
    const auto* data = returned.header->lpData;
    ASSERT_EQ(returned.bytesRecorded, returned.header->dwBufferLength);
    const uint32_t first = wavein_test::RawSample(format, data, 0);
    EXPECT_TRUE(HoldsCountingSignal(format, data, returned.bytesRecorded, first));
    firstSamples.push_back(first);
    // The pause before requeuing leaves the device with no queued buffer for a while, so it must
    // drop input between buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The same header is requeued without being prepared again; it stays prepared after it is
    // returned.
    ASSERT_EQ(waveInAddBuffer(handle, returned.header, kHeaderSize), MMSYSERR_NOERROR);
  }
  // Non-decreasing first frames show that buffers come back in capture order.
  EXPECT_TRUE(std::is_sorted(firstSamples.begin(), firstSamples.end()));
  EXPECT_GT(Statistics(handle).droppedFrames, droppedBefore);
  Finish(handle, buffers);
}

TEST_F(WaveInTest, EveryFrameReadIsDeliveredOrCountedAsDropped) {
  // The device delivers 100 frames per read.
  Install({Counting("Scripted capture", 100)});
  const WAVEFORMATEX header = PcmFormat(2, 44100, 16);
  const HWAVEIN handle = Open(header);
  // Each buffer holds 250 stereo 16-bit frames (4 bytes per frame).
  auto buffers = MakeBuffers(3, 4 * 250);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  while (Statistics(handle).droppedFrames < 1000)
    std::this_thread::yield();
  for (auto& buffer : buffers)
    PrepareAndAdd(handle, *buffer);
  ASSERT_TRUE(recorder_.WaitForData(2));
  // After the reset the device is stopped, so the counts read next stay fixed.
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);

  // Stopped: the counts hold still now.
  const WaveInStatistics statistics = Statistics(handle);
  uint64_t delivered = 0;
  for (const auto& returned : recorder_.Returned())
    delivered += returned.bytesRecorded / 4;
  // Every frame the backend read is either in a returned buffer or counted as dropped, never both
  // and never neither.
  EXPECT_EQ(delivered + statistics.droppedFrames, backend_->FramesRead());
  // No overrun is scripted, so none may be reported.
  EXPECT_EQ(statistics.overruns, 0u);
  Finish(handle, buffers);
}

TEST_F(WaveInTest, ResetReturnsBuffersInFlightAndNeverTouchesThemAgain) {
  ScriptedDeviceScript script = Counting("Scripted capture", 16);
  Install({script});
  const WAVEFORMATEX header = PcmFormat(2, 44100, 16);
  WaveInFormat format;
  ASSERT_TRUE(kestrune::ParseWaveFormat(header, format));

  // Odd rounds wait for a first buffer before resetting, so the reset lands both before any buffer
  // fills and after some have.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // A fresh recorder each round; Finish closes the handle before it goes out of scope.
    Recorder recorder;
    HWAVEIN handle{};
    ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &header, &Recorder::Callback, recorder.Instance(),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Eight buffers of 4096 stereo 16-bit frames each.
    auto buffers = MakeBuffers(8, 4 * 4096);
    for (auto& buffer : buffers)
      PrepareAndAdd(handle, *buffer);
    // Close is refused while buffers are queued; the handle stays usable.
    EXPECT_EQ(waveInClose(handle), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    if (round % 2 == 1) {
      ASSERT_TRUE(recorder.WaitForData(1));
    }
    ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);

    // Everything came back before the reset returned, once, in order.
    const auto returned = recorder.Returned();
    // The reset returns every queued buffer before it returns, each exactly once.
    ASSERT_EQ(returned.size(), buffers.size());
    bool partialSeen = false;
    for (size_t i = 0; i < returned.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(returned[i].header, &buffers[i]->header);
      EXPECT_EQ(returned[i].flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
      const DWORD bytes = returned[i].bytesRecorded;
      // At most one buffer is partly filled, the one being written when the reset came. Full
      // buffers come only before it, and only empty ones after. An empty first buffer counts as
      // that partial one.
      if (bytes < buffers[i]->header.dwBufferLength) {
        // Only the buffer being filled holds a part; the rest hold nothing.
        EXPECT_TRUE(!partialSeen || bytes == 0);
        partialSeen = true;
      } else {
        EXPECT_FALSE(partialSeen) << "a full buffer after a partial one";
      }
      // A partial fill still holds whole frames only.
      EXPECT_EQ(bytes % format.BytesPerFrame(), 0u);
      const uint32_t first = wavein_test::RawSample(format, buffers[i]->data.data(), 0);
      // A stereo 16-bit frame f starts with sample 2f & 0xFFFF, so first / 2 recovers f while 2f
      // stays below 65536. For example, a first sample of 8192 means frame 4096. A zero-byte
      // buffer checks nothing.
      EXPECT_TRUE(HoldsCountingSignal(format, buffers[i]->data.data(), bytes, first / 2));
    }

    // The device may run again with no buffers: ours stay untouched.
    for (auto& buffer : buffers)
      std::fill(buffer->data.begin(), buffer->data.end(), '\x7E');
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    // The restarted device runs with no buffers until at least 2000 frames have been dropped,
    // giving it the chance to touch the returned buffers.
    while (Statistics(handle).droppedFrames < 2000)
      std::this_thread::yield();
    Finish(handle, buffers);
    for (auto& buffer : buffers)
      EXPECT_TRUE(std::all_of(buffer->data.begin(), buffer->data.end(),
                              [](char c) { return c == '\x7E'; }));
    // Finish's reset found nothing more to return.
    EXPECT_EQ(recorder.DataCount(), buffers.size());
  }
}

TEST_F(WaveInTest, OverrunsAreRecoveredAndCounted) {
  ScriptedDeviceScript script = Counting("Scripted capture", 100);
  // Overruns are scripted at frames 1000 and 2500.
  script.overrunsAt = {1000, 2500};
  Install({script});
  const WAVEFORMATEX header = PcmFormat(1, 8000, 32);
  WaveInFormat format;
  ASSERT_TRUE(kestrune::ParseWaveFormat(header, format));
  const HWAVEIN handle = Open(header);
  // One buffer of 4000 mono 32-bit frames.
  auto buffers = MakeBuffers(1, 4 * 4000);
  PrepareAndAdd(handle, *buffers[0]);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder_.WaitForData(1));
  // Both overruns were counted by the time the single buffer filled.
  EXPECT_EQ(Statistics(handle).overruns, 2u);

  // The buffer holds 0..999, then 1100..2499 (100 frames lost), then
  // 2600.. (another read's worth lost).
  const char* data = buffers[0]->data.data();
  EXPECT_TRUE(HoldsCountingSignal(format, data, 4 * 1000, 0));
  // After 1000 frames the run resumes at 1100 and lasts 1400 frames, to 2499, starting at byte 4 *
  // 1000.
  EXPECT_TRUE(HoldsCountingSignal(format, data + 4 * 1000, 4 * 1400, 1100));
  // The last part starts at frame 2600 and fills the remaining 4000 - 1000 - 1400 = 1600 frames,
  // from byte 4 * 2400.
  EXPECT_TRUE(HoldsCountingSignal(format, data + 4 * 2400, 4 * 1600, 2600));
  Finish(handle, buffers);
}

// A device that disappears and does not come back: it keeps its queued
// buffers, the reset returns them without the input the third held when the
// stream failed, and a start after the reset tries the device once more.
TEST_F(WaveInTest, LostDeviceThatStaysAwayKeepsItsBuffersUntilTheReset) {
  ScriptedDeviceScript vanishing = Counting("Vanishing", 50);
  // 720 frames: two full 300-frame buffers, then 120 frames into the third.
  vanishing.endAfterFrames = 2 * 300 + 120;
  vanishing.atEnd = kestrune::ScriptedEnd::Disappear;
  // Only the first open succeeds; every later one gets `openResult`.
  vanishing.openResults = {MMSYSERR_NOERROR};
  vanishing.openResult = MMSYSERR_NODRIVER;  // every reopen is refused
  Install({vanishing, Counting("Other")});
  ASSERT_EQ(waveInGetNumDevs(), 2u);
  const WAVEFORMATEX header = PcmFormat(2, 11025, 16);
  const HWAVEIN handle = Open(header, 0);
  // Four buffers of 300 stereo 16-bit frames each.
  auto buffers = MakeBuffers(4, 4 * 300);
  for (auto& buffer : buffers)
    PrepareAndAdd(handle, *buffer);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder_.WaitForData(2));
  // The statistics flag the loss once the stream has failed.
  while (!Statistics(handle).deviceLost)
    std::this_thread::yield();
  EXPECT_EQ(recorder_.DataCount(), 2u);
  EXPECT_EQ(Statistics(handle).losses, 1u);
  // The reading thread closes the stream it took from the lost device once
  // it has let go of the device's lock.
  const auto closedBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The stream is closed on the reading thread, not within any call made here, so the test polls
  // for it, ten seconds at most.
  while (backend_->OpenStreams() != 0 && std::chrono::steady_clock::now() < closedBy)
    std::this_thread::yield();
  EXPECT_EQ(backend_->OpenStreams(), 0) << "the failed stream is closed";
  // A start while the device is lost tries to open it and reports the refusal.
  EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER);

  // The rest comes back with the reset, all empty: the 120 frames of the
  // third are not handed back.
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  const auto returned = recorder_.Returned();
  ASSERT_EQ(returned.size(), 4u);
  // The third buffer's 120 frames are not handed back, and the fourth never received any input.
  EXPECT_EQ(returned[2].bytesRecorded, 0u);
  EXPECT_EQ(returned[3].bytesRecorded, 0u);
  const int attempts = backend_->OpenAttempts();
  EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER);
  // Each start after the reset makes exactly one open attempt.
  EXPECT_EQ(backend_->OpenAttempts(), attempts + 1);
  // No reopen ever succeeded, so none is counted.
  EXPECT_EQ(Statistics(handle).reopens, 0u);
  Finish(handle, buffers);

  // Another device opens and runs.
  Recorder other;
  HWAVEIN second{};
  ASSERT_EQ(
      waveInOpen(&second, 1, &header, &Recorder::Callback, other.Instance(), CALLBACK_FUNCTION),
      MMSYSERR_NOERROR);
  auto more = MakeBuffers(1, 4 * 300);
  PrepareAndAdd(second, *more[0]);
  ASSERT_EQ(waveInStart(second), MMSYSERR_NOERROR);
  EXPECT_TRUE(other.WaitForData(1));
  Finish(second, more);
}

TEST_F(WaveInTest, DeadHandlesAnswerInvalHandleAndAreNeverReused) {
  Install({Counting()});
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  // Each open must produce a value never produced before, even though every earlier handle was
  // already closed.
  std::set<uint64_t> handles;
  HWAVEIN closed{};
  for (int i = 0; i < 10; ++i) {
    HWAVEIN handle{};
    ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format, nullptr, 0, CALLBACK_NULL),
              MMSYSERR_NOERROR);
    EXPECT_TRUE(handles.insert(static_cast<uint64_t>(handle)).second);
    ASSERT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    closed = handle;
  }

  TestBuffer buffer(64);
  // The 77 sentinel shows that a refused statistics call writes nothing.
  WaveInStatistics statistics;
  statistics.overruns = 77;
  // A null handle, the last closed one, and an arbitrary large value.
  for (HWAVEIN dead : {HWAVEIN{}, closed, HWAVEIN{0xFFFFFFFFFFFFull}}) {
    SCOPED_TRACE(static_cast<uint64_t>(dead));
    EXPECT_EQ(waveInClose(dead), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInPrepareHeader(dead, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(dead, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInUnprepareHeader(dead, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(dead), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(dead), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(kestrune::GetWaveInStatistics(dead, statistics), MMSYSERR_INVALHANDLE);
  }
  EXPECT_EQ(statistics.overruns, 77u);
  // None of the refused header calls marked the header.
  EXPECT_EQ(buffer.header.dwFlags, 0u);
}

TEST_F(WaveInTest, HeaderMisuseIsRefusedAndChangesNothing) {
  Install({Counting(), Counting("Second")});
  ASSERT_EQ(waveInGetNumDevs(), 2u);
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  const HWAVEIN first = Open(format, 0);
  const HWAVEIN second = Open(format, 1);

  TestBuffer buffer(4 * 100);
  // Three bytes is less than one 4-byte stereo 16-bit frame, so preparing it is refused.
  TestBuffer tiny(3);  // less than one frame
  // Queuing a header that was never prepared is refused.
  EXPECT_EQ(waveInAddBuffer(first, &buffer.header, kHeaderSize), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInPrepareHeader(first, &tiny.header, kHeaderSize), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(first, nullptr, kHeaderSize), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(first, &buffer.header, kHeaderSize - 1), MMSYSERR_INVALPARAM);

  ASSERT_EQ(waveInPrepareHeader(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  // A header prepared for the first device counts as unprepared for the second.
  EXPECT_EQ(waveInAddBuffer(second, &buffer.header, kHeaderSize), WAVERR_UNPREPARED)
      << "prepared for another device";
  EXPECT_EQ(waveInUnprepareHeader(second, &buffer.header, kHeaderSize), WAVERR_UNPREPARED);
  ASSERT_EQ(waveInAddBuffer(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  // Once queued, the header is prepared and in the queue, and not yet done.
  EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  // While queued, adding, unpreparing or preparing the header again, or closing its device, all
  // answer WAVERR_STILLPLAYING.
  EXPECT_EQ(waveInAddBuffer(first, &buffer.header, kHeaderSize), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(first, &buffer.header, kHeaderSize), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInPrepareHeader(first, &buffer.header, kHeaderSize), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(first), WAVERR_STILLPLAYING);

  // Not started: the reset returns it empty.
  ASSERT_EQ(waveInReset(first), MMSYSERR_NOERROR);
  ASSERT_EQ(recorder_.DataCount(), 1u);
  EXPECT_EQ(recorder_.Returned()[0].bytesRecorded, 0u);
  EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveInUnprepareHeader(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  // Unpreparing clears the prepared flag and leaves done set.
  EXPECT_EQ(buffer.header.dwFlags, WHDR_DONE);
  // Unpreparing a header that is no longer prepared is accepted again.
  EXPECT_EQ(waveInUnprepareHeader(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(first), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(second), MMSYSERR_NOERROR);
}

// A header belongs to one device at a time: while it is queued on the first
// device, or prepared for it, the second refuses every header call, even when
// the program has made `reserved` name the second.
struct ForeignHeaderRow {
  const char* name;
  // True: the header is queued on the first device. False: it is only prepared for it.
  bool queuedOnFirst;  // else only prepared for it
  bool forgeReserved;  // the program writes the second handle into `reserved`
  // The three fields are what the second device must answer to prepare, add and unprepare.
  MMRESULT prepare;    // the second device's answers
  MMRESULT add;
  MMRESULT unprepare;
};

// A header queued on the first device answers WAVERR_STILLPLAYING on the second, even with
// `reserved` forged. A header that is only prepared answers WAVERR_UNPREPARED there.
const ForeignHeaderRow kForeignHeaderRows[] = {
    {"QueuedOnFirst", true, false, WAVERR_STILLPLAYING, WAVERR_STILLPLAYING, WAVERR_STILLPLAYING},
    {"QueuedOnFirstReservedForged", true, true, WAVERR_STILLPLAYING, WAVERR_STILLPLAYING,
     WAVERR_STILLPLAYING},
    {"PreparedForFirst", false, false, WAVERR_UNPREPARED, WAVERR_UNPREPARED, WAVERR_UNPREPARED},
};

void PrintTo(const ForeignHeaderRow& row, std::ostream* os) {
  *os << row.name;
}

class ForeignHeaderTest : public WaveInTest,
                          public ::testing::WithParamInterface<ForeignHeaderRow> {};

TEST_P(ForeignHeaderTest, IsRefusedByAnotherDevice) {
  const ForeignHeaderRow& row = GetParam();
  Install({Counting("First"), Counting("Second")});
  ASSERT_EQ(waveInGetNumDevs(), 2u);
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  const HWAVEIN first = Open(format, 0);
  Recorder secondRecorder;
  HWAVEIN second{};
  ASSERT_EQ(waveInOpen(&second, 1, &format, &Recorder::Callback, secondRecorder.Instance(),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);

  TestBuffer buffer(4 * 100);
  ASSERT_EQ(waveInPrepareHeader(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  if (row.queuedOnFirst) {
    ASSERT_EQ(waveInAddBuffer(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  }
  if (row.forgeReserved)
    buffer.header.reserved = static_cast<DWORD_PTR>(second);
  // A snapshot of the header, so it can be confirmed that the refused calls changed nothing.
  const WAVEHDR before = buffer.header;

  EXPECT_EQ(waveInPrepareHeader(second, &buffer.header, kHeaderSize), row.prepare);
  EXPECT_EQ(waveInAddBuffer(second, &buffer.header, kHeaderSize), row.add);
  EXPECT_EQ(waveInUnprepareHeader(second, &buffer.header, kHeaderSize), row.unprepare);
  EXPECT_EQ(buffer.header.dwFlags, before.dwFlags);
  EXPECT_EQ(buffer.header.reserved, before.reserved);
  // The second device runs and resets with nothing of ours.
  ASSERT_EQ(waveInStart(second), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInReset(second), MMSYSERR_NOERROR);
  EXPECT_EQ(secondRecorder.DataCount(), 0u);
  EXPECT_EQ(waveInClose(second), MMSYSERR_NOERROR);

  // The first device returns it once.
  ASSERT_EQ(waveInReset(first), MMSYSERR_NOERROR);
  // Only a queued header comes back, and only once.
  EXPECT_EQ(recorder_.DataCount(), row.queuedOnFirst ? 1u : 0u);
  // `reserved` is set back to name the first device: for forged rows `before` already holds the
  // second handle, so the first handle is written in explicitly.
  buffer.header.reserved = before.reserved;
  if (row.forgeReserved)
    buffer.header.reserved = static_cast<DWORD_PTR>(first);
  EXPECT_EQ(waveInUnprepareHeader(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(first), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(Rows, ForeignHeaderTest, ::testing::ValuesIn(kForeignHeaderRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveInTest, HeaderOfAClosedDeviceMayBePreparedForAnother) {
  Install({Counting("First"), Counting("Second")});
  ASSERT_EQ(waveInGetNumDevs(), 2u);
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  HWAVEIN first{};
  ASSERT_EQ(waveInOpen(&first, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  TestBuffer buffer(4 * 100);
  ASSERT_EQ(waveInPrepareHeader(first, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  // Close succeeds because the header is only prepared, not queued.
  ASSERT_EQ(waveInClose(first), MMSYSERR_NOERROR);

  const HWAVEIN second = Open(format, 1);
  // After the first device has closed, the second device may prepare the header again and queue
  // it.
  PrepareAndAdd(second, buffer);
  ASSERT_EQ(waveInStart(second), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder_.WaitForData(1));
  // All 100 stereo frames, 400 bytes, came back.
  EXPECT_EQ(recorder_.Returned()[0].bytesRecorded, 4u * 100);
  EXPECT_EQ(waveInReset(second), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInUnprepareHeader(second, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(second), MMSYSERR_NOERROR);
}

// The program changes a queued header while the buffer is partly filled (from
// inside the device's read, so the moment is known): the layer goes on
// filling the area it accepted and returns the buffer full, writing nothing
// past it nor into the new area.
struct ChangedHeaderRow {
  const char* name;
  // Edits the queued header mid-fill; `elsewhere` is a second block that a moved lpData may point
  // at.
  void (*change)(WAVEHDR& header, char* elsewhere);
};

constexpr DWORD kAcceptedBytes = 4 * 1000;  // 32-bit mono: 1000 frames
// Guard bytes follow the accepted area in the same block, so any write past the accepted length
// would show up.
constexpr size_t kGuardBytes = 4 * 1000;
// Every byte starts as this value, and any byte that changes was written by the layer.
constexpr char kGuard = '\x5A';

// The length is shrunk below what has already been filled, shrunk to zero, grown into the guard
// bytes, or the data is moved elsewhere, with or without shrinking.
const ChangedHeaderRow kChangedHeaderRows[] = {
    {"ShrunkBelowTheFill", [](WAVEHDR& h, char*) { h.dwBufferLength = 4; }},
    {"ShrunkToZero", [](WAVEHDR& h, char*) { h.dwBufferLength = 0; }},
    {"Grown", [](WAVEHDR& h, char*) { h.dwBufferLength = kAcceptedBytes + kGuardBytes; }},
    {"DataMoved", [](WAVEHDR& h, char* elsewhere) { h.lpData = elsewhere; }},
    {"DataMovedAndShrunk",
     [](WAVEHDR& h, char* elsewhere) {
       h.lpData = elsewhere;
       h.dwBufferLength = 4;
     }},
};

void PrintTo(const ChangedHeaderRow& row, std::ostream* os) {
  *os << row.name;
}

class ChangedHeaderTest : public WaveInTest,
                          public ::testing::WithParamInterface<ChangedHeaderRow> {};

TEST_P(ChangedHeaderTest, BufferIsFilledWhereItWasAccepted) {
  const ChangedHeaderRow& row = GetParam();
  // The accepted area, then guard bytes in the same block.
  std::vector<char> storage(kAcceptedBytes + kGuardBytes, kGuard);
  // The area a moved lpData points at; it must stay all guard bytes.
  std::vector<char> elsewhere(kAcceptedBytes + kGuardBytes, kGuard);
  WAVEHDR header{};
  header.lpData = storage.data();
  header.dwBufferLength = kAcceptedBytes;

  ScriptedDeviceScript script = Counting("Scripted capture", 100);
  // The counting signal, captured by value so the wrapper can call it after this local is gone.
  const kestrune::ScriptedSignal counting = kestrune::CountingSignal();
  // Writes the counting frames first, then changes the header during the read that starts at frame
  // 300. With 100 frames per read, that is the fourth of the ten reads that fill the 1000-frame
  // buffer, so the buffer is partly filled at that moment.
  script.signal = [&, counting](const WaveInFormat& format, uint64_t firstFrame, uint32_t frames,
                                uint8_t* dest) {
    counting(format, firstFrame, frames, dest);
    if (firstFrame == 300)
      row.change(header, elsewhere.data());
  };
  Install({script});
  const WAVEFORMATEX wave = PcmFormat(1, 44100, 32);
  WaveInFormat format;
  ASSERT_TRUE(kestrune::ParseWaveFormat(wave, format));
  const HWAVEIN handle = Open(wave);
  ASSERT_EQ(waveInPrepareHeader(handle, &header, kHeaderSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(handle, &header, kHeaderSize), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder_.WaitForData(1));
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);

  EXPECT_EQ(recorder_.DataCount(), 1u);
  EXPECT_EQ(recorder_.Returned()[0].header, &header);
  // The recorded count is the accepted 4000 bytes, not the changed length.
  EXPECT_EQ(recorder_.Returned()[0].bytesRecorded, kAcceptedBytes);
  EXPECT_TRUE(HoldsCountingSignal(format, storage.data(), kAcceptedBytes, 0));
  EXPECT_TRUE(std::all_of(storage.begin() + kAcceptedBytes, storage.end(), [](char c) {
    return c == kGuard;
  })) << "written past the accepted length";
  EXPECT_TRUE(std::all_of(elsewhere.begin(), elsewhere.end(), [](char c) { return c == kGuard; }))
      << "written into the new area";
  // Unprepare is accepted even though the header now differs from the one that was prepared.
  EXPECT_EQ(waveInUnprepareHeader(handle, &header, kHeaderSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChangedHeaderTest, ::testing::ValuesIn(kChangedHeaderRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveInTest, CallbackMayQueueAndResetButNotClose) {
  Install({Counting()});
  const WAVEFORMATEX format = PcmFormat(2, 11025, 16);
  const HWAVEIN handle = Open(format);
  auto buffers = MakeBuffers(2, 4 * 200);
  // Atomic because the callback runs on the reading thread.
  std::atomic<int> calls{0};
  // Written on the reading thread and read only after Finish, whose reset waits for that thread.
  MMRESULT closeResult = MMSYSERR_NOERROR;
  MMRESULT resetResult = MMSYSERR_ERROR;
  recorder_.onData = [&](WAVEHDR* header) {
    const int call = ++calls;
    // The first five returns are requeued at once. With two buffers, that makes 5 + 2 = 7 WIM_DATA
    // messages, and the sixth callback's reset hands back the seventh.
    if (call < 6) {
      // Hand the buffer straight back.
      EXPECT_EQ(waveInAddBuffer(handle, header, kHeaderSize), MMSYSERR_NOERROR);
    } else if (call == 6) {
      // Closing from inside the callback is refused with MMSYSERR_HANDLEBUSY, while the reset from
      // the same place is allowed.
      closeResult = waveInClose(handle);
      // The other buffer comes back from inside this reset.
      resetResult = waveInReset(handle);
    }
  };
  for (auto& buffer : buffers)
    PrepareAndAdd(handle, *buffer);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  // Waits for all seven returns, including the one made inside the callback's reset.
  ASSERT_TRUE(recorder_.WaitForData(7));
  // Our own reset waits for the reading thread, so the callback has finished
  // when it returns; it finds nothing more to return.
  Finish(handle, buffers);
  EXPECT_EQ(closeResult, MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(resetResult, MMSYSERR_NOERROR);
  // Nothing beyond the seven came back, so Finish's reset found the queue empty.
  EXPECT_EQ(recorder_.DataCount(), 7u);
}

}  // namespace
