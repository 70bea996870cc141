// The mixers of ALSA capture devices (see CaptureMixer.h for the line rule).
//
// A card device's mixer is ALSA's control "hw:<card>". The sound server's
// device takes its mixer from the "pulse" control wherever that answers (a
// PulseAudio server, or PipeWire's pulse server), and from the control named
// like its PCM ("pipewire") only where it does not: PipeWire's own control
// follows the default source's node, and where that source is an output's
// monitor the node is the output itself, so switching its capture would
// switch the user's speakers. Other entries (none in the ALSA device list)
// have no mixer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/CaptureMixer.h"

namespace kestrune {

// The ALSA controls that may hold `device`'s mixer, in the order they are
// tried (above); empty when the device has none.
std::vector<std::string> AlsaMixerControls(const CaptureDeviceEntry& device);

class AlsaMixerBackend final : public MixerBackend {
 public:
  // Opens the simple-element mixer on the first of AlsaMixerControls(device)
  // that ALSA can open, attach and load; null when none can. Attaching the
  // sound server's control waits for the server without limit (see
  // platform/win/DeviceCalls.h: the recording control calls this on a thread
  // of its own).
  std::unique_ptr<CaptureMixer> Open(const CaptureDeviceEntry& device) override;
};

}  // namespace kestrune
