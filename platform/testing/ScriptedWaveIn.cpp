/*
 * Tests and benchmarks use this to drive capture devices from scripts instead of a sound card. The
 * backend keeps its scripts and every counter in a ScriptedBackendState that each stream also
 * holds through a shared_ptr, so counts and per-script bookkeeping outlive streams; that
 * bookkeeping is keyed by the script's address. Open picks a script from the entry, counts the
 * attempt and answers the scripted result. On success it builds a ScriptedStream on a copy of the
 * script, rewritten to run endlessly and quietly when that script is in `lost`. A stream's Read
 * advances position_ through wakes, scheduled overruns and the end behaviour, and otherwise fills
 * the area from the signal. Every device call passes the gate first.
 */
#include "platform/testing/ScriptedWaveIn.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace kestrune {

struct detail::ScriptedBackendState {
  std::vector<ScriptedDeviceScript> devices;
  std::optional<ScriptedDeviceScript> mapper;
  // Atomic, so ReopenInterval and SetReopenInterval need no mutex.
  std::atomic<int64_t> reopenIntervalMs{kWaveInReopenInterval.count()};
  std::atomic<int> emptyListings{0};  // listings still to find nothing

  ScriptedGate<ScriptedCall> gate;

  std::mutex mutex;
  // --- guarded by mutex, keyed by the script
  std::map<const ScriptedDeviceScript*, size_t> opensAsked;
  // Disappeared or broke: the next stream comes back whole.
  std::set<const ScriptedDeviceScript*> lost;
  // One entry per Open, including opens with no script that answer MMSYSERR_BADDEVICEID.
  std::vector<std::chrono::steady_clock::time_point> attemptTimes;

  // These counters are atomics and are read without the mutex.
  std::atomic<int> successfulOpens{0};
  std::atomic<int> openStreams{0};
  std::atomic<int> runningStreams{0};
  std::atomic<uint64_t> framesRead{0};
  std::atomic<uint64_t> overrunsReported{0};
  std::atomic<bool> lastOpenMayConvert{false};
};

namespace {

using GatedCall = ScriptedGate<ScriptedCall>::Passage;

class ScriptedStream final : public WaveInStream {
 public:
  // `origin` is the script in the backend's state (the key of what it keeps
  // per device); `cameBack`: the device disappeared or broke before, this
  // stream runs without end and without overruns.
  ScriptedStream(const ScriptedDeviceScript* origin, bool cameBack, const WaveInFormat& format,
                 std::shared_ptr<detail::ScriptedBackendState> state)
      : script_(Continued(*origin, cameBack)),
        origin_(origin),
        format_(format),
        state_(std::move(state)) {
    // Paired with the decrement in the destructor, so openStreams counts the stream objects alive.
    ++state_->openStreams;
  }
  ~ScriptedStream() override {
    GatedCall call(state_->gate, ScriptedCall::Close);
    // A running stream destroyed without Stop still leaves runningStreams.
    if (running_)
      --state_->runningStreams;
    --state_->openStreams;
  }

  MMRESULT Start() override {
    GatedCall call(state_->gate, ScriptedCall::Start);
    std::lock_guard lock(mutex_);
    // lost_ is set once the script disappears; from then on a start answers MMSYSERR_NODRIVER.
    if (lost_)
      return MMSYSERR_NODRIVER;
    // exchange makes a second Start without a Stop count only once.
    if (!std::exchange(running_, true))
      ++state_->runningStreams;
    return MMSYSERR_NOERROR;
  }

  void Stop() override {
    GatedCall call(state_->gate, ScriptedCall::Stop);
    std::lock_guard lock(mutex_);
    if (std::exchange(running_, false))
      --state_->runningStreams;
  }

