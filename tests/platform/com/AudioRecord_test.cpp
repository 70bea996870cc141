// The recording control on scripted wave-input and mixer backends: devices as
// the wave layer lists them, lines by the mixer rule, exactly the mixer
// writes a line choice makes, and what its end puts back.
#include "platform/com/AudioRecord.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/com/AlsaMixer.h"
#include "platform/testing/ScriptedAudioRecord.h"
#include "platform/testing/ScriptedMixer.h"
#include "platform/testing/ScriptedWaveIn.h"

namespace kestrune {
namespace {

// An element with a capture switch; with no capture source on the mixer, each such element is
// listed as a line and choosing it writes "switch <name> on", as the "switches only" case shows.
MixerElementInfo Switch(std::string name) {
  MixerElementInfo info;
  info.name = std::move(name);
  info.hasCaptureSwitch = true;
  return info;
}

// An element with neither a capture switch nor the capture-source flag; none of the cases below
// ever lists one as a line.
MixerElementInfo Plain(std::string name) {
  MixerElementInfo info;
  info.name = std::move(name);
  return info;
}

// A capture-source element: when a mixer has one, its items are the lines and the mixer's switches
// are not listed, so in "enumerated source" the lines are Mic, Line and CD, and choosing index 1
// writes "item Capture Source 1".
MixerElementInfo Source(std::string name, std::vector<std::string> items) {
  MixerElementInfo info;
  info.name = std::move(name);
  info.isCaptureSource = true;
  info.items = std::move(items);
  return info;
}

// Three scripted capture devices and a mixer backend set per test; both are
// put back afterwards.
class AudioRecordTest : public ::testing::Test {
 protected:
  // Only the wave-input backend is installed here; each test installs its mixer backend through
  // UseMixers, which keeps what it replaced for TearDown.
  void SetUp() override {
    std::vector<ScriptedDeviceScript> devices(3);
    devices[0].name = "Server";
    devices[1].name = "Card A";
    devices[2].name = "Card B";
    previousWave_ = SetWaveInBackend(std::make_shared<ScriptedWaveInBackend>(devices));
  }
  // Both backends are put back in the reverse order of their installation.
  void TearDown() override {
    SetMixerBackend(previousMixer_);
    SetWaveInBackend(previousWave_);
  }
  // The map is keyed by device name as the wave layer lists it ("Server", "Card A", "Card B"); a
  // device with no key has no mixer. The backend is returned so the test can read its write log
  // and element states.
  std::shared_ptr<ScriptedMixerBackend> UseMixers(std::map<std::string, ScriptedMixerScript> m) {
    auto backend = std::make_shared<ScriptedMixerBackend>(std::move(m));
    previousMixer_ = SetMixerBackend(backend);
    return backend;
  }
  // EXPECT rather than ASSERT, since an ASSERT cannot sit in a function that returns a value; on
  // failure the returned control is empty.
  static IPtr<IAudioRecord> MakeControl() {
    IPtr<IAudioRecord> control;
    EXPECT_EQ(CreateAudioRecord(control), S_OK);
    return control;
  }
  // The count starts at -1, so if GetLineCount fails and leaves it unchanged, the loop does not
  // run and no lines are returned.
  static std::vector<std::string> LinesOf(IAudioRecord& control) {
    int32_t count = -1;
    EXPECT_EQ(control.GetLineCount(count), S_OK);
    std::vector<std::string> lines;
    for (int32_t j = 0; j < count; ++j) {
      std::string name;
      EXPECT_EQ(control.GetLineName(j, name), S_OK);
      lines.push_back(name);
    }
    return lines;
  }

