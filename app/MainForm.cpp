/*
 * Builds and runs the main window: after its stored description loads, Loaded binds each named
 * component to a field, and FormCreate runs start-up (paths, the recording control, the device and
 * line lists, capture, the scope's scales) with `initializing` set throughout. Filling a list
 * chooses its first item, and its change handler carries that choice to the recording control and,
 * for devices, to capture. A mode switch holds the scope, stops capture, relinks the scope's two
 * channels to the oscilloscope or spectrum outputs, restarts capture and applies the new mode's
 * scales. `switching_` and `wanted_mode_` let a button click served inside the switch's waits
 * redirect it. Level readings drive the VU meter, whose peak marks reset after 30 readings with no
 * new peak.
 */
#include "app/MainForm.h"

#include <exception>

#include "app/AboutForm.h"
#include "app/AppState.h"
#include "app/AudioCtl_TLB.h"
#include "app/DebugLog.h"
#include "app/Delay.h"
#include "app/MainFormDescription.h"
#include "audio/MoskAudioIn.h"
#include "audio/MoskChannelSplitter.h"
#include "audio/MoskFilters.h"
#include "audio/MoskMeters.h"
#include "audio/MoskSpectrum.h"
#include "controls/LmVuMeter.h"
#include "controls/LuTrackBar.h"
#include "controls/StyComboBox.h"
#include "controls/StyGlassButton.h"
#include "controls/StyGroupBox.h"
#include "controls/StyMenuStylers.h"
#include "controls/StyMenus.h"
#include "platform/classes/ActnList.h"
#include "platform/classes/MainLoop.h"
#include "platform/classes/Streaming.h"
#include "platform/classes/TypInfo.h"
#include "platform/com/AudioRecord.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WaveInBackend.h"
#include "scope/TrelScope.h"

TfmMain* fmMain = nullptr;

namespace {

// The component of the loaded description named `name`, of class T; a
// description without it cannot make the window.
template <class T>
T* Stored(TComponent* root, const char* name) {
  // The cast makes a component that has the right name but another class count as missing, the
  // same as an absent one.
  T* found = dynamic_cast<T*>(root->FindComponent(name));
  if (found == nullptr)
    throw EComponentError(Format("La fenêtre principale n'a pas de composant %s", {name}));
  return found;
}

// Runs `step`, dropping any exception (logged while logging is on).
template <class F>
void Guarded(const char* what, F&& step) {
  // catch (...) takes every exception type, not only std::exception, so no failure of `step`
  // leaves this call.
  try {
    step();
  } catch (...) {
    DebugLog(std::string(what) + " : " + kestrune::ExceptionText(std::current_exception()));
  }
}

}  // namespace

TfmMain::TfmMain(TComponent* owner) : TForm(owner) {
  SetName("fmMain");
  SetCaption("Kestrune");
}

TfmMain::~TfmMain() {
  // following_lists_ makes this return at once when the close query already removed the handlers,
  // so a second call does nothing.
  StopFollowingLists();  // a window freed without its close query
}