  WaveReadResult Read(uint8_t* dest, uint32_t maxFrames) override {
    // Held outside the stream's lock: a wake meanwhile must not wait.
    GatedCall call(state_->gate, ScriptedCall::Read);
    std::unique_lock lock(mutex_);
    // A read let go after it was held writes its input, whatever woke it
    // meanwhile, as a read stuck inside the device would.
    if (std::exchange(woken_, false) && !call.WasHeld())
      return {WaveReadStatus::Woken, 0};
    if (lost_)
      return {WaveReadStatus::Gone, 0};
    // Example with framesPerRead 256, overrunsAt {1000} and maxFrames of at least 256: reads
    // deliver 256, 256, 256 and then 232 (clipped at the overrun), reaching 1000. The next read
    // reports the overrun and jumps to 1256, so the signal resumes at frame 1256.
    if (nextOverrun_ < script_.overrunsAt.size() && position_ >= script_.overrunsAt[nextOverrun_]) {
      ++nextOverrun_;
      position_ += script_.framesPerRead;  // the input that was lost
      ++state_->overrunsReported;
      return {WaveReadStatus::Overrun, 0};
    }
    // Runs after the overrun check, so an overrun due exactly at the end position is reported
    // before the end behaviour.
    if (position_ >= script_.endAfterFrames) {
      switch (script_.atEnd) {
        case ScriptedEnd::EndlessOverruns:
          // Broken: an overrun at once, every read, until the stream is closed.
          if (!broken_) {
            broken_ = true;
            std::lock_guard stateLock(state_->mutex);
            state_->lost.insert(origin_);
          }
          ++state_->overrunsReported;
          return {WaveReadStatus::Overrun, 0};
        case ScriptedEnd::Disappear: {
          // Later reads stop at the lost_ check above and never reach here again.
          lost_ = true;
          std::lock_guard stateLock(state_->mutex);
          state_->lost.insert(origin_);
          return {WaveReadStatus::Gone, 0};
        }
        case ScriptedEnd::Quiet:
          // The wait releases mutex_, so Wake can take it and set woken_.
          wake_.wait(lock, [&] { return woken_; });
          woken_ = false;
          return {WaveReadStatus::Woken, 0};
      }
    }
    // framesPerRead 0 is taken as 1. Here position_ is below endAfterFrames, so the remainder is
    // positive; for example maxFrames 100 with framesPerRead 256 gives 100.
    uint64_t frames = std::min<uint64_t>(
        {maxFrames, std::max(script_.framesPerRead, 1u), script_.endAfterFrames - position_});
    if (nextOverrun_ < script_.overrunsAt.size())
      frames = std::min(frames, script_.overrunsAt[nextOverrun_] - position_);
    // frames never exceeds maxFrames, so it fits in 32 bits.
    const auto count = static_cast<uint32_t>(frames);
    if (script_.signal) {
      // position_ counts frames skipped by overruns too, so the signal's frame numbers include
      // lost input.
      script_.signal(format_, position_, count, dest);
    } else {
      std::memset(dest, 0, static_cast<size_t>(count) * format_.BytesPerFrame());
    }
    position_ += count;
    // Only delivered frames count; skipped input does not.
    state_->framesRead += count;
    return {WaveReadStatus::Data, count};
  }

  void Wake() override {
    std::lock_guard lock(mutex_);
    // Set under mutex_ so the flag cannot slip in between a waiting read's predicate check and its
    // wait.
    woken_ = true;
    wake_.notify_all();
  }

  bool Paced() const override { return script_.paced; }

 private:
  // A stream that came back starts at position 0 like any other, but with no end and no overruns.
  static ScriptedDeviceScript Continued(const ScriptedDeviceScript& script, bool cameBack) {
    ScriptedDeviceScript copy = script;
    if (cameBack) {
      copy.endAfterFrames = UINT64_MAX;
      copy.atEnd = ScriptedEnd::Quiet;
      copy.overrunsAt.clear();
    }
    return copy;
  }

  // The stream reads only this copy; origin_ serves only as the key into the backend's state.
  const ScriptedDeviceScript script_;
  const ScriptedDeviceScript* const origin_;
  const WaveInFormat format_;
  const std::shared_ptr<detail::ScriptedBackendState> state_;

