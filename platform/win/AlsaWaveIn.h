// The ALSA side of waveform-audio input: the device list as ALSA reports it,
// and the backend the waveform-audio calls use unless a test installs another
// one (platform/win/WaveInBackend.h).
//
// Devices: the sound server's capture PCM when a server answers, then one
// entry per capture-capable card device, or else the configuration's own
// named `default` (ListCaptureDevices gives the rules).
// An entry opens as "plughw:CARD=<id>,DEV=<n>" when the format may be
// converted (WAVE_MAPPED, the way the capture component opens devices) and as
// "hw:..." otherwise; the wave mapper opens ALSA's "default".
//
// A stream is opened non-blocking and read with poll() over the PCM's
// descriptors plus an eventfd that Wake writes, so a read in progress ends
// at once when the layer needs the reading thread. Overruns (and a suspend)
// are recovered by preparing and starting the PCM again and reported as
// WaveReadStatus::Overrun; errors that mean the device went away (no device,
// bad state, I/O error, a hung-up descriptor) are reported as Gone.
//
// ALSA's own error messages are silenced (QuietAlsaErrorMessages): expected
// failures, such as probing a sound server that does not run, would
// otherwise print to stderr; our callers get result codes instead.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/win/WaveInBackend.h"

namespace kestrune {

// Turns ALSA's library error messages off for the whole process. Idempotent
// and thread-safe; call before other ALSA work starts on other threads (the
// backend calls it when it is made).
void QuietAlsaErrorMessages();

// Marks an ALSA call that reads the global configuration (opening a PCM or
// a card's control, listing hints, attaching a mixer) as in flight for its
// lifetime. Every such call of the program is made under one. Waits only
// while RereadAlsaConfigurationWhenIdle frees the configuration (which does
// not wait). Any thread.
class AlsaConfigUse {
 public:
  AlsaConfigUse();
  ~AlsaConfigUse();
  AlsaConfigUse(const AlsaConfigUse&) = delete;
  AlsaConfigUse& operator=(const AlsaConfigUse&) = delete;
};

// Frees ALSA's global configuration, so that the next call reads it afresh
// and evaluates its hooks anew, when no call that reads it is in flight
// (AlsaConfigUse): a call stuck in a read of the configuration (see below)
// holds the one it reads, and the next free comes only once it returns.
// False, having done nothing, when one is. Never waits. Any thread.
//
// Reading the configuration afresh evaluates its hooks, and a sound server's
// hook may ask its server whether it runs: while that server is stopped (it
// accepts the connection and never answers), the first call that reads the
// configuration after a free waits inside ALSA's configuration lock until
// the server answers again, and every ALSA call of the process that reads
// the configuration waits behind it, a card's device too. Such calls run
// where that wait does no harm (platform/win/DeviceCalls.h): a card's device
// opened then is handed out lost (its start answers MMSYSERR_NODRIVER) and
// captures once the server answers; one already open captures on, as a
// stream's reads do not read the configuration.
bool RereadAlsaConfigurationWhenIdle();

// Reads the PCM name hints and the cards (with their capture devices) from
// ALSA, probes the sound server's PCM by opening it for capture without
// blocking (a server that does not run refuses at once), reads the type of
// the `default` PCM where the rules need it, and returns ListCaptureDevices
// of all that. Never fails: what cannot be read is left
// out (no card: no card entries). May take some milliseconds.
std::vector<CaptureDeviceEntry> ListAlsaCaptureDevices();

// The backend on ALSA. Thread-safe.
class AlsaWaveInBackend final : public WaveInBackend {
 public:
  AlsaWaveInBackend();

  std::vector<CaptureDeviceEntry> ListDevices() override;
  // Opens the PCM (see above) non-blocking for capture, interleaved, in the
  // exact format asked. MMSYSERR_ALLOCATED when it is busy, MMSYSERR_NOMEM,
  // WAVERR_BADFORMAT when the device refuses the format, MMSYSERR_BADDEVICEID
  // for a PCM that ALSA's configuration does not define, MMSYSERR_NODRIVER
  // for every other failure (server gone or not running, no such card now).
  // An open of `default` after one that failed reads the configuration
  // afresh for itself, leaving the process's configuration in place.
  MMRESULT Open(const CaptureDeviceEntry* entry, const WaveInFormat& format, bool mayConvert,
                std::unique_ptr<WaveInStream>& stream) override;

 private:
  std::atomic<bool> defaultFailed_{false};     // the last open of `default` failed
  std::atomic<bool> lastListingEmpty_{false};  // the last listing found no device
};

}  // namespace kestrune