void TfmMain::Loaded() {
  inherited::Loaded();
  // Each field is bound by name; Stored throws on the first name it cannot find, leaving that
  // field and those after it null.
  TrelScope1 = Stored<TTrelScope>(this, "TrelScope1");
  MoskAudioIn1 = Stored<TMoskAudioIn>(this, "MoskAudioIn1");
  MoskAudioIn1PPM = Stored<TMoskPPMMeter>(this, "MoskAudioIn1PPM");
  MoskRemoveDC1 = Stored<TMoskRemoveDC>(this, "MoskRemoveDC1");
  MoskAmplifier1 = Stored<TMoskAmplifier>(this, "MoskAmplifier1");
  MoskAudioToReal1 = Stored<TMoskAudioToReal>(this, "MoskAudioToReal1");
  MoskSpectrum1 = Stored<TMoskSpectrum>(this, "MoskSpectrum1");
  btnScope = Stored<TStyGlassButton>(this, "btnScope");
  btnSpectrum = Stored<TStyGlassButton>(this, "btnSpectrum");
  StyGroupBox1 = Stored<TStyGroupBox>(this, "StyGroupBox1");
  StyGroupBox2 = Stored<TStyGroupBox>(this, "StyGroupBox2");
  StyGroupBox3 = Stored<TStyGroupBox>(this, "StyGroupBox3");
  tbScaleHorz = Stored<TLuTrackBar>(this, "tbScaleHorz");
  cbScaleHorzAuto = Stored<TCheckBox>(this, "cbScaleHorzAuto");
  tbScaleVert1 = Stored<TLuTrackBar>(this, "tbScaleVert1");
  cbScaleVertAuto1 = Stored<TCheckBox>(this, "cbScaleVertAuto1");
  tbScaleVert2 = Stored<TLuTrackBar>(this, "tbScaleVert2");
  cbScaleVertAuto2 = Stored<TCheckBox>(this, "cbScaleVertAuto2");
  LuTrackBar1 = Stored<TLuTrackBar>(this, "LuTrackBar1");
  LuTrackBar2 = Stored<TLuTrackBar>(this, "LuTrackBar2");
  LuTrackBar4 = Stored<TLuTrackBar>(this, "LuTrackBar4");
  LuTrackBar5 = Stored<TLuTrackBar>(this, "LuTrackBar5");
  lstAudioIn1Devices = Stored<TStyComboBox>(this, "lstAudioIn1Devices");
  lstAudioIn1DeviceLines = Stored<TStyComboBox>(this, "lstAudioIn1DeviceLines");
  vuAudioIn1 = Stored<TlmVuMeter>(this, "vuAudioIn1");
  ActionList1 = Stored<TActionList>(this, "ActionList1");
  ActAppClose = Stored<TAction>(this, "ActAppClose");
  ActAppHelpIndex = Stored<TAction>(this, "ActAppHelpIndex");
  ActAppReadme = Stored<TAction>(this, "ActAppReadme");
  ActAppAbout = Stored<TAction>(this, "ActAppAbout");
  StyMainMenu1 = Stored<TStyMainMenu>(this, "StyMainMenu1");
  StyPopupMenu1 = Stored<TStyPopupMenu>(this, "StyPopupMenu1");
  StyMenuOfficeStyler1 = Stored<TStyMenuOfficeStyler>(this, "StyMenuOfficeStyler1");
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void TfmMain::FormCreate(TObject*) {
  // Passing btnScope as Sender colours the buttons as a click would and asks for the oscilloscope;
  // SwitchTo does nothing when that mode is already on display.
  btnScopeClick(btnScope);
  StartUp();
}

void TfmMain::StartUp() {
  // While this is set, SelectAudioInDeviceLine leaves UserPrefs[1] as it was and the level handler
  // drops readings; it is cleared only after InitScope.
  initializing = true;
  // Without an Application object, InitPaths gets an empty executable name.
  InitPaths(Application != nullptr ? Application->ExeName() : std::string());
  StartMultimedia();
  InitAudioIn();
  InitAudioOut();
  InitScope();
  initializing = false;
}

void TfmMain::StartMultimedia() {
  // If making the control throws, AudioRecord stays null, and every later step that checks it
  // skips the control.
  Guarded("[AudioIn1] Recording control", [this] {
    auto* control = Create<TCAudioRecord>(this);
    control->SetName("AC1");
    AudioRecord = control;
  });
  // A device that opens after a listing that found nothing (the server did
  // not answer yet), and lines found after they could not be read, fill the
  // lists, on the main thread.
  const auto refill = [this] { PostToMainThread([this] { RefreshAudioInLists(); }); };
  kestrune::SetWaveInListingOutdatedHandler(refill);
  kestrune::SetAudioRecordLinesHandler(refill);
  // Set right after installing the handlers, so StopFollowingLists knows there is something to
  // remove.
  following_lists_ = true;
  // The drop-down handler is attached here in code; it is not among the handlers StartMainForm
  // publishes by name.
  lstAudioIn1Devices->OnDropDown = TNotifyEvent(this, &TfmMain::lstAudioIn1DevicesDropDown);
  Delay(50);
  // The lists are guarded like the selections, so that a control that cannot
  // be reached leaves the rest of start-up to run.
  Guarded("[AudioIn1] Devices", [this] { ListAudioInDevices(); });
  vuAudioIn1->SetPeakShow(true);
}

void TfmMain::InitAudioIn() {
  SplashStatus("Initialisation Entrée Audio...");
  PrepareAudioInCapture();
}

void TfmMain::PrepareAudioInCapture() {
  if (AudioRecord != nullptr) {
    // AppDir comes from InitPaths, which StartUp runs before this step.
    Guarded("[AudioIn1] SetFileName", [this] { AudioRecord->SetFileName(AppDir + "ac1.wav"); });
    Guarded("[AudioIn1] SetControlValue", [this] { AudioRecord->SetControlValue(0); });
  }
  // Runs even without a recording control: MoskAudioIn1 comes from the description, not from the
  // control.
  SetAudioInEnabled(true);
}

void TfmMain::InitAudioOut() {
  // The program has no audio output: only the status text.
  SplashStatus("Initialisation Sorties Audio...");
}

void TfmMain::InitScope() {
  SwitchToScope();
  SetHorzAuto(0);
  SetVertAuto(0);
  tbScaleVert1Change(tbScaleVert1);
}

void TfmMain::SetAudioInEnabled(bool on) {
  Guarded("[AudioIn1] Enabled", [this, on] { MoskAudioIn1->SetEnabled(on); });
  // Delay serves queued input, so other handlers, such as a mode-button click, can run inside this
  // call.
  Delay(100);
}

void TfmMain::SetCaptureActive(bool on) {
  Guarded("[AudioIn1] Capture", [this, on] {
    if (on) {
      MoskAudioIn1->SetEnabled(true);
      MoskAudioIn1->Start();
    } else {
      // Disabling stops capture and closes the device.
      MoskAudioIn1->SetEnabled(false);
    }
  });
  Delay(100);
}

void TfmMain::FormCloseQuery(TObject*, bool&) {
  // Set first, so refreshes already posted and level readings that arrive while capture stops are
  // ignored.
  closing = true;
  // The handlers go before capture stops, so no new refresh is posted during shutdown.
  StopFollowingLists();
  StopMultimedia();
  CloseDebugLog();
}

void TfmMain::StopFollowingLists() {
  if (!following_lists_)
    return;
  following_lists_ = false;
  // Each returns once a call in flight has returned: none runs after the
  // close, when the main loop may end.
  kestrune::SetWaveInListingOutdatedHandler({});
  kestrune::SetAudioRecordLinesHandler({});
}

void TfmMain::StopMultimedia() {
  SetCaptureActive(false);
  SetAudioInEnabled(false);
}

void TfmMain::ActAppCloseExecute(TObject*) {
  Close();
}

// ---------------------------------------------------------------------------
// Device and line lists

void TfmMain::ListAudioInDevices() {
  // FillAudioInDevices is true only with at least one device. The change handler is then called
  // directly, so the first device reaches the control and capture as a user's pick would.
  if (FillAudioInDevices()) {
    lstAudioIn1Devices->SetItemIndex(0);
    lstAudioIn1DevicesChange(lstAudioIn1Devices);
  }
}

bool TfmMain::FillAudioInDevices() {
  DebugLog("[AudioIn1] Devices searching...");
  // The list is cleared before the null check: without a control it ends empty and the result is
  // false.
  lstAudioIn1Devices->Items()->Clear();
  if (AudioRecord == nullptr)
    return false;
  const int32_t count = AudioRecord->GetDeviceCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = AudioRecord->GetDeviceName(i);
    lstAudioIn1Devices->Items()->Add(name);
    DebugLog("[AudioIn1] - Device detection : " + name);
  }
  return lstAudioIn1Devices->Items()->Count() > 0;
}