  std::mutex mutex_;
  std::condition_variable wake_;
  // --- guarded by mutex_
  bool woken_ = false;
  bool lost_ = false;
  bool broken_ = false;   // the script ended in endless overruns
  bool running_ = false;  // started, not stopped since
  uint64_t position_ = 0;
  size_t nextOverrun_ = 0;
};

// Stores the low bytes of `value`, least significant first; unsigned wrap-around gives the two's
// complement pattern.
void StoreSample(WaveSampleFormat format, uint32_t value, uint8_t* dest) {
  switch (format) {
    case WaveSampleFormat::Unsigned8:
      dest[0] = static_cast<uint8_t>(value);
      break;
    case WaveSampleFormat::Signed16:
      dest[0] = static_cast<uint8_t>(value);
      dest[1] = static_cast<uint8_t>(value >> 8);
      break;
    case WaveSampleFormat::Signed24Packed:
      dest[0] = static_cast<uint8_t>(value);
      dest[1] = static_cast<uint8_t>(value >> 8);
      dest[2] = static_cast<uint8_t>(value >> 16);
      break;
    case WaveSampleFormat::Signed32:
      dest[0] = static_cast<uint8_t>(value);
      dest[1] = static_cast<uint8_t>(value >> 8);
      dest[2] = static_cast<uint8_t>(value >> 16);
      dest[3] = static_cast<uint8_t>(value >> 24);
      break;
  }
}

}  // namespace

ScriptedWaveInBackend::ScriptedWaveInBackend(std::vector<ScriptedDeviceScript> devices,
                                             std::optional<ScriptedDeviceScript> mapper)
    : state_(std::make_shared<detail::ScriptedBackendState>()) {
  state_->devices = std::move(devices);
  state_->mapper = std::move(mapper);
}

ScriptedWaveInBackend::~ScriptedWaveInBackend() = default;

std::vector<CaptureDeviceEntry> ScriptedWaveInBackend::ListDevices() {
  GatedCall call(state_->gate, ScriptedCall::List);
  std::vector<CaptureDeviceEntry> entries;
  // Takes one listing off the count only while it is positive; on a lost race
  // compare_exchange_weak reloads `empty` and retries. With a count of 2, the first two listings
  // find nothing and the third lists every script.
  int empty = state_->emptyListings.load();
  while (empty > 0 && !state_->emptyListings.compare_exchange_weak(empty, empty - 1)) {
  }
  if (empty > 0)
    return entries;
  for (size_t i = 0; i < state_->devices.size(); ++i) {
    CaptureDeviceEntry entry;
    entry.name = state_->devices[i].name;
    // The index in `device` is what Open uses to find the script again.
    entry.pcmName = "scripted:" + std::to_string(i);
    entry.directPcmName = entry.pcmName;
    entry.device = static_cast<int>(i);
    entries.push_back(std::move(entry));
  }
  return entries;
}

MMRESULT ScriptedWaveInBackend::Open(const CaptureDeviceEntry* entry, const WaveInFormat& format,
                                     bool mayConvert, std::unique_ptr<WaveInStream>& stream) {
  GatedCall call(state_->gate, ScriptedCall::Open);
  const ScriptedDeviceScript* script = nullptr;
  // A null entry is the wave mapper.
  if (entry == nullptr) {
    script = state_->mapper ? &*state_->mapper
                            : (state_->devices.empty() ? nullptr : &state_->devices.front());
  } else if (entry->device >= 0 && static_cast<size_t>(entry->device) < state_->devices.size()) {
    script = &state_->devices[static_cast<size_t>(entry->device)];
  }
  bool cameBack = false;
  {
    std::lock_guard lock(state_->mutex);
    // Recorded before the null check, so an entry naming no script still counts as an attempt.
    state_->attemptTimes.push_back(std::chrono::steady_clock::now());
    if (script == nullptr)
      return MMSYSERR_BADDEVICEID;  // nothing that could ever open
    // Post-increment: the first open reads openResults[0]. With openResults {MMSYSERR_NODRIVER,
    // MMSYSERR_NODRIVER} and openResult MMSYSERR_NOERROR, opens 1 and 2 fail and open 3 succeeds.
    const size_t asked = state_->opensAsked[script]++;
    const MMRESULT result =
        asked < script->openResults.size() ? script->openResults[asked] : script->openResult;
    if (result != MMSYSERR_NOERROR)
      return result;
    // Scripts are only ever added to `lost`, so every later open of this script comes back.
    cameBack = state_->lost.count(script) != 0;
  }
  // Built outside the mutex; the constructor touches only an atomic.
  stream = std::make_unique<ScriptedStream>(script, cameBack, format, state_);
  ++state_->successfulOpens;
  state_->lastOpenMayConvert = mayConvert;
  return MMSYSERR_NOERROR;
}