 private:
  std::shared_ptr<WaveInBackend> previousWave_;
  std::shared_ptr<MixerBackend> previousMixer_;
};

TEST_F(AudioRecordTest, ListsTheWaveInputDevicesInTheirOrder) {
  UseMixers({});
  IPtr<IAudioRecord> control = MakeControl();
  int32_t count = 0;
  // Every test reads the device count before any SelectDevice.
  ASSERT_EQ(control->GetDeviceCount(count), S_OK);
  ASSERT_EQ(count, 3);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    ASSERT_EQ(control->GetDeviceName(i, name), S_OK);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Server", "Card A", "Card B"}));
  // The same names the capture component looks a device up by.
  for (UINT i = 0; i < 3; ++i) {
    WAVEINCAPSA caps{};
    // The scripted wave backend answers waveInGetDevCapsA, and each name the control lists must
    // equal szPname of the same index.
    ASSERT_EQ(waveInGetDevCapsA(i, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(names[i], caps.szPname);
  }
  // Index 3 is one past the end and -1 is negative; both are rejected, and the out-parameter keeps
  // "kept".
  std::string untouched = "kept";
  EXPECT_EQ(control->GetDeviceName(3, untouched), E_INVALIDARG);
  EXPECT_EQ(control->GetDeviceName(-1, untouched), E_INVALIDARG);
  EXPECT_EQ(untouched, "kept");
  EXPECT_EQ(control->SelectDevice(3), E_INVALIDARG);
}

// One mixer script for "Card A" (device 1), the line index to choose, and the expected lines,
// write log and result of SelectLine.
struct LineCase {
  const char* what;
  std::vector<MixerElementInfo> elements;
  bool hasMixer;
  bool failWrites;
  // Out-of-range indices such as 1 with one line, or -1, still give S_OK but write nothing.
  int select;
  std::vector<std::string> lines;
  std::vector<std::string> writes;
  HRESULT selectResult;
};

TEST_F(AudioRecordTest, LinesAndTheWritesALineChoiceMakes) {
  const std::vector<LineCase> cases = {
      {"enumerated source",
       {Switch("Mic Boost"), Source("Capture Source", {"Mic", "Line", "CD"}), Switch("Capture")},
       true,
       false,
       1,
       {"Mic", "Line", "CD"},
       {"item Capture Source 1"},
       S_OK},
      {"switches only",
       {Plain("Master"), Switch("Capture"), Switch("Mic")},
       true,
       false,
       1,
       {"Capture", "Mic"},
       {"switch Mic on"},
       S_OK},
      {"server: one capture element",
       {Plain("Master"), Switch("Capture")},
       true,
       false,
       0,
       {"Capture"},
       {"switch Capture on"},
       S_OK},
      {"index past the lines", {Switch("Capture")}, true, false, 1, {"Capture"}, {}, S_OK},
      {"negative index", {Switch("Capture")}, true, false, -1, {"Capture"}, {}, S_OK},
      {"mixer without capture elements", {Plain("Master")}, true, false, 0, {}, {}, S_OK},
      {"no mixer", {}, false, false, 0, {}, {}, S_OK},
      {"failing write",
       {Switch("Capture")},
       true,
       true,
       0,
       {"Capture"},
       {"switch Capture on"},
       E_FAIL},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, ScriptedMixerScript> mixers;
    // With no key for "Card A", selecting device 1 finds no mixer, and the lines are empty.
    if (c.hasMixer)
      mixers["Card A"] = {c.elements, c.failWrites};
    // A fresh backend each round, so its write log holds only this round's writes.
    auto backend = UseMixers(std::move(mixers));
    IPtr<IAudioRecord> control = MakeControl();
    int32_t count = 0;
    ASSERT_EQ(control->GetDeviceCount(count), S_OK);
    ASSERT_EQ(control->SelectDevice(1), S_OK);
    EXPECT_EQ(LinesOf(*control), c.lines);
    // With failWrites set, the write is still logged, and SelectLine returns E_FAIL.
    EXPECT_EQ(control->SelectLine(c.select), c.selectResult);
    EXPECT_EQ(backend->Writes(), c.writes);
  }
}

TEST_F(AudioRecordTest, LinesFollowTheCurrentDevice) {
  UseMixers({{"Server", {{Switch("Capture")}, false}},
             {"Card B", {{Source("Input Source", {"Front Mic", "Rear Mic"})}, false}}});
  IPtr<IAudioRecord> control = MakeControl();
  int32_t count = 0;
  ASSERT_EQ(control->GetDeviceCount(count), S_OK);
  // Before any SelectDevice there are no lines, and GetLineName(0) is rejected without touching
  // its out-parameter.
  EXPECT_TRUE(LinesOf(*control).empty());  // nothing selected yet
  std::string name = "kept";
  EXPECT_EQ(control->GetLineName(0, name), E_INVALIDARG);
  EXPECT_EQ(name, "kept");
  ASSERT_EQ(control->SelectDevice(0), S_OK);
  EXPECT_EQ(LinesOf(*control), (std::vector<std::string>{"Capture"}));
  ASSERT_EQ(control->SelectDevice(2), S_OK);
  EXPECT_EQ(LinesOf(*control), (std::vector<std::string>{"Front Mic", "Rear Mic"}));
  // Card A has no key in this map, so the lines of Card B must not remain after switching to it.
  ASSERT_EQ(control->SelectDevice(1), S_OK);  // no mixer
  EXPECT_TRUE(LinesOf(*control).empty());
}

// A line chosen on a device, by index in the control's device list.
struct Choice {
  // Index into the control's device list: 0 Server, 1 Card A, 2 Card B.
  int32_t device;
  // Line index passed to SelectLine after the device is selected.
  int32_t line;
};

// The capture state an element of a device should hold.
struct Held {
  const char* device;
  const char* element;
  CaptureState state;
};

struct PutBackCase {
  const char* what;
  std::map<std::string, ScriptedMixerScript> mixers;
  std::vector<Choice> choices;
  std::vector<Held> meanwhile;       // changed by the user after the choices
  std::vector<Held> running;         // held after the choices and the user's changes
  std::vector<Held> ended;           // held once the control has gone
  // Entries read "state <element> <first> <second>", the pair written back.
  std::vector<std::string> putBack;  // the writes its end makes
};

// When the control goes, each element its line choices changed and that
// still holds what it set gets its state before again, the last change
// first; what the user changed meanwhile, and a switch already on, stay.
TEST_F(AudioRecordTest, ItsEndPutsBackWhatItsLineChoicesChanged) {
  // Capture starts off, as the first case's end state {0, 0} shows.
  const ScriptedMixerScript serverOff{{Plain("Master"), Switch("Capture")}};
  // The fifth member sets the starting state of Capture to {1, 1}, so choosing it changes nothing
  // and nothing is put back.
  const ScriptedMixerScript serverOn{
      {Plain("Master"), Switch("Capture")}, false, 0, 0, {{"Capture", {1, 1}}}};
  // Capture Source starts at item 0, as its put-back to {0, 0} shows.
  const ScriptedMixerScript cardSource{
      {Switch("Mic Boost"), Source("Capture Source", {"Mic", "Line", "CD"})}};
  // Line starts on; choosing it is no change, so in "two devices chosen in turn" only Mic and
  // Capture are put back, Mic first.
  const ScriptedMixerScript cardSwitches{
      {Switch("Mic"), Switch("Line")}, false, 0, 0, {{"Line", {1, 1}}}};
  // Last case, traced: Capture Source 0→1, Mic 0→1, Capture Source 1→2; the end undoes them last
  // first: Capture Source to 1, Mic to 0, Capture Source to 0, ending at {0, 0}.
  const std::vector<PutBackCase> cases = {
      {"off, switched on at the start, off again at the end",
       {{"Server", serverOff}},
       {{0, 0}},
       {},
       {{"Server", "Capture", {1, 1}}},
       {{"Server", "Capture", {0, 0}}},
       {"state Capture 0 0"}},
      {"switched off again by the user meanwhile: left",
       {{"Server", serverOff}},
       {{0, 0}},
       {{"Server", "Capture", {0, 0}}},
       {{"Server", "Capture", {0, 0}}},
       {{"Server", "Capture", {0, 0}}},
       {}},
      {"one channel switched off by the user meanwhile: left",
       {{"Server", serverOff}},
       {{0, 0}},
       {{"Server", "Capture", {1, 0}}},
       {{"Server", "Capture", {1, 0}}},
       {{"Server", "Capture", {1, 0}}},
       {}},
      {"on before the choice: untouched",
       {{"Server", serverOn}},
       {{0, 0}},
       {},
       {{"Server", "Capture", {1, 1}}},
       {{"Server", "Capture", {1, 1}}},
       {}},
      {"a card's source item chosen: the one before again",
       {{"Card A", cardSource}},
       {{1, 2}},
       {},
       {{"Card A", "Capture Source", {2, 2}}},
       {{"Card A", "Capture Source", {0, 0}}},
       {"state Capture Source 0 0"}},
      {"a card's source item chosen, another chosen by the user meanwhile: left",
       {{"Card A", cardSource}},
       {{1, 2}},
       {{"Card A", "Capture Source", {1, 1}}},
       {{"Card A", "Capture Source", {1, 1}}},
       {{"Card A", "Capture Source", {1, 1}}},
       {}},
      {"two devices chosen in turn: both put back",
       {{"Server", serverOff}, {"Card B", cardSwitches}},
       {{0, 0}, {2, 0}, {2, 1}},
       {},
       {{"Server", "Capture", {1, 1}}, {"Card B", "Mic", {1, 1}}, {"Card B", "Line", {1, 1}}},
       {{"Server", "Capture", {0, 0}}, {"Card B", "Mic", {0, 0}}, {"Card B", "Line", {1, 1}}},
       {"state Mic 0 0", "state Capture 0 0"}},
      {"devices chosen A, B, then A again: every change put back, the last first",
       {{"Card A", cardSource}, {"Card B", cardSwitches}},
       {{1, 1}, {2, 0}, {1, 2}},
       {},
       {{"Card A", "Capture Source", {2, 2}}, {"Card B", "Mic", {1, 1}}},
       {{"Card A", "Capture Source", {0, 0}}, {"Card B", "Mic", {0, 0}}},
       {"state Capture Source 1 1", "state Mic 0 0", "state Capture Source 0 0"}},
  };
  for (const PutBackCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto backend = UseMixers(c.mixers);
    IPtr<IAudioRecord> control = MakeControl();
    int32_t count = 0;
    ASSERT_EQ(control->GetDeviceCount(count), S_OK);
    for (const Choice& choice : c.choices) {
      ASSERT_EQ(control->SelectDevice(choice.device), S_OK);
      ASSERT_EQ(control->SelectLine(choice.line), S_OK);
    }
    // SetState changes an element as the user would, outside the control; an element that no
    // longer holds what the control set is not written at the end, so these cases expect no
    // put-back.
    for (const Held& held : c.meanwhile)
      backend->SetState(held.device, held.element, held.state);
    for (const Held& held : c.running)
      EXPECT_EQ(backend->State(held.device, held.element), held.state)
          << "while it runs: " << held.device << ", " << held.element;
    // Counted now so that only the writes made by the control's end are compared.
    const size_t writesBefore = backend->Writes().size();
    // Dropping the last reference ends the control, and the put-back happens here.
    control.reset();
    for (const Held& held : c.ended)
      EXPECT_EQ(backend->State(held.device, held.element), held.state)
          << "at the end: " << held.device << ", " << held.element;
    const std::vector<std::string> writes = backend->Writes();
    EXPECT_EQ(std::vector<std::string>(writes.begin() + static_cast<std::ptrdiff_t>(writesBefore),
                                       writes.end()),
              c.putBack);
    // By the end, every mixer the control opened has been closed.
    EXPECT_EQ(backend->LiveMixers(), 0);
  }
}

TEST_F(AudioRecordTest, FileNameAndControlValueAreOnlyStored) {
  UseMixers({});
  IPtr<TAudioRecordControl> control(Create<TAudioRecordControl>());
  // A path in a directory that does not exist still gives S_OK, since the name is only stored and
  // read back.
  EXPECT_EQ(control->SetFileName("/nonexistent-dir/ac1.wav"), S_OK);
  EXPECT_EQ(control->SetControlValue(0), S_OK);
  EXPECT_EQ(control->FileName(), "/nonexistent-dir/ac1.wav");
  EXPECT_EQ(control->ControlValue(), 0);
}

// The controls a device's lines may come from, in the order they are tried:
// the server's device prefers "pulse" (it switches the default source
// itself) and takes its own PCM's control only after it; a card has its
// card's control; other entries none.
TEST(AlsaMixerControlsTest, ThePulseControlFirstThenThePcmsOwn) {
  CaptureDeviceEntry pipewire;
  pipewire.soundServer = true;
  pipewire.pcmName = "pipewire";
  CaptureDeviceEntry pulse;
  pulse.soundServer = true;
  pulse.pcmName = "pulse";
  CaptureDeviceEntry card;
  card.cardIndex = 2;
  card.device = 1;
  card.pcmName = "plughw:2,1";
  CaptureDeviceEntry other;
  other.pcmName = "whatever";
  // Each entry maps to the controls tried in order: a server entry named "pipewire" gets "pulse"
  // and then its own PCM; one named "pulse" gets it once; a card gets "hw:<cardIndex>", where the
  // device number plays no part; any other gets none.
  struct Case {
    const char* what;
    const CaptureDeviceEntry* device;
    std::vector<std::string> controls;
  };
  const Case cases[] = {
      {"PipeWire", &pipewire, {"pulse", "pipewire"}},
      {"PulseAudio", &pulse, {"pulse"}},
      {"a card", &card, {"hw:2"}},
      {"no mixer", &other, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AlsaMixerControls(*c.device), c.controls);
  }
  // Open gives no mixer both for an entry with no controls and for a card index that does not
  // exist.
  AlsaMixerBackend backend;
  EXPECT_EQ(backend.Open(other), nullptr);
  CaptureDeviceEntry missingCard;
  missingCard.cardIndex = 97;  // no such card: no mixer, no error
  EXPECT_EQ(backend.Open(missingCard), nullptr);
}

TEST(AudioRecordFactoryTest, FailureLeavesTheControlEmpty) {
  IPtr<TScriptedAudioRecord> made;
  // The scripted factory fails with E_FAIL; the factory it replaced is kept so it can be restored
  // at the end.
  const AudioRecordFactory previous = InstallScriptedAudioRecord({}, &made, E_FAIL);
  IPtr<IAudioRecord> control;
  EXPECT_EQ(CreateAudioRecord(control), E_FAIL);
  EXPECT_FALSE(control);
  // A factory that throws also gives E_FAIL with an empty control, so CreateAudioRecord does not
  // let the exception out.
  SetAudioRecordFactory([](IPtr<IAudioRecord>&) -> HRESULT { throw std::runtime_error("x"); });
  EXPECT_EQ(CreateAudioRecord(control), E_FAIL);
  EXPECT_FALSE(control);
  SetAudioRecordFactory(previous);
}

// Codes that are not failures, S_FALSE included, come back unchanged; failure codes raise
// EOleSysError carrying the code. A known code gets its system message, and a code the system has
// no text for gets one with its hexadecimal value.
TEST(OleCheckTest, RaisesOnFailureCodesOnly) {
  EXPECT_EQ(OleCheck(S_OK), S_OK);
  EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
  try {
    OleCheck(E_FAIL);
    FAIL() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_FAIL);
    EXPECT_EQ(e.Message(), "Erreur non spécifiée");
  }
  try {
    OleCheck(static_cast<HRESULT>(0x80001234u));
    FAIL() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message(), "Erreur OLE 80001234");
  }
}

}  // namespace
}  // namespace kestrune
