#include "platform/com/AudioRecord.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/classes/Threads.h"

namespace kestrune {

namespace {

struct FactoryRegistry {
  std::mutex mutex;
  AudioRecordFactory factory;  // empty: TAudioRecordControl
};

FactoryRegistry& TheFactoryRegistry() {
  static auto* registry = new FactoryRegistry;
  return *registry;
}

// Runs `body`, turning an exception into E_FAIL (E_OUTOFMEMORY for a failed
// allocation): no exception crosses the interface.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

bool InRange(int32_t index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) < size;
}

// Never destroyed: a background read may end while statics are torn down.
NotificationHandler& TheLinesHandler() {
  static auto* handler = new NotificationHandler;
  return *handler;
}

// Calls the lines handler, if any; what it raises is dropped (it runs on a
// background thread).
void CallLinesHandler() {
  try {
    TheLinesHandler().Call();
  } catch (...) {
  }
}

// Reads `device`'s lines on `lane`; nullopt when the mixer did not answer.
std::optional<std::shared_ptr<CaptureLines>> ReadLines(DeviceCallLane& lane,
                                                       const CaptureDeviceEntry& device) {
  std::shared_ptr<MixerBackend> backend = CurrentMixerBackend();
  return lane.Run(
      [backend, device] { return std::make_shared<CaptureLines>(backend->Open(device)); });
}

// What one background read of a device's mixer found.
enum class LinesRead { NoAnswer, NoLines, Found };

LinesRead ReadLinesOnce(DeviceCallLane& lane, const CaptureDeviceEntry& device) {
  // The mixer read is freed on return: the control reads its own.
  const std::optional<std::shared_ptr<CaptureLines>> read = ReadLines(lane, device);
  if (!read)
    return LinesRead::NoAnswer;
  return (*read)->Names().empty() ? LinesRead::NoLines : LinesRead::Found;
}

}  // namespace

std::function<void()> SetAudioRecordLinesHandler(std::function<void()> handler) {
  return TheLinesHandler().Replace(std::move(handler));
}

// The capture changes the control's line selections made, in the order they
// were made, each with the device and the backend whose mixer made it.
// Shared with the mixer calls that make and put them back, which may outlive
// the control.
struct TAudioRecordControl::Changes {
  struct Entry {
    std::shared_ptr<MixerBackend> backend;
    CaptureDeviceEntry device;
    CaptureChange change;
  };

  void Add(Entry entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
  }

  // Puts the changes back, the last one first (see the file comment), each
  // device's on its mixer opened anew; once. Runs on the mixer lane.
  void PutBack() {
    std::vector<Entry> taken;
    {
      std::lock_guard lock(mutex);
      taken = std::exchange(entries, {});
    }
    // A run of changes on one device, from the last one back, goes on one
    // mixer.
    size_t end = taken.size();
    while (end > 0) {
      size_t begin = end - 1;
      while (begin > 0 && taken[begin - 1].backend == taken[end - 1].backend &&
             taken[begin - 1].device == taken[end - 1].device)
        --begin;
      std::vector<CaptureChange> run;
      for (size_t i = begin; i < end; ++i)
        run.push_back(taken[i].change);
      try {
        if (std::unique_ptr<CaptureMixer> mixer = taken[begin].backend->Open(taken[begin].device))
          PutBackCaptureChanges(*mixer, run);
      } catch (...) {
        // This device stays as it is; the others are still put back.
      }
      end = begin;
    }
  }

  std::mutex mutex;
  std::vector<Entry> entries;  // guarded by mutex
};

// Shared by the control and its background thread, which may outlive it.
struct TAudioRecordControl::Reread {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;  // guarded by mutex
};

AudioRecordFactory SetAudioRecordFactory(AudioRecordFactory factory) {
  FactoryRegistry& registry = TheFactoryRegistry();
  std::lock_guard lock(registry.mutex);
  return std::exchange(registry.factory, std::move(factory));
}

HRESULT CreateAudioRecord(IPtr<IAudioRecord>& control) {
  AudioRecordFactory factory;
  {
    FactoryRegistry& registry = TheFactoryRegistry();
    std::lock_guard lock(registry.mutex);
    factory = registry.factory;
  }
  control.reset();
  if (factory) {
    const HRESULT result = Guarded([&] { return factory(control); });
    if (Failed(result))
      control.reset();
    return result;
  }
  return Guarded([&] {
    control = IPtr<IAudioRecord>(Create<TAudioRecordControl>());
    return S_OK;
  });
}

TAudioRecordControl::TAudioRecordControl() : changes_(std::make_shared<Changes>()) {}

TAudioRecordControl::~TAudioRecordControl() {
  StopRereading();
  try {
    // One mixer call for every device: the end waits one deadline at most.
    mixerCalls_.Run([changes = changes_] { changes->PutBack(); });
  } catch (...) {
    // Nothing could be put back; the control goes all the same.
  }
}