std::string TfmMain::TakeAudioInDevice(int index) {
  // The list position doubles as the control's device index; this holds because FillAudioInDevices
  // added the names in the control's order from 0. UserPrefs[0] is written even during start-up.
  AudioRecord->SelectDevice(index);
  const std::string chosen = lstAudioIn1Devices->Items()->Strings(index);
  UserPrefs[0] = chosen;
  return chosen;
}

void TfmMain::SelectAudioInDevice(int index, const std::string& name) {
  DebugLog("[AudioIn1] Device selection");
  // -1 means look up by name; a name not in the list gives -1 again and nothing is selected.
  if (index == -1)
    index = IndexOfAudioInDevice(name);
  if (index < 0 || AudioRecord == nullptr)
    return;
  Guarded("[AudioIn1] SetDevice", [this, index] {
    const std::string chosen = TakeAudioInDevice(index);
    // Capture is disabled while its device name changes, then enabled again. Each Delay serves
    // input, so other events may run between these steps.
    MoskAudioIn1->SetEnabled(false);
    Delay(50);
    MoskAudioIn1->GetDevice()->SetDeviceName(chosen);
    Delay(50);
    MoskAudioIn1->SetEnabled(true);
    Delay(50);
    DebugLog(Format("[AudioIn1] - SetDevice : %d - %s", {index, chosen}));
    // Listing the new device's lines also chooses its first line.
    ListAudioInDeviceLines(index, "");
  });
}

