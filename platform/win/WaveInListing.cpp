#include "platform/win/WaveInListing.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/win/AlsaWaveIn.h"
#include "platform/win/DeviceCalls.h"

namespace kestrune {

namespace {

using Snapshot = std::shared_ptr<const std::vector<CaptureDeviceEntry>>;

// Never destroyed: an abandoned reading or listing thread may call it while
// statics are torn down.
NotificationHandler& TheListingHandler() {
  static auto* handler = new NotificationHandler;
  return *handler;
}

// The backend and the device snapshot.
struct Listing {
  std::mutex mutex;
  // --- guarded by mutex
  std::shared_ptr<WaveInBackend> installed;  // set by SetWaveInBackend; null: ALSA
  std::shared_ptr<WaveInBackend> alsa;       // made on first use
  uint64_t backendGeneration = 0;            // counts SetWaveInBackend calls
  Snapshot snapshot;
  // The latest listing of the current backend was given up or found no
  // device: CurrentWaveInDevices lists again, and a device that opens, or a
  // listing that finds devices, calls the listing handler.
  bool incomplete = false;
  // The listings, which probe the sound server (not guarded: the lane is
  // thread-safe).
  DeviceCallLane lane{"kn-list-devices"};
};

// Never destroyed: a listing given up on may return while statics are torn
// down.
Listing& TheListing() {
  static auto* listing = new Listing;
  return *listing;
}

// Caller holds the listing's lock.
std::shared_ptr<WaveInBackend> CurrentBackendLocked(Listing& listing) {
  if (listing.installed)
    return listing.installed;
  if (!listing.alsa)
    listing.alsa = std::make_shared<AlsaWaveInBackend>();
  return listing.alsa;
}

// Keeps `listed`, a listing of the backend of `generation`, as the snapshot
// unless the backend was replaced meanwhile. A listing that finds devices
// after one that was given up or found none makes the listing outdated
// handler run (a listing that returns after it was given up lands here too).
// Runs on the listing's thread, holding no lock.
Snapshot KeepListing(uint64_t generation, std::vector<CaptureDeviceEntry> listed) {
  Listing& listing = TheListing();
  auto list = std::make_shared<const std::vector<CaptureDeviceEntry>>(std::move(listed));
  bool outdated;
  {
    std::lock_guard lock(listing.mutex);
    if (listing.backendGeneration != generation)
      return list;
    outdated = listing.incomplete && !list->empty();
    listing.snapshot = list;
    listing.incomplete = list->empty();
  }
  if (outdated)
    TheListingHandler().Call();
  return list;
}

// The snapshot as it is, unless there is none or (`relistIncomplete`) the
// latest listing was incomplete: then a fresh one.
Snapshot KnownOrFreshSnapshot(bool relistIncomplete) {
  {
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    if (listing.snapshot && !(relistIncomplete && listing.incomplete))
      return listing.snapshot;
  }
  return TakeWaveInSnapshot();
}

}  // namespace

std::shared_ptr<WaveInBackend> CurrentWaveInBackend() {
  Listing& listing = TheListing();
  std::lock_guard lock(listing.mutex);
  return CurrentBackendLocked(listing);
}

// A listing that does not come within DeviceCallWait() (the sound server's
// probe waits for a server that does not answer) is given up: the list
// stays as it was known (the snapshot of this backend; an empty list, not
// kept, when there is none), until the given-up listing returns the next
// ones answer the same at once, and the listing counts as incomplete.
Snapshot TakeWaveInSnapshot() {
  Listing& listing = TheListing();
  std::shared_ptr<WaveInBackend> backend;
  uint64_t generation;
  {
    std::lock_guard lock(listing.mutex);
    backend = CurrentBackendLocked(listing);
    generation = listing.backendGeneration;
  }
  std::optional<Snapshot> listed = listing.lane.Run(
      [backend, generation] { return KeepListing(generation, backend->ListDevices()); });
  if (listed)
    return *listed;
  std::lock_guard lock(listing.mutex);
  if (listing.backendGeneration == generation) {
    listing.incomplete = true;
    if (listing.snapshot)
      return listing.snapshot;
  }
  return std::make_shared<const std::vector<CaptureDeviceEntry>>();
}

// Indices refer to what was listed last, even a list that found nothing.
Snapshot LatestWaveInSnapshot() {
  return KnownOrFreshSnapshot(/*relistIncomplete=*/false);
}

// A list shown to the user is made again while the last one was incomplete.
Snapshot CurrentWaveInDevices() {
  return KnownOrFreshSnapshot(/*relistIncomplete=*/true);
}

void NoteWaveInDeviceAnswered() {
  {
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    if (!listing.incomplete)
      return;
  }
  TheListingHandler().Call();
}

std::shared_ptr<WaveInBackend> SetWaveInBackend(std::shared_ptr<WaveInBackend> backend) {
  Listing& listing = TheListing();
  std::lock_guard lock(listing.mutex);
  std::shared_ptr<WaveInBackend> previous = std::move(listing.installed);
  listing.installed = std::move(backend);
  ++listing.backendGeneration;
  listing.snapshot.reset();
  listing.incomplete = false;
  return previous;
}

std::function<void()> SetWaveInListingOutdatedHandler(std::function<void()> handler) {
  return TheListingHandler().Replace(std::move(handler));
}

}  // namespace kestrune