HRESULT TAudioRecordControl::QueryInterface(const TGUID& iid, void** obj) {
  if (QueryInterfaceTable<IAudioRecord>(this, iid, obj) == S_OK)
    return S_OK;
  return TInterfacedObject::QueryInterface(iid, obj);
}

std::shared_ptr<const std::vector<CaptureDeviceEntry>> TAudioRecordControl::Devices() {
  if (!devices_)
    devices_ = CurrentWaveInDevices();
  return devices_;
}

HRESULT TAudioRecordControl::GetDeviceCount(int32_t& count) {
  return Guarded([&] {
    devices_ = CurrentWaveInDevices();
    count = static_cast<int32_t>(devices_->size());
    return S_OK;
  });
}

HRESULT TAudioRecordControl::GetDeviceName(int32_t index, std::string& name) {
  return Guarded([&] {
    const auto devices = Devices();
    if (!InRange(index, devices->size()))
      return E_INVALIDARG;
    name = (*devices)[static_cast<size_t>(index)].name;
    return S_OK;
  });
}

HRESULT TAudioRecordControl::SelectDevice(int32_t index) {
  return Guarded([&] {
    const auto devices = Devices();
    if (!InRange(index, devices->size()))
      return E_INVALIDARG;
    const CaptureDeviceEntry device = (*devices)[static_cast<size_t>(index)];
    StopRereading();
    std::optional<std::shared_ptr<CaptureLines>> read = ReadLines(mixerCalls_, device);
    if (!read || (*read)->Names().empty())
      RereadLater(device);
    if (read)
      lines_ = std::move(*read);
    else if (linesDevice_ != device)
      lines_.reset();  // another device's lines would be listed, and switched, under this one
    linesDevice_ = device;
    return read ? S_OK : S_FALSE;
  });
}

void TAudioRecordControl::RereadLater(const CaptureDeviceEntry& device) {
  auto reread = std::make_shared<Reread>();
  try {
    std::thread([reread, device, lane = mixerCalls_]() mutable {
      NameCurrentThread("kn-lines");
      std::chrono::milliseconds interval = kLinesRereadInterval;
      std::unique_lock lock(reread->mutex);
      while (!reread->changed.wait_for(lock, interval, [&] { return reread->stopped; })) {
        lock.unlock();
        const LinesRead read = ReadLinesOnce(lane, device);
        lock.lock();
        if (read == LinesRead::Found) {
          const bool wanted = !reread->stopped;
          lock.unlock();
          if (wanted)
            CallLinesHandler();
          return;
        }
        // An answer without lines (no mixer there yet, or one whose server
        // has not set its sources up): ask less often. No answer (the mixer
        // is held): the lane answers at once until the held call returns,
        // so the interval stays.
        if (read == LinesRead::NoLines)
          interval = std::min(interval * 2, kLinesRereadLongest);
      }
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: the device is read again when it is chosen again
  }
  reread_ = std::move(reread);
}

void TAudioRecordControl::StopRereading() {
  if (!reread_)
    return;
  {
    std::lock_guard lock(reread_->mutex);
    reread_->stopped = true;
  }
  reread_->changed.notify_all();
  reread_.reset();
}

HRESULT TAudioRecordControl::SetFileName(const std::string& fileName) {
  return Guarded([&] {
    fileName_ = fileName;
    return S_OK;
  });
}

HRESULT TAudioRecordControl::GetLineCount(int32_t& count) {
  count = lines_ ? static_cast<int32_t>(lines_->Names().size()) : 0;
  return S_OK;
}

HRESULT TAudioRecordControl::SelectLine(int32_t index) {
  return Guarded([&] {
    if (!lines_ || !InRange(index, lines_->Names().size()))
      return S_OK;  // nothing to write
    // The change is kept by the call itself: a write that finishes after the
    // control stopped waiting for it is put back too.
    const bool written = mixerCalls_.Run([lines = lines_, index, changes = changes_,
                                          backend = CurrentMixerBackend(), device = *linesDevice_] {
      if (std::optional<CaptureChange> change = lines->Select(index))
        changes->Add({backend, device, std::move(*change)});
    });
    return written ? S_OK : E_FAIL;
  });
}

HRESULT TAudioRecordControl::GetLineName(int32_t index, std::string& name) {
  return Guarded([&] {
    if (!lines_ || !InRange(index, lines_->Names().size()))
      return E_INVALIDARG;
    name = lines_->Names()[static_cast<size_t>(index)];
    return S_OK;
  });
}

HRESULT TAudioRecordControl::SetControlValue(int32_t value) {
  controlValue_ = value;
  return S_OK;
}

}  // namespace kestrune
