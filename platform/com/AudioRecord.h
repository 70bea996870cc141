// The external audio-recording control: the capture devices and the input
// lines of the chosen one.
//
// IAudioRecord is the control's interface; CreateAudioRecord makes one
// through a factory that tests replace (SetAudioRecordFactory). The program's
// control, TAudioRecordControl, lists the devices exactly as the wave-input
// layer does (CurrentWaveInDevices: the sound server's device first, then the
// card devices), so each name is a capability name the capture component can
// open, and reads the lines of the chosen device from its mixer
// (CaptureMixer.h). It keeps the file name and the control value it is given
// and does nothing else with them: it records nothing.
//
// Every call returns S_OK or a failure code (E_INVALIDARG for an index
// outside the list, E_FAIL for a failed mixer write); outputs are written
// only on success.
//
// The sound server's mixer waits for the server without limit (attaching it,
// writing to it): TAudioRecordControl makes its mixer calls on a thread of
// their own ("kn-mixer") and waits for each at most DeviceCallWait()
// (platform/win/DeviceCalls.h). A device whose mixer does not answer in time
// is chosen all the same (S_FALSE). The control holds the lines of one
// device only, the last one chosen: a device chosen again while it is still
// the one chosen keeps them; any other device, and one chosen again after
// another (A, B, then A), has none until its own are read, so that lines
// read for one device are never listed or switched for another. A line
// choice that does not answer in time fails (E_FAIL). While such a call has
// not returned, the control's next mixer calls answer so at once.
//
// When the control goes (the program ends, however orderly: the window
// closed, "Quitter", an ending signal), it puts back what its line choices
// changed (CaptureMixer.h: a capture switch it switched on, a source item it
// chose), the last change first, on each device's mixer opened anew through
// the backend that made the change, matched by element name (also after the
// sound server restarted, which may keep a source's mute): where an element
// still holds what the control set, it gets its state before again; one
// changed since by someone else (the user) keeps theirs, and a switch
// already on before the choice was never changed. A change is kept by the
// mixer call that makes it, so that a write that finished after the control
// stopped waiting for it is put back too. All of it is one mixer call,
// waited for at most DeviceCallWait(): the end of a control whose server
// does not answer takes one deadline at most, and none while a call of its
// has not returned (nothing is put back then).
//
// A device whose lines could not be read (its mixer did not answer in time,
// could not be opened, or had none yet: the sound server's control while the
// server is away, or before it has set its sources up) has its mixer read
// again in the background, first kLinesRereadInterval after the choice and
// then at that interval, growing to kLinesRereadLongest while reads come
// back without lines, until one finds lines, another device is chosen or
// the control goes. A read
// that finds lines calls the lines handler (SetAudioRecordLinesHandler):
// choosing the device again then gives them. The device listing has no
// part in this: a server whose device is listed whether it answers or not
// still has its lines read once it answers.
//
// Threads: a control is used from one thread at a time (the main thread in
// the program), its background reads run on a thread of their own
// ("kn-lines"); the factory and the handler's setter from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/CaptureMixer.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/System.h"
#include "platform/win/DeviceCalls.h"

// The control's class and event interface identifiers.
inline constexpr TGUID CLASS_AudioRecord = TGUID::Parse("{3387A365-D5A3-4BEE-8095-C5CFD9ABE517}");
inline constexpr TGUID DIID_IAudioRecordEvents =
    TGUID::Parse("{57983C84-ECB2-4E96-BD1D-8360551E6A23}");

struct IAudioRecord : public virtual IInterface {
  static constexpr TGUID IID = TGUID::Parse("{2E75CA94-2F09-4998-B668-48A83F6E9D92}");
  // The number of capture devices (the list is read anew).
  virtual HRESULT GetDeviceCount(int32_t& count) = 0;
  // The name of device `index` of the last list read.
  virtual HRESULT GetDeviceName(int32_t index, std::string& name) = 0;
  // Makes device `index` the current one and reads its lines (S_FALSE when
  // they could not be read now: the device keeps the lines known for it,
  // another device has none).
  virtual HRESULT SelectDevice(int32_t index) = 0;
  virtual HRESULT SetFileName(const std::string& fileName) = 0;
  // The number of input lines of the current device (0 before SelectDevice).
  virtual HRESULT GetLineCount(int32_t& count) = 0;
  // Makes line `index` the current device's capture source; an index outside
  // its lines does nothing and succeeds.
  virtual HRESULT SelectLine(int32_t index) = 0;
  virtual HRESULT GetLineName(int32_t index, std::string& name) = 0;
  virtual HRESULT SetControlValue(int32_t value) = 0;
};

namespace kestrune {

// Makes a control, or answers a failure code and leaves `control` empty.
using AudioRecordFactory = std::function<HRESULT(IPtr<IAudioRecord>& control)>;

// Installs the factory CreateAudioRecord uses from now on (empty: the
// program's TAudioRecordControl). Returns the previous one.
AudioRecordFactory SetAudioRecordFactory(AudioRecordFactory factory);

// Makes a control through the installed factory.
HRESULT CreateAudioRecord(IPtr<IAudioRecord>& control);

// How soon, and at the longest how often, a control reads again the mixer
// of a device whose lines could not be read (see the file comment).
inline constexpr std::chrono::milliseconds kLinesRereadInterval{1000};
inline constexpr std::chrono::milliseconds kLinesRereadLongest{8000};

// Installs `handler` (empty: none), called when a control has found the
// lines of its device that could not be read before. It runs on the
// control's background thread, holding no lock of the control, and must
// not wait (post to a queue). Returns the previous handler once a call in
// flight has returned, so that what the previous one uses may go. Any
// thread but the handler's own.
std::function<void()> SetAudioRecordLinesHandler(std::function<void()> handler);

// The program's control (see the file comment).
class TAudioRecordControl : public TInterfacedObject, public IAudioRecord {
  KESTRUNE_CLASS(TAudioRecordControl, TInterfacedObject)
  TAudioRecordControl();
  ~TAudioRecordControl() override;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;

  HRESULT GetDeviceCount(int32_t& count) override;
  HRESULT GetDeviceName(int32_t index, std::string& name) override;
  HRESULT SelectDevice(int32_t index) override;
  HRESULT SetFileName(const std::string& fileName) override;
  HRESULT GetLineCount(int32_t& count) override;
  HRESULT SelectLine(int32_t index) override;
  HRESULT GetLineName(int32_t index, std::string& name) override;
  HRESULT SetControlValue(int32_t value) override;

  const std::string& FileName() const { return fileName_; }
  int32_t ControlValue() const { return controlValue_; }

 private:
  struct Reread;   // the background reads of one device's mixer
  struct Changes;  // what the line selections changed

  std::shared_ptr<const std::vector<CaptureDeviceEntry>> Devices();
  // Starts the background reads of `device`'s mixer; ends those running.
  void RereadLater(const CaptureDeviceEntry& device);
  void StopRereading();

  std::shared_ptr<const std::vector<CaptureDeviceEntry>> devices_;
  // The current device's lines; null before SelectDevice and while they are
  // unknown. Shared with the mixer call that uses it, which may outlive the
  // control.
  std::shared_ptr<CaptureLines> lines_;
  // The device lines_ belong to (or would, once read).
  std::optional<CaptureDeviceEntry> linesDevice_;
  DeviceCallLane mixerCalls_{"kn-mixer"};
  // The background reads running; null when none.
  std::shared_ptr<Reread> reread_;
  // Never null.
  std::shared_ptr<Changes> changes_;
  std::string fileName_;
  int32_t controlValue_ = 0;
};

}  // namespace kestrune