int ScriptedWaveInBackend::SuccessfulOpens() const {
  return state_->successfulOpens;
}
int ScriptedWaveInBackend::OpenAttempts() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->attemptTimes.size());
}
std::vector<std::chrono::steady_clock::time_point> ScriptedWaveInBackend::OpenAttemptTimes() const {
  std::lock_guard lock(state_->mutex);
  return state_->attemptTimes;
}
std::chrono::milliseconds ScriptedWaveInBackend::ReopenInterval() const {
  return std::chrono::milliseconds(state_->reopenIntervalMs.load());
}
void ScriptedWaveInBackend::SetReopenInterval(std::chrono::milliseconds interval) {
  state_->reopenIntervalMs = interval.count();
}
void ScriptedWaveInBackend::ListNothingFor(int count) {
  state_->emptyListings = count;
}
ScriptedGate<ScriptedCall>& ScriptedWaveInBackend::Gate() {
  return state_->gate;
}
int ScriptedWaveInBackend::OpenStreams() const {
  return state_->openStreams;
}
int ScriptedWaveInBackend::RunningStreams() const {
  return state_->runningStreams;
}
uint64_t ScriptedWaveInBackend::FramesRead() const {
  return state_->framesRead;
}
uint64_t ScriptedWaveInBackend::OverrunsReported() const {
  return state_->overrunsReported;
}
bool ScriptedWaveInBackend::LastOpenMayConvert() const {
  return state_->lastOpenMayConvert;
}

ScriptedSignal CountingSignal() {
  return [](const WaveInFormat& format, uint64_t firstFrame, uint32_t numFrames, uint8_t* dest) {
    const uint32_t sampleBytes = format.BytesPerSample();
    // Example: with 2 channels and firstFrame 10, the samples run 20, 21, 22, 23 and on, cut to
    // the sample width by StoreSample.
    uint32_t value = static_cast<uint32_t>(firstFrame * format.channels);
    for (uint32_t i = 0; i < numFrames * format.channels; ++i) {
      StoreSample(format.sampleFormat, value++, dest);
      dest += sampleBytes;
    }
  };
}

ScriptedSignal LoopedFrames(std::vector<uint8_t> frames) {
  return [frames = std::move(frames)](const WaveInFormat& format, uint64_t firstFrame,
                                      uint32_t numFrames, uint8_t* dest) {
    const size_t frameBytes = format.BytesPerFrame();
    // Integer division drops any trailing partial frame; fewer bytes than one frame gives silence.
    const size_t loopFrames = frames.size() / frameBytes;
    if (loopFrames == 0) {
      std::memset(dest, 0, numFrames * frameBytes);
      return;
    }
    // Example: with a 3-frame loop, firstFrame 7 and 5 frames asked, copying starts at frame 1,
    // takes frames 1 and 2, then frames 0, 1 and 2.
    size_t at = static_cast<size_t>(firstFrame % loopFrames);
    while (numFrames > 0) {
      const size_t run = std::min<size_t>(numFrames, loopFrames - at);
      std::memcpy(dest, frames.data() + at * frameBytes, run * frameBytes);
      dest += run * frameBytes;
      numFrames -= static_cast<uint32_t>(run);
      at = 0;
    }
  };
}

}  // namespace kestrune