void TfmMain::ListAudioInDeviceLines(int index, const std::string& name) {
  DebugLog("[AudioIn1] Device lines searching...");
  lstAudioIn1DeviceLines->Items()->Clear();
  // The device index is only checked against -1; the lines listed below are the ones the control
  // reports for its currently selected device.
  const int device = index == -1 ? IndexOfAudioInDevice(name) : index;
  if (AudioRecord == nullptr || device == -1)
    return;
  // Guarded like the selections: a failing control leaves the list as far as
  // it got and start-up goes on.
  Guarded("[AudioIn1] Device lines", [this] {
    const int32_t count = AudioRecord->GetLineCount();
    for (int32_t j = 0; j < count; ++j) {
      const std::string line = AudioRecord->GetLineName(j);
      lstAudioIn1DeviceLines->Items()->Add(line);
      DebugLog("[AudioIn1] - Device Line detection : " + line);
    }
    // Only a list that is not empty gets its first line chosen, through the same change handler a
    // user pick uses.
    if (lstAudioIn1DeviceLines->Items()->Count() > 0) {
      lstAudioIn1DeviceLines->SetItemIndex(0);
      lstAudioIn1DeviceLinesChange(lstAudioIn1DeviceLines);
    }
  });
}

void TfmMain::SelectAudioInDeviceLine(int index, const std::string& name) {
  Guarded("[AudioIn1] SetDeviceLine", [&] {
    DebugLog("[AudioIn1] Device line selection");
    if (AudioRecord == nullptr)
      return;
    const int j = index == -1 ? IndexOfAudioInDeviceLine(name) : index;
    AudioRecord->SelectLine(j);
    const std::string chosen = lstAudioIn1DeviceLines->Items()->Strings(j);
    // During start-up the chosen line goes to the control but not to UserPrefs[1].
    if (!initializing)
      UserPrefs[1] = chosen;
    DebugLog(Format("[AudioIn1] - SetDeviceLine : %d - %s", {j, chosen}));
  });
}

