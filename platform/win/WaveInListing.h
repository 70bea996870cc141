// The wave input's device listing: the backend in use, the device snapshot
// that device indices refer to, and the handler told when a listing is
// outdated. The public calls are in platform/win/WaveInBackend.h
// (SetWaveInBackend, CurrentWaveInDevices, SetWaveInListingOutdatedHandler);
// these are the ones the waveform-audio calls (platform/win/WaveIn.cpp) use.
//
// Listing: a listing asks the backend on a thread of its own (it may wait
// for a sound server without limit) and is given up past DeviceCallWait()
// (platform/win/DeviceCalls.h); the list then stays as it was known. A
// listing given up or that found no device makes the listing incomplete:
// CurrentWaveInDevices lists again, and a device that opens or a listing
// that finds devices calls the handler.
//
// Threads: any function from any thread. The lock is a leaf, never held while
// the backend lists or the handler runs.
#pragma once

#include <memory>
#include <vector>

#include "platform/win/WaveInBackend.h"

namespace kestrune {

// The backend the waveform-audio calls use now (ALSA unless one is installed).
std::shared_ptr<WaveInBackend> CurrentWaveInBackend();

// Lists the devices now and keeps the list as the snapshot (waveInGetNumDevs);
// given up, the list as it was known (empty when none was).
std::shared_ptr<const std::vector<CaptureDeviceEntry>> TakeWaveInSnapshot();

// The snapshot device indices refer to: the one taken last, whatever it
// found, so indices stay valid; a fresh one only when none was taken.
std::shared_ptr<const std::vector<CaptureDeviceEntry>> LatestWaveInSnapshot();

// A device opened (its reading thread says so): when the listing is
// incomplete, the handler is told that a listing now may find more.
void NoteWaveInDeviceAnswered();

}  // namespace kestrune