void TfmMain::RefreshAudioInLists() {
  if (closing || AudioRecord == nullptr)
    return;
  // Three cases: an empty device list is filled and its first device chosen; a filled device list
  // with an empty line list gets the chosen device's lines again; when both are filled nothing
  // happens.
  if (lstAudioIn1Devices->Items()->Count() == 0) {
    bool found = false;
    Guarded("[AudioIn1] Devices", [&] { found = FillAudioInDevices(); });
    if (!found)
      return;
    lstAudioIn1Devices->SetItemIndex(0);
  } else if (lstAudioIn1DeviceLines->Items()->Count() > 0) {
    return;
  }
  // After a refill this is 0; otherwise it is whatever device the user had chosen.
  const int index = lstAudioIn1Devices->ItemIndex();
  if (index < 0)
    return;
  // The device chosen in the list, told to the control and to capture
  // without restarting it: a capture that runs goes on on the device it
  // has, and the name serves at its next start.
  Guarded("[AudioIn1] SetDevice", [this, index] {
    const std::string chosen = TakeAudioInDevice(index);
    // Unlike SelectAudioInDevice, capture is not disabled and enabled again here.
    MoskAudioIn1->GetDevice()->SetDeviceName(chosen);
    DebugLog(Format("[AudioIn1] - SetDevice : %d - %s", {index, chosen}));
    ListAudioInDeviceLines(index, "");
  });
}

int TfmMain::IndexOfAudioInDevice(const std::string& name) const {
  return lstAudioIn1Devices->Items()->IndexOf(name);
}

int TfmMain::IndexOfAudioInDeviceLine(const std::string& name) const {
  return lstAudioIn1DeviceLines->Items()->IndexOf(name);
}

void TfmMain::lstAudioIn1DevicesChange(TObject*) {
  SelectAudioInDevice(lstAudioIn1Devices->ItemIndex(), "");
}

void TfmMain::lstAudioIn1DevicesDropDown(TObject*) {
  RefreshAudioInLists();
}

void TfmMain::lstAudioIn1DeviceLinesChange(TObject*) {
  SelectAudioInDeviceLine(lstAudioIn1DeviceLines->ItemIndex(), "");
}

// ---------------------------------------------------------------------------
// Display mode and scales

void TfmMain::btnScopeClick(TObject* Sender) {
  // Both buttons are reset to silver first; only the sender, and only when it is down, turns lime.
  btnScope->Font()->SetColor(clSilver);
  btnSpectrum->Font()->SetColor(clSilver);
  auto* button = dynamic_cast<TStyGlassButton*>(Sender);
  if (button != nullptr && button->Down())
    button->Font()->SetColor(clLime);
  if (Sender == btnScope)
    SwitchToScope();
  else if (Sender == btnSpectrum)
    SwitchToSpectrum();
}

void TfmMain::RelinkScope(uint8_t mode) {
  // Mode 0 takes MoskAudioToReal1's outputs; any other mode takes MoskSpectrum1's.
  TVekPinList* outputs =
      mode == 0 ? MoskAudioToReal1->GetOutputPins() : MoskSpectrum1->GetOutputPins();
  // Both channels are disconnected before either is connected, so at no point does one channel
  // feed from each mode.
  for (int c = 0; c < 2; ++c)
    TrelScope1->GetChannels()->GetItem(c)->GetInputPin()->DisconnectAll();
  for (int c = 0; c < 2; ++c)
    TrelScope1->GetChannels()->GetItem(c)->GetInputPin()->Connect(outputs->GetPin(c));
}

void TfmMain::SwitchToScope() {
  SwitchTo(0);
}

void TfmMain::SwitchToSpectrum() {
  SwitchTo(1);
}

void TfmMain::SwitchTo(uint8_t mode) {
  // Recorded even when returning early: a nested call from inside a running switch's waits changes
  // the mode that switch's loop aims for.
  wanted_mode_ = mode;
  // Called from a wait of a running switch: that switch ends in this mode.
  if (switching_ || DisplayMode == mode)
    return;
  switching_ = true;
  Guarded("[Scope] Switch", [this] {
    // Example: a switch from the oscilloscope to the spectrum gets a click on btnScope while
    // capture restarts. DisplayMode becomes 1 while wanted_mode_ is 0, so the loop runs again and
    // ends in mode 0.
    while (DisplayMode != wanted_mode_) {
      // The scope takes no new data until the new mode's scales are on it:
      // the waits below serve its refresh, which would otherwise draw the
      // first blocks of the new mode at the old mode's scales.
      const bool held = TrelScope1->IsHeld();
      TrelScope1->SetHold(true);
      // Restores the scope's earlier hold state at the end of each pass, including when a step
      // throws.
      kestrune::ScopeExit release([&] { TrelScope1->SetHold(held); });
      SetCaptureActive(false);
      // A click served in the wait may have asked for the other mode.
      const uint8_t target = wanted_mode_;
      // The history the new mode keeps, before capture feeds it: spectra
      // must not be joined to the oscilloscope's blocks.
      TrelScope1->SetSizeLimit(SampleHistory(target, HorzSampleCount()));
      RelinkScope(target);
      SetCaptureActive(true);
      SetDisplayMode(target);
    }
  });
  // Guarded drops every exception, so this line is always reached and a failed switch never leaves
  // switching_ set.
  switching_ = false;
}

void TfmMain::SetDisplayMode(uint8_t mode) {
  // DisplayMode is set before the scales because ApplyVertScale and ApplyTimeBase both read it.
  DisplayMode = mode;
  ApplyVertScale1(Channel1Sensitivity());
  ApplyTimeBase(HorzSampleCount());
}

void TfmMain::SetHorzAuto(uint8_t on) {
  HorzAuto = on;
  tbScaleHorzChange(tbScaleHorz);
}

void TfmMain::SetVertAuto(uint8_t on) {
  VertAuto = on;
  tbScaleVert1Change(tbScaleVert1);
}

int32_t TfmMain::HorzSampleCount() const {
  return TimeBaseSamples(tbScaleHorz->Position());
}

int32_t TfmMain::Channel1Sensitivity() const {
  return SensitivityRange(tbScaleVert1->Position());
}

int32_t TfmMain::Channel2Sensitivity() const {
  return SensitivityRange(tbScaleVert2->Position());
}

void TfmMain::ApplyTimeBase(int32_t samples) {
  TTrelScopeXAxis* x = TrelScope1->GetXAxis();
  // Autosizing applies in the spectrum mode or with horizontal auto on; the axis is then 0 to
  // 1024. Otherwise, with samples = 4096, the axis is 0 to 4096 with a maximum sample of 4096.
  const bool a = DisplayMode != 0 || HorzAuto == 1;
  x->GetMaxSample()->SetAutosize(a);
  x->GetMax()->SetAutoScale(a);
  x->GetMin()->SetAutoScale(a);
  x->GetMaxSample()->SetValue(a ? 1024 : static_cast<uint32_t>(samples));
  x->GetMin()->SetValue(0.0);
  x->GetMax()->SetValue(a ? 1024.0 : static_cast<double>(samples));
  TrelScope1->SetSizeLimit(SampleHistory(DisplayMode, samples));
}

uint32_t TfmMain::SampleHistory(uint8_t mode, int32_t samples) const {
  if (mode != 0 || HorzAuto == 1 || samples <= 0)
    return 0;
  const auto span = static_cast<uint32_t>(samples);
  // Example with a BufferSize of 1024: samples = 4096 keeps 4096 samples, joining four blocks;
  // samples = 512 gives 0, and each block replaces the last.
  return span > MoskAudioIn1->GetAudioFormat()->GetBufferSize() ? span : 0;
}

void TfmMain::ApplyVertScale(int, int32_t v) {
  TTrelScopeYAxis* y = TrelScope1->GetYAxis();
  y->GetAutoScaling()->SetEnabled(VertAuto == 1);
  // Manual scale: with v = 200 the oscilloscope spans -200 to 200, the spectrum -2 to 200. Auto
  // scale sets both limits to 0. Any other VertAuto value leaves the limits untouched.
  if (VertAuto == 0) {
    y->SetMax(v);
    y->SetMin(DisplayMode == 1 ? -(v / 100.0) : -static_cast<double>(v));
  } else if (VertAuto == 1) {
    y->SetMin(0.0);
    y->SetMax(0.0);
  }
}

void TfmMain::tbScaleHorzChange(TObject*) {
  ApplyTimeBase(HorzSampleCount());
}

void TfmMain::tbScaleVert1Change(TObject* Sender) {
  auto* bar = dynamic_cast<TLuTrackBar*>(Sender);
  if (bar == nullptr)
    return;
  // The sender's Tag picks the channel; a bar whose Tag is neither 1 nor 2 changes nothing.
  if (bar->Tag == 1)
    ApplyVertScale1(Channel1Sensitivity());
  else if (bar->Tag == 2)
    ApplyVertScale2(Channel2Sensitivity());
}

void TfmMain::cbScaleVertAuto1Click(TObject*) {
  // Channel 2's box mirrors channel 1's, and both share the single VertAuto value.
  cbScaleVertAuto2->SetChecked(cbScaleVertAuto1->Checked());
  SetVertAuto(cbScaleVertAuto1->Checked() ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Level-meter feed

void TfmMain::MoskAudioIn1PPMValueChange(TObject* Sender, int32_t AChannel, double AValue,
                                         double AMax) {
  // A reading that arrives during start-up or shutdown, or from a sender that is not a PPM meter,
  // changes nothing, and the peak counters do not advance.
  if (initializing || closing || dynamic_cast<TMoskPPMMeter*>(Sender) == nullptr)
    return;
  Guarded("[AudioIn1] Level", [&] {
    const int level = LevelFromReading(AValue, AMax);
    if (AChannel == 0) {
      // A level above the held peak restarts that side's count, so the new peak stays up.
      if (level > vuAudioIn1->LeftPeak)
        vuAudioIn1->LeftPeakResetCount = 0;
      vuAudioIn1->SetLeftValue(level);
    } else if (AChannel == 1) {
      if (level > vuAudioIn1->RightPeak)
        vuAudioIn1->RightPeakResetCount = 0;
      vuAudioIn1->SetRightValue(level);
    }
  });
  // Both counters advance on every reading from either channel, outside Guarded. When the channels
  // alternate, a side's peak therefore resets after about 15 of its own readings with no higher
  // level.
  if (++vuAudioIn1->LeftPeakResetCount >= 30)
    vuAudioIn1->ResetLeftPeak();
  if (++vuAudioIn1->RightPeakResetCount >= 30)
    vuAudioIn1->ResetRightPeak();
}

// ---------------------------------------------------------------------------
// The unit

namespace {

void StartMainForm() {
  RegisterClass<TCAudioRecord>();
  // These names must match the handler names in the stored description, which binds them by name.
  RegisterClass<TfmMain>()
      .Method("FormCreate", &TfmMain::FormCreate)
      .Method("FormCloseQuery", &TfmMain::FormCloseQuery)
      .Method("btnScopeClick", &TfmMain::btnScopeClick)
      .Method("ActAppCloseExecute", &TfmMain::ActAppCloseExecute)
      .Method("lstAudioIn1DevicesChange", &TfmMain::lstAudioIn1DevicesChange)
      .Method("lstAudioIn1DeviceLinesChange", &TfmMain::lstAudioIn1DeviceLinesChange)
      .Method("MoskAudioIn1PPMValueChange", &TfmMain::MoskAudioIn1PPMValueChange)
      .Method("cbScaleVertAuto1Click", &TfmMain::cbScaleVertAuto1Click)
      .Method("tbScaleVert1Change", &TfmMain::tbScaleVert1Change)
      .Method("tbScaleHorzChange", &TfmMain::tbScaleHorzChange);
  RegisterComponentDescription("TfmMain", MainFormDescription());
}

}  // namespace

TUnit MainFormUnit("MainForm", &StartMainForm, nullptr);
