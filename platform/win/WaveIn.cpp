#include "platform/win/WaveIn.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/classes/MainLoop.h"
#include "platform/classes/SyncObjs.h"
#include "platform/classes/Threads.h"
#include "platform/win/DeviceCalls.h"
#include "platform/win/WaveInBackend.h"
#include "platform/win/WaveInListing.h"

using kestrune::CaptureDeviceEntry;
using kestrune::DeviceCallOutcome;
using kestrune::DeviceCallResultOf;
using kestrune::GivenUp;
using kestrune::WasGivenUp;
using kestrune::WaveInBackend;
using kestrune::WaveInFormat;
using kestrune::WaveInStatistics;
using kestrune::WaveInStream;
using kestrune::WaveReadResult;
using kestrune::WaveReadStatus;

namespace {

// Frames read at a time while no buffer is queued (the input is dropped).
constexpr uint32_t kDropFrames = 1024;
// Reads the reading thread drops in a row before it takes the lock again.
constexpr int kDropBurst = 64;
// The pause before each read that is dropped from a device that is not
// paced: it delivers as fast as it is read, so reading it all the time would
// only burn a core (and the cache lines the program's calls share with this
// thread) on input that is thrown away. Calls that want the reading thread
// wait at most this long.
constexpr auto kUnpacedDropPause = std::chrono::microseconds(100);

// Callback kinds live in these bits of the open flags.
constexpr DWORD kCallbackKindMask = 0x70000;

// Locks: this layer's locks are leaves of the lock order written in
// Vek/VekLocks.h ("LOCK ORDER"): callers may hold their own locks, and no
// lock of this layer is held while the callback runs or while the reading
// thread reads. Among them: the registry lock and a device lock are never
// held together; the header book's lock is taken alone or after a device
// lock, never with the registry lock; the listing's locks
// (platform/win/WaveInListing.cpp) are taken alone. A device lock is held
// while the layer calls its stream's Start, Stop and Wake (so the stream's
// own locks come after it).

// What every device must know of the others' headers: which headers are
// queued anywhere, and which handles are open. A header queued on one device
// is refused by every device until it is returned, so a buffer is never
// filled or returned twice at once; one prepared for another open device is
// refused too. The layer writes a header's fields only under this lock.
//
// The queued headers are a flat list in no order that keeps its capacity:
// only the few blocks a program keeps with its devices are ever in it, and
// adding and returning a block at the capture rate then takes nothing from
// the heap.
struct HeaderBook {
  std::mutex mutex;
  // --- guarded by mutex
  std::vector<const WAVEHDR*> queued;
  std::unordered_set<uint64_t> open;  // handles from registration to waveInClose

  // Caller holds mutex.
  bool QueuedLocked(const WAVEHDR* header) const {
    return std::find(queued.begin(), queued.end(), header) != queued.end();
  }
  // Caller holds mutex; the header is listed.
  void UnqueueLocked(const WAVEHDR* header) {
    const auto it = std::find(queued.begin(), queued.end(), header);
    if (it != queued.end()) {
      *it = queued.back();
      queued.pop_back();
    }
  }
};

// Never destroyed, like the registry.
HeaderBook& TheBook() {
  static auto* book = new HeaderBook;
  return *book;
}

// A queued buffer, with the area and length accepted when it was added: the
// program may change the header meanwhile, the layer writes only there.
struct QueuedBuffer {
  WAVEHDR* header;
  uint8_t* data;
  uint32_t length;  // bytes
};

// Requests of one kind that program threads make of the reading thread
// (resets, starts). A request is asked (under the device lock) and gets its
// number; it is served once the reading thread, or the asker that gave up on
// it, has served every request up to that number.
class RequestCounter {
 public:
  // A new request: its number.
  uint64_t Ask() { return ++asked_; }
  // The latest request asked.
  uint64_t Latest() const { return asked_; }
  // Some request has not been served yet.
  bool Pending() const { return served_ != asked_; }
  // Request `number` has been served.
  bool Served(uint64_t number) const { return served_ >= number; }
  // Every request up to `number` has been served (the caller notifies).
  void ServeUpTo(uint64_t number) { served_ = std::max(served_, number); }

 private:
  uint64_t asked_ = 0;
  uint64_t served_ = 0;
};

// The reading thread's call into the device (a call of the backend or a
// stream that may wait for the server without limit), as the program's
// threads see it. All of it is guarded by the device lock. A call begins
// and ends on the reading thread; a program's thread that waited too long
// abandons it, handing over the stream the call was made on, which the
// reading thread closes once the call has returned; then it releases the
// call, which stops counting as abandoned.
class DeviceCall {
 public:
  using Clock = std::chrono::steady_clock;

  // The reading thread enters a call. True when a program's thread waits for
  // the reading thread (it may give up from now on: notify it).
  bool Begin() {
    inCall_ = true;
    since_ = Clock::now();
    return waiters_ != 0;
  }
  // The reading thread is back. True when the call was abandoned meanwhile.
  bool End() {
    inCall_ = false;
    return abandoned_;
  }
  bool InCall() const { return inCall_; }
  bool Abandoned() const { return abandoned_; }
  Clock::time_point Since() const { return since_; }

  // A program's thread gives up on the call in progress: it counts as
  // abandoned (in the process too) until released, and `stream`, the one it
  // was made on, waits here to be closed.
  void Abandon(std::unique_ptr<WaveInStream> stream) {
    assert(inCall_ && !abandoned_);
    abandoned_ = true;
    abandonedStream_ = std::move(stream);
    kestrune::CountAbandonedDeviceCall();
  }
  // The stream of the abandoned call, for the reading thread to close.
  std::unique_ptr<WaveInStream> TakeAbandonedStream() { return std::move(abandonedStream_); }
  // The abandoned call has returned and its stream is closed.
  void Release() {
    assert(abandoned_ && !inCall_);
    abandoned_ = false;
    kestrune::UncountAbandonedDeviceCall();
  }

  // The program's threads waiting for the reading thread.
  void AddWaiter() { ++waiters_; }
  void RemoveWaiter() { --waiters_; }

 private:
  bool inCall_ = false;
  Clock::time_point since_;  // when the call in progress began
  bool abandoned_ = false;
  std::unique_ptr<WaveInStream> abandonedStream_;
  int waiters_ = 0;
};

// The open/close handshake of a device between waveInOpen, waveInClose and
// the reading thread, as steps taken in this order (a step may be skipped,
// never undone), with the first open's outcome beside them: a first open
// that waveInOpen gave up on goes on while the handle is registered and
// handed out. Guarded by the device lock.
class Handshake {
 public:
  enum class Step {
    Opening,         // the reading thread makes the first open; the handle is unknown
    Refused,         // the open (or its registration) failed: no callback ever comes
    Registered,      // the handle is known to every call: WIM_OPEN may go out
    DeliveringOpen,  // WIM_OPEN is on its way to the callback
    OpenDelivered,   // WIM_OPEN has reached the callback
    HandedOut,       // waveInOpen has returned the handle: waveInClose takes it
    Closing,         // waveInClose has begun: the handle is dead
    Detached,        // the close gave up on the reading thread: it calls back nothing more
    Ended,           // the reading thread has done its last
  };

  Step Now() const { return step_; }
  bool Reached(Step step) const { return step_ >= step; }
  void MoveTo(Step step) {
    assert(step > step_);
    step_ = step;
  }
  // The handle is dead: every call but the reading thread's refuses it.
  bool Closing() const { return step_ == Step::Refused || step_ >= Step::Closing; }

  // The first open's outcome, once the reading thread has it.
  const std::optional<DeviceCallOutcome<MMRESULT>>& FirstOpen() const { return firstOpen_; }
  void FirstOpenReturned(DeviceCallOutcome<MMRESULT> outcome) { firstOpen_ = outcome; }

 private:
  Step step_ = Step::Opening;
  std::optional<DeviceCallOutcome<MMRESULT>> firstOpen_;
};
using Step = Handshake::Step;

// The devices that have an abandoned call at the server. A device is named
// there by its backend and its entry (the wave mapper is an entry of its
// own): while a call of one open device of that name was abandoned and has
// not returned, no open device of that name calls the device, so the server
// holds at most one call per device. The mutex is a leaf: taken under a
// device lock, never the other way round.
class ServerSeats {
 public:
  void Take(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++abandoned_[name];
  }
  void Free(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (--abandoned_[name] == 0)
      abandoned_.erase(name);
  }
  bool Busy(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return abandoned_.count(name) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, int> abandoned_;
};

// Never destroyed: an abandoned call may return while statics are torn down.
ServerSeats& TheSeats() {
  static auto* seats = new ServerSeats;
  return *seats;
}

// The name of a device at the server (see ServerSeats).
std::string SeatName(const WaveInBackend* backend, const std::optional<CaptureDeviceEntry>& entry) {
  char address[2 * sizeof(void*) + 3];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(backend));
  return std::string(address) + (entry ? "/" + entry->pcmName : std::string("/mapper"));
}

// One open device. The fields under "guarded" are touched only under `mutex`;
// the buffers in `queue` (their data too) belong to the layer until they are
// returned.
//
// Device calls: every call of the backend or the stream that may wait for
// the device (Open, Start, Stop, Read, and closing a stream) is made by the
// reading thread alone, without the lock (CallDevice, tracked by `call`). A
// program's thread that wants the reading thread (a reset, a start, the
// close, the open's first result) waits for it DeviceCallWait() at most
// while it is inside such a call (platform/win/DeviceCalls.h); past that it
// abandons the call (AbandonCallLocked): the device counts as lost, the
// stream the call holds waits for the reading thread to close it when the
// call returns, and the program's thread does the rest itself (returns the
// buffers, delivers WIM_CLOSE). Until the call returns, the device's seat at
// the server is taken: no open device of the same name calls the device
// (it counts as lost and tries again at the reopen interval). The reading
// thread reads into a scratch area of its own and copies into the head
// buffer under the lock only while no call was abandoned, so a buffer the
// program got back is never written again by a call that returns late. A
// call abandoned answers the reading thread GivenUp, not a result: the
// program's thread that gave up has decided what the device does, and the
// requests made since decide after it, so the late answer never undoes them
// (a start given up on, then a reset: capture stays stopped).
struct Device {
  Device(HWAVEIN deviceHandle, std::shared_ptr<WaveInBackend> openedBy,
         std::optional<CaptureDeviceEntry> openedEntry, const WaveInFormat& openFormat,
         bool openMayConvert, WaveInProc proc, DWORD_PTR procInstance)
      : handle(deviceHandle),
        bytesPerFrame(openFormat.BytesPerFrame()),
        callback(proc),
        instance(procInstance),
        backend(std::move(openedBy)),
        entry(std::move(openedEntry)),
        format(openFormat),
        mayConvert(openMayConvert),
        seat(SeatName(backend.get(), entry)) {}

  const HWAVEIN handle;
  const uint32_t bytesPerFrame;
  const WaveInProc callback;  // may be null (CALLBACK_NULL)
  const DWORD_PTR instance;
  // What the device is opened with, first and after it disappeared.
  const std::shared_ptr<WaveInBackend> backend;
  const std::optional<CaptureDeviceEntry> entry;  // empty: the wave mapper
  const WaveInFormat format;
  const bool mayConvert;
  const std::string seat;  // its name at the server (ServerSeats)

  std::mutex mutex;
  std::condition_variable changed;
  // Set under `mutex` by every call the reading thread must act on (a buffer
  // added, start, reset, close); cleared by that thread, under `mutex`, each
  // time it looks at the state. While it drops input it reads on without the
  // lock as long as this stays clear.
  std::atomic<bool> attention{false};

  // The reading thread: started by the open, then joined or (stuck in a
  // device call) detached by whoever ends it. Touched by one thread at a
  // time: the open, then the close.
  std::thread reader;

  // --- guarded by mutex
  // Null before the first open, once closed, and while the device is lost
  // (`lost`). Only the reading thread makes and closes one.
  std::unique_ptr<WaveInStream> stream;
  bool streamStarted = false;  // `stream` was started and not stopped since
  DeviceCall deviceCall;       // the reading thread's call into the device
  // Added, not yet returned, in order. A vector, which keeps its capacity,
  // so that adding blocks at the capture rate allocates nothing.
  std::vector<QueuedBuffer> queue;
  uint32_t headFill = 0;  // bytes filled in queue.front()
  bool started = false;   // capture runs (the reader reads)
  Handshake handshake;    // the open and the close
  // The device is away (its stream failed, or an open found it absent or was
  // given up on): it delivers nothing until it is opened again.
  bool lost = false;
  RequestCounter resets;                    // waveInReset calls
  RequestCounter starts;                    // waveInStart calls that asked the reader
  MMRESULT startResult = MMSYSERR_NOERROR;  // of the start served last
  // While the device is lost and capture runs: when the reader opens it next.
  std::chrono::steady_clock::time_point reopenAt;
  // The overruns `stream` reported in a row with no frame read since the
  // last of them (kWaveInOverrunsMeaningLost of them lose the device); a
  // stream put in its place starts from 0.
  uint64_t overrunsInARow = 0;
  WaveInStatistics statistics;
  uint32_t readerThreadId = 0;  // GetCurrentThreadId of the reading thread

  // Caller holds mutex.
  bool OnReader() const { return GetCurrentThreadId() == readerThreadId; }

  // Caller holds mutex: wakes the reading thread to look at the state.
  void CallReader() {
    attention.store(true, std::memory_order_release);
    changed.notify_all();
  }
  // Caller holds mutex: the same, and out of a read in progress.
  void CallReaderNow() {
    if (stream)
      stream->Wake();
    CallReader();
  }
  // Caller holds mutex: every request of `requests` up to `number` is served.
  void ServeLocked(RequestCounter& requests, uint64_t number) {
    requests.ServeUpTo(number);
    changed.notify_all();
  }

  // Caller holds mutex and has taken `header` off the queue: marks it done
  // with `bytes` recorded and lets every device use it again (under the
  // book's mutex, which it takes). Its WIM_DATA follows, without the locks.
  static void ReturnToBook(WAVEHDR* header, uint32_t bytes) {
    HeaderBook& book = TheBook();
    std::lock_guard lock(book.mutex);
    header->dwBytesRecorded = bytes;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    book.UnqueueLocked(header);
  }

  // What one read of the running stream brought (ReadOnce's steps).
  struct ReadDone {
    WaveReadResult result;
    WAVEHDR* target = nullptr;  // the head buffer read for; null: dropped
    uint32_t maxFrames = 0;     // the most frames the read could bring
  };

  void RunReader();
  void ReadOnce(std::unique_lock<std::mutex>& lock, std::vector<uint8_t>& scratch, bool& pauseDue);
  bool PauseBeforeDroppedRead(std::unique_lock<std::mutex>& lock, bool& pauseDue);
  std::optional<ReadDone> ReadStream(std::unique_lock<std::mutex>& lock,
                                     std::vector<uint8_t>& scratch);
  void TakeRead(std::unique_lock<std::mutex>& lock, const ReadDone& read,
                const std::vector<uint8_t>& scratch);
  void OpenFirstOnReader(std::unique_lock<std::mutex>& lock);
  void DeliverOpenLocked(std::unique_lock<std::mutex>& lock);
  void ResetOnReader(std::unique_lock<std::mutex>& lock);
  void StartOnReader(std::unique_lock<std::mutex>& lock);
  DeviceCallOutcome<MMRESULT> OpenAndStartOnReader(std::unique_lock<std::mutex>& lock);
  void StartStreamOnReader(std::unique_lock<std::mutex>& lock);
  void ReopenOnReader(std::unique_lock<std::mutex>& lock);
  void CloseOnReader(std::unique_lock<std::mutex>& lock, std::unique_ptr<WaveInStream> gone);
  template <class Call>
  DeviceCallOutcome<DeviceCallResultOf<Call>> CallDevice(std::unique_lock<std::mutex>& lock,
                                                         Call&& body);
  template <class Body>
  bool InDeviceCall(std::unique_lock<std::mutex>& lock, Body&& body);
  void ReleaseAbandonedLocked(std::unique_lock<std::mutex>& lock);
  void StopIfStoppedOnReader(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<WaveInStream> LoseStreamLocked();
  // Caller holds mutex: the next open of the lost device comes one interval
  // after `attempt` (the last one's), and not before now.
  void RetryOneIntervalAfter(std::chrono::steady_clock::time_point attempt) {
    reopenAt = std::max(attempt + backend->ReopenInterval(), std::chrono::steady_clock::now());
  }
  // Puts `fresh`, opened again after a loss, in the lost stream's place
  // (under the lock): the device is back, with no overrun counted against
  // it. `running`: it has been started.
  void TakeReopened(std::unique_ptr<WaveInStream> fresh, bool running) {
    stream = std::move(fresh);
    streamStarted = running;
    overrunsInARow = 0;
    lost = false;
    ++statistics.reopens;
  }
  MMRESULT OpenStream(std::unique_ptr<WaveInStream>& fresh) const;
  void ReturnQueueLocked(std::unique_lock<std::mutex>& lock);

  template <class Served>
  bool WaitForReaderLocked(std::unique_lock<std::mutex>& lock, Served served);
  template <class ServeHere, class OnGiveUp>
  DeviceCallOutcome<kestrune::Returned> RequestLocked(std::unique_lock<std::mutex>& lock,
                                                      RequestCounter& requests, bool outOfARead,
                                                      ServeHere serveHere, OnGiveUp onGiveUp);
  void AbandonCallLocked();

  void Notify(UINT msg, DWORD_PTR param1);
};

// Calls the program's callback. No lock is held. An exception must not end
// the reading thread (waveInReset would then wait for ever): it goes to the
// main loop's central handler when there is one, else to stderr.
void Device::Notify(UINT msg, DWORD_PTR param1) {
  if (callback == nullptr)
    return;
  try {
    callback(handle, msg, instance, param1, 0);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    if (kestrune::MainLoop* loop = kestrune::MainLoop::Current()) {
      loop->Post([error] { std::rethrow_exception(error); });
    } else {
      std::fprintf(stderr, "waveIn callback: %s\n", kestrune::ExceptionText(error).c_str());
    }
  }
}

// Makes `body`, a call of the backend or a stream that may wait for the
// device without limit, with the lock dropped. Runs on the reading thread;
// the caller holds `lock` (held again on return). Answers the call's result
// (Returned for a call without one), or GivenUp when a program's thread
// abandoned the call meanwhile: that thread has then answered its caller
// and decided what the device does (it counts as lost), the stream the
// call was made on has been closed here, and what the call brought is for
// the caller to close or, when it is what the device lacks, to take.
template <class Call>
DeviceCallOutcome<DeviceCallResultOf<Call>> Device::CallDevice(std::unique_lock<std::mutex>& lock,
                                                               Call&& body) {
  std::optional<DeviceCallResultOf<Call>> result;
  if (InDeviceCall(lock, [&] { result.emplace(kestrune::InvokeForResult(body)); })) {
    ReleaseAbandonedLocked(lock);
    return GivenUp{};
  }
  return std::move(*result);
}

// Runs `body` with the lock dropped as the reading thread's call into the
// device (deviceCall tracks it: a program's thread may give up on it). True
// when the call has been abandoned. Reading thread; the caller holds `lock`
// (held again on return).
template <class Body>
bool Device::InDeviceCall(std::unique_lock<std::mutex>& lock, Body&& body) {
  assert(lock.owns_lock());
  if (deviceCall.Begin())
    changed.notify_all();  // a program's thread past its wait may give up now
  lock.unlock();
  body();
  lock.lock();
  return deviceCall.End();
}

// The abandoned call has returned: the stream it was made on is closed
// (itself a device call, during which the reading thread still counts as
// stuck and the seat stays taken), the call is released and the seat freed.
// Reading thread; the caller holds `lock`.
void Device::ReleaseAbandonedLocked(std::unique_lock<std::mutex>& lock) {
  if (std::unique_ptr<WaveInStream> gone = deviceCall.TakeAbandonedStream())
    InDeviceCall(lock, [&] { gone.reset(); });  // abandoned still, whatever it answers
  deviceCall.Release();
  TheSeats().Free(seat);
  changed.notify_all();
}

// Caller holds mutex. The stream is lost: the device counts as lost (a loss
// counted once, however many times it is lost before it is back), the input
// the head buffer holds is dropped, so that it is never joined to input from
// after the gap, and the next open is due one interval later. Returns the
// stream, for the reading thread to close (or to hand to the abandoned call).
std::unique_ptr<WaveInStream> Device::LoseStreamLocked() {
  if (!lost) {
    lost = true;
    ++statistics.losses;
  }
  headFill = 0;
  streamStarted = false;
  RetryOneIntervalAfter(std::chrono::steady_clock::now());
  return std::move(stream);
}

// Caller holds mutex; the reading thread is inside a device call that a
// program's thread gives up on: the call is abandoned (counted until it
// returns), the device's seat at the server taken, the device lost.
void Device::AbandonCallLocked() {
  TheSeats().Take(seat);
  deviceCall.Abandon(LoseStreamLocked());
}

// Caller holds `lock` and has asked the reading thread for something;
// `served()` tells when it has been done. Waits for it, at most
// DeviceCallWait() while the reading thread is inside a device call (and at
// least the stalled grace from the call's start, so that a call the reading
// thread has only just begun is not given up at once): past that, or at once
// when that call is abandoned already, the call is given up and false
// returned (the caller then does its part itself). Outside a device call the
// reading thread is not given up: it runs the program's callback, which must
// not wait for the calls that wait here (see WaveIn.h), or is on its way to
// serve the caller or to its next device call, either of which wakes us.
template <class Served>
bool Device::WaitForReaderLocked(std::unique_lock<std::mutex>& lock, Served served) {
  const auto deadline = std::chrono::steady_clock::now() + kestrune::DeviceCallWait();
  deviceCall.AddWaiter();
  bool done;
  for (;;) {
    if (served()) {
      done = true;
      break;
    }
    if (deviceCall.Abandoned()) {
      done = false;
      break;
    }
    if (!deviceCall.InCall()) {
      changed.wait(lock);
      continue;
    }
    const auto giveUpAt =
        std::max(deadline, deviceCall.Since() + kestrune::kStalledDeviceCallGrace);
    if (std::chrono::steady_clock::now() >= giveUpAt) {
      AbandonCallLocked();
      done = false;
      break;
    }
    changed.wait_until(lock, giveUpAt);
  }
  deviceCall.RemoveWaiter();
  return done;
}

// A program's thread asks the reading thread for a request of `requests`
// (waking it, and with `outOfARead` out of a read in progress) and waits
// until it is served. On the reading thread itself (a call from the
// callback), `serveHere` serves it at once. When the reading thread is
// given up on (stuck in a device call, WaitForReaderLocked), or the call
// `serveHere` made was, `onGiveUp` does the request's part here and the
// request counts as served: GivenUp then. The caller holds `lock`.
template <class ServeHere, class OnGiveUp>
DeviceCallOutcome<kestrune::Returned> Device::RequestLocked(std::unique_lock<std::mutex>& lock,
                                                            RequestCounter& requests,
                                                            bool outOfARead, ServeHere serveHere,
                                                            OnGiveUp onGiveUp) {
  const uint64_t mine = requests.Ask();
  if (OnReader()) {
    serveHere();
  } else {
    if (outOfARead) {
      CallReaderNow();
    } else {
      CallReader();
    }
    WaitForReaderLocked(lock, [&] { return requests.Served(mine); });
  }
  if (requests.Served(mine))
    return kestrune::Returned{};
  onGiveUp();
  ServeLocked(requests, mine);
  return GivenUp{};
}

// Caller holds `lock` (dropped while the callback runs, held again on
// return): every queued buffer goes back, the head one with the bytes it
// holds, the others with 0, marked done, then through WIM_DATA in queue
// order.
void Device::ReturnQueueLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<QueuedBuffer> returned;
  returned.swap(queue);
  for (const QueuedBuffer& buffer : returned)
    ReturnToBook(buffer.header, &buffer == &returned.front() ? headFill : 0);
  headFill = 0;
  lock.unlock();
  for (const QueuedBuffer& buffer : returned)
    Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(buffer.header));
  lock.lock();
}

// Reading thread: opens the device first, then fills the queued buffers in
// order and returns each when full, serves resets and starts, opens a lost
// device again while capture runs, closes its stream and ends once the
// device is closing. While capture runs it reads all the time, into the head
// buffer or, with none queued, into a scratch area whose input is dropped;
// from a device that is not paced (the scripted one) it drops one read after
// each short pause instead. Every pass of its loop waits: in a read (for the
// device or its wake), on `changed` (for a call), or for the clock (the
// reopen time, the pause before a dropped unpaced read). A read may come back
// at once without a frame only for a few passes: a wake is served, a lost
// stream is waited for, and a stream that answers only overruns is lost
// after kWaveInOverrunsMeaningLost of them.
void Device::RunReader() {
  kestrune::NameCurrentThread("kn-wavein");
  kestrune::SetCurrentThreadPriority(kestrune::ThreadPriority::Highest);  // best effort
  std::unique_lock lock(mutex);
  readerThreadId = GetCurrentThreadId();
  OpenFirstOnReader(lock);
  // The open registers the handle before WIM_OPEN, so that calls made from
  // the callback find it; an open that failed ends without a callback.
  changed.wait(lock, [&] { return handshake.Now() != Step::Opening; });
  DeliverOpenLocked(lock);

  std::vector<uint8_t> scratch(static_cast<size_t>(kDropFrames) * bytesPerFrame);
  bool pauseDue = true;  // an unpaced device waits before its next dropped read
  while (handshake.Reached(Step::Registered)) {
    attention.store(false, std::memory_order_relaxed);
    // A reset asked before the close is served first, so its caller returns.
    if (resets.Pending()) {
      ResetOnReader(lock);
      continue;
    }
    if (handshake.Closing())
      break;
    if (starts.Pending()) {
      StartOnReader(lock);
      continue;
    }
    if (!started) {
      if (stream && streamStarted) {
        StopIfStoppedOnReader(lock);
        continue;
      }
      changed.wait(lock);
      continue;
    }
    if (!stream) {
      // Lost while capture runs: opened again at the steady interval. The
      // wait ends early for every call that wants this thread (a reset or
      // the close, served above, ends the retries).
      if (std::chrono::steady_clock::now() < reopenAt) {
        changed.wait_until(lock, reopenAt);
        continue;
      }
      ReopenOnReader(lock);
      continue;
    }
    if (!streamStarted) {
      StartStreamOnReader(lock);
      continue;
    }
    ReadOnce(lock, scratch, pauseDue);
  }
  // A start that raced the close finds the handle dead.
  if (starts.Pending()) {
    startResult = MMSYSERR_INVALHANDLE;
    ServeLocked(starts, starts.Latest());
  }
  CloseOnReader(lock, std::move(stream));
  assert(queue.empty());
  const bool closeToCallback = handshake.Now() == Step::Closing;
  lock.unlock();
  if (closeToCallback)
    Notify(WIM_CLOSE, 0);
  lock.lock();
  handshake.MoveTo(Step::Ended);
  changed.notify_all();
}

// One pass over the running stream: the pause before a dropped read of an
// unpaced device, or a read and what it brought. Reading thread; the caller
// holds `lock` (dropped during the pause, the read and the callback).
void Device::ReadOnce(std::unique_lock<std::mutex>& lock, std::vector<uint8_t>& scratch,
                      bool& pauseDue) {
  if (PauseBeforeDroppedRead(lock, pauseDue))
    return;
  if (const std::optional<ReadDone> read = ReadStream(lock, scratch))
    TakeRead(lock, *read, scratch);
  // Otherwise the read was abandoned: the stream is lost, its input dropped.
}

// With no buffer queued on a device that is not paced, every other pass
// only pauses (unlocked: the calls go on meanwhile; a buffer added during
// the pause is found when the state is examined again, so no input is
// dropped for it). True when this pass paused.
bool Device::PauseBeforeDroppedRead(std::unique_lock<std::mutex>& lock, bool& pauseDue) {
  if (!queue.empty() || stream->Paced() || !pauseDue) {
    pauseDue = true;
    return false;
  }
  pauseDue = false;
  lock.unlock();
  std::this_thread::sleep_for(kUnpacedDropPause);
  lock.lock();
  return true;
}

// Reads the stream into `scratch` (a device call): for the head buffer, or,
// with none queued, input to drop. nullopt when the read was abandoned.
std::optional<Device::ReadDone> Device::ReadStream(std::unique_lock<std::mutex>& lock,
                                                   std::vector<uint8_t>& scratch) {
  ReadDone read;
  // The area and length come from the queue, never from the header: a
  // program that changes a queued header cannot make us write elsewhere or
  // further.
  read.target = queue.empty() ? nullptr : queue.front().header;
  read.maxFrames = kDropFrames;
  if (read.target != nullptr) {
    const uint32_t length = queue.front().length;
    assert(headFill + bytesPerFrame <= length);
    read.maxFrames = std::min(read.maxFrames, (length - headFill) / bytesPerFrame);
  }
  WaveInStream& source = *stream;
  const bool paced = source.Paced();
  const bool dropping = read.target == nullptr;
  const uint32_t maxFrames = read.maxFrames;
  // Unlocked on purpose, into our own scratch area: only this thread
  // replaces `stream` while capture runs, and a buffer is written only
  // afterwards, under the lock, once the read is back and was not given up.
  // Dropping goes on without the lock until a call wants this thread or a
  // burst of reads has passed (so the statistics stay current): a stream
  // that is not paced would otherwise take the lock between every two reads
  // and hold up the program's calls. A paced stream blocks in each read, so
  // a buffer added meanwhile costs the input of one read.
  uint64_t dropped = 0;
  const DeviceCallOutcome<WaveReadResult> outcome = CallDevice(lock, [&] {
    WaveReadResult got = source.Read(scratch.data(), maxFrames);
    for (int count = 1;
         paced && dropping && count < kDropBurst && got.status == WaveReadStatus::Data &&
         !attention.load(std::memory_order_acquire);
         ++count) {
      dropped += std::min(got.frames, maxFrames);
      got = source.Read(scratch.data(), maxFrames);
    }
    return got;
  });
  if (WasGivenUp(outcome))
    return std::nullopt;  // the device is lost; what the read brought is dropped
  read.result = std::get<WaveReadResult>(outcome);
  statistics.droppedFrames += dropped;
  if (dropped != 0 || read.result.status == WaveReadStatus::Data)
    overrunsInARow = 0;  // a frame came
  return read;
}

// Takes what a read brought: input into the head buffer (returned once
// full) or dropped, an overrun counted, a stream that failed (or answers
// only overruns) lost. Reading thread; the caller holds `lock`.
void Device::TakeRead(std::unique_lock<std::mutex>& lock, const ReadDone& read,
                      const std::vector<uint8_t>& scratch) {
  switch (read.result.status) {
    case WaveReadStatus::Data: {
      const uint32_t frames = std::min(read.result.frames, read.maxFrames);
      if (read.target == nullptr) {
        statistics.droppedFrames += frames;
        break;
      }
      // Only this thread takes buffers off the queue but for a given-up
      // call (a reset from inside the callback runs on this thread too), so
      // the head is still the read's target.
      assert(!queue.empty() && queue.front().header == read.target);
      std::memcpy(queue.front().data + headFill, scratch.data(),
                  static_cast<size_t>(frames) * bytesPerFrame);
      headFill += frames * bytesPerFrame;
      if (queue.front().length - headFill >= bytesPerFrame)
        break;
      queue.erase(queue.begin());
      ReturnToBook(read.target, headFill);
      headFill = 0;
      lock.unlock();
      Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(read.target));
      lock.lock();
      break;
    }
    case WaveReadStatus::Woken:
      break;
    case WaveReadStatus::Overrun:
      ++statistics.overruns;
      // A stream that answers only overruns is as lost as one that failed
      // (PipeWire's ALSA plugin does so, at once and for ever, once its
      // server is gone): it is closed and opened again the same way,
      // instead of being read in a loop that never waits.
      if (++overrunsInARow < kestrune::kWaveInOverrunsMeaningLost)
        break;
      [[fallthrough]];
    case WaveReadStatus::Gone:
      CloseOnReader(lock, LoseStreamLocked());
      break;
  }
}

// The first open, made by the reading thread before anything else: its
// result is for waveInOpen. A device that is absent now (MMSYSERR_NODRIVER),
// or whose seat at the server an abandoned call holds (then no call is
// made), counts as lost: waveInOpen hands it out and, while capture runs, it
// is opened again at the interval. An open that comes back after waveInOpen
// gave up on it (the handle went out on a lost device) brings the device
// back. Reading thread; the caller holds `lock`.
void Device::OpenFirstOnReader(std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<WaveInStream> fresh;
  // The seat is taken: no call, the device is lost.
  DeviceCallOutcome<MMRESULT> opened = MMSYSERR_NODRIVER;
  if (!TheSeats().Busy(seat))
    opened = CallDevice(lock, [&] { return OpenStream(fresh); });
  handshake.FirstOpenReturned(opened);
  if (WasGivenUp(opened)) {
    // waveInOpen handed out a lost device already; a stream that came back
    // brings it back, stopped (a start made meanwhile starts it).
    if (fresh)
      TakeReopened(std::move(fresh), /*running=*/false);
  } else if (fresh) {
    stream = std::move(fresh);
  } else if (std::get<MMRESULT>(opened) == MMSYSERR_NODRIVER) {
    LoseStreamLocked();
  }
  changed.notify_all();
}

// WIM_OPEN goes out from here unless it is on its way already (or the open
// failed): once, from the reading thread or from waveInOpen, which waits for
// it. The caller holds `lock` (dropped while the callback runs).
void Device::DeliverOpenLocked(std::unique_lock<std::mutex>& lock) {
  if (handshake.Now() != Step::Registered)
    return;
  handshake.MoveTo(Step::DeliveringOpen);
  lock.unlock();
  Notify(WIM_OPEN, 0);
  lock.lock();
  handshake.MoveTo(Step::OpenDelivered);
  changed.notify_all();
}

// Stops capture and returns every queued buffer. Runs on the reading thread;
// the caller holds `lock` (dropped during the stop and while the callback
// runs, held again on return). A stop given up by the reset's caller leaves
// the buffers to it.
void Device::ResetOnReader(std::unique_lock<std::mutex>& lock) {
  assert(lock.owns_lock() && OnReader());
  const uint64_t served = resets.Latest();
  started = false;
  if (stream) {
    WaveInStream& source = *stream;
    // Given up, the reset's caller has returned the buffers itself (and
    // served the reset): nothing is left to do here.
    if (WasGivenUp(CallDevice(lock, [&] { source.Stop(); })))
      return;
    streamStarted = false;
  }
  if (!resets.Served(served)) {
    ReturnQueueLocked(lock);
    resets.ServeUpTo(served);
  }
  changed.notify_all();
}

// Serves waveInStart: starts the stream, or, for a device that is lost while
// stopped, opens it again and starts it first. A device that is absent (its
// open or start answers MMSYSERR_NODRIVER, or its seat at the server is
// taken) runs capture while lost, opened again at the interval; any other
// refusal leaves capture stopped. When the start's caller gave up meanwhile,
// it has decided: capture runs on a lost device, and what the calls bring
// back only brings the device back. Reading thread; the caller holds `lock`.
void Device::StartOnReader(std::unique_lock<std::mutex>& lock) {
  const uint64_t served = starts.Latest();
  DeviceCallOutcome<MMRESULT> outcome = MMSYSERR_NOERROR;
  if (started) {
    outcome = lost ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
  } else if (stream) {
    WaveInStream& source = *stream;
    outcome = CallDevice(lock, [&] { return source.Start(); });
    if (!WasGivenUp(outcome)) {
      if (std::get<MMRESULT>(outcome) == MMSYSERR_NOERROR) {
        streamStarted = true;
      } else if (std::get<MMRESULT>(outcome) == MMSYSERR_NODRIVER) {
        CloseOnReader(lock, LoseStreamLocked());
      }
    }
  } else {
    outcome = OpenAndStartOnReader(lock);
  }
  // Given up, the start's caller has decided (capture runs on a lost device)
  // and served the start; a reset or close since has decided after it. The
  // late answer changes neither.
  if (WasGivenUp(outcome))
    return;
  const MMRESULT result = std::get<MMRESULT>(outcome);
  if (result == MMSYSERR_NOERROR || result == MMSYSERR_NODRIVER)
    started = true;
  startResult = result;
  ServeLocked(starts, served);
}

// Opens the lost device and starts it, unless its seat at the server is
// taken (MMSYSERR_NODRIVER then, without a call). A failure sets the next
// attempt one interval later. A stream that comes back running after the
// start was given up brings the device back (stopped again below when
// capture no longer runs). Reading thread; the caller holds `lock`.
DeviceCallOutcome<MMRESULT> Device::OpenAndStartOnReader(std::unique_lock<std::mutex>& lock) {
  if (TheSeats().Busy(seat)) {
    RetryOneIntervalAfter(std::chrono::steady_clock::now());
    return MMSYSERR_NODRIVER;
  }
  std::unique_ptr<WaveInStream> fresh;
  MMRESULT result = MMSYSERR_NODRIVER;
  const DeviceCallOutcome<kestrune::Returned> outcome = CallDevice(lock, [&] {
    result = OpenStream(fresh);
    if (result == MMSYSERR_NOERROR)
      result = fresh->Start();
  });
  if (result == MMSYSERR_NOERROR) {
    TakeReopened(std::move(fresh), /*running=*/true);
  } else {
    RetryOneIntervalAfter(std::chrono::steady_clock::now());
    CloseOnReader(lock, std::move(fresh));  // opened but refused to start
  }
  if (WasGivenUp(outcome))
    return GivenUp{};
  return result;
}

// A stream left running while capture is stopped (it came back started
// from a call given up on, after a reset or before a start) is stopped: the
// program's latest request wins. Reading thread; the caller holds `lock`.
void Device::StopIfStoppedOnReader(std::unique_lock<std::mutex>& lock) {
  WaveInStream& source = *stream;
  if (!WasGivenUp(CallDevice(lock, [&] { source.Stop(); })))
    streamStarted = false;
}

// Starts a stream that capture wants running but that has not been started
// (one that came back from an open given up on); a refusal loses it.
// Reading thread; the caller holds `lock`.
void Device::StartStreamOnReader(std::unique_lock<std::mutex>& lock) {
  WaveInStream& source = *stream;
  const DeviceCallOutcome<MMRESULT> outcome = CallDevice(lock, [&] { return source.Start(); });
  if (WasGivenUp(outcome))
    return;  // the device is lost; the reopen starts it
  if (std::get<MMRESULT>(outcome) == MMSYSERR_NOERROR) {
    streamStarted = true;
  } else {
    CloseOnReader(lock, LoseStreamLocked());
  }
}

// Closes `gone` (a device call). Reading thread; the caller holds `lock`.
void Device::CloseOnReader(std::unique_lock<std::mutex>& lock, std::unique_ptr<WaveInStream> gone) {
  // Given up or not, the stream is closed: nothing waits for the answer.
  if (gone)
    (void)CallDevice(lock, [&] { gone.reset(); });
}

// Opens the device, as it was opened first. Never raises. A device that
// opens may make a listing that was given up or empty find more.
MMRESULT Device::OpenStream(std::unique_ptr<WaveInStream>& fresh) const {
  MMRESULT result;
  try {
    result = backend->Open(entry ? &*entry : nullptr, format, mayConvert, fresh);
  } catch (...) {
    fresh.reset();
    return MMSYSERR_NOMEM;
  }
  if (result == MMSYSERR_NOERROR && !fresh)
    return MMSYSERR_ERROR;
  if (result == MMSYSERR_NOERROR)
    kestrune::NoteWaveInDeviceAnswered();
  return result;
}

// One attempt to open the lost device again, on the reading thread; the
// caller holds `lock`, which is dropped during the open (calls go on
// meanwhile; a reset or close that came is served after it). No attempt is
// made while the device's seat at the server is taken. An opened stream is
// started unless capture was stopped meanwhile; a failure sets the next
// attempt one interval later.
void Device::ReopenOnReader(std::unique_lock<std::mutex>& lock) {
  assert(lock.owns_lock() && OnReader());
  if (TheSeats().Busy(seat)) {
    RetryOneIntervalAfter(std::chrono::steady_clock::now());
    return;
  }
  std::unique_ptr<WaveInStream> fresh;
  // The attempt's time is read next to the open, after the unlock (which
  // may hand the processor to a waiting thread): the next attempt comes one
  // interval after this one reached the device.
  std::chrono::steady_clock::time_point attempt = std::chrono::steady_clock::now();
  const DeviceCallOutcome<MMRESULT> opened = CallDevice(lock, [&] {
    attempt = std::chrono::steady_clock::now();
    return OpenStream(fresh);
  });
  if (fresh) {
    // Started here only while capture still runs and the open was not
    // given up (a start serves the stream otherwise; a stream that comes
    // back running after a given-up start is stopped once capture stops).
    const bool startNow =
        started && !handshake.Closing() && !resets.Pending() && !WasGivenUp(opened);
    DeviceCallOutcome<MMRESULT> result = MMSYSERR_NOERROR;
    if (startNow) {
      WaveInStream& source = *fresh;
      result = CallDevice(lock, [&] { return source.Start(); });
    }
    if (WasGivenUp(result) || std::get<MMRESULT>(result) == MMSYSERR_NOERROR) {
      TakeReopened(std::move(fresh), startNow);
      return;
    }
  }
  RetryOneIntervalAfter(attempt);
  CloseOnReader(lock, std::move(fresh));  // opened but refused to start
}

// The open devices by handle, and the next handle to give out.
struct Registry {
  std::mutex mutex;
  // --- guarded by mutex
  std::unordered_map<uint64_t, std::shared_ptr<Device>> devices;
  uint64_t nextHandle = 1;
};

// Never destroyed: a device may still be open while statics are torn down.
Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

std::shared_ptr<Device> FindDevice(HWAVEIN handle) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.devices.find(static_cast<uint64_t>(handle));
  return it == registry.devices.end() ? nullptr : it->second;
}

void ForgetDevice(HWAVEIN handle) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.devices.erase(static_cast<uint64_t>(handle));
}

// Room for one more element, growing by doubling. Raises std::bad_alloc.
template <class T>
void ReserveOneMore(std::vector<T>& list) {
  if (list.size() == list.capacity())
    list.reserve(std::max<std::size_t>(16, 2 * list.capacity()));
}

bool HeaderArgumentsValid(const WAVEHDR* header, UINT headerSize) {
  return header != nullptr && headerSize >= sizeof(WAVEHDR);
}

// Caller holds the device lock.
bool BufferUsableLocked(const Device& device, const WAVEHDR& header) {
  return header.lpData != nullptr && header.dwBufferLength >= device.bytesPerFrame;
}

// The checks that open waveInPrepareHeader, waveInUnprepareHeader and
// waveInAddBuffer, in this order: MMSYSERR_INVALHANDLE for an unknown handle,
// MMSYSERR_INVALPARAM for a missing or short header, MMSYSERR_INVALHANDLE
// once the device is closing, WAVERR_STILLPLAYING while the header is queued
// on any device. From the closing check on, `lock` holds the device's mutex
// and, from the queue check on, `bookLock` the header book's, on failure
// too. The caller declares `device` before the locks, so the mutexes are
// released before the caller's reference to the device is dropped.
MMRESULT BeginHeaderCall(HWAVEIN handle, const WAVEHDR* header, UINT headerSize,
                         std::shared_ptr<Device>& device, std::unique_lock<std::mutex>& lock,
                         std::unique_lock<std::mutex>& bookLock) {
  device = FindDevice(handle);
  if (!device)
    return MMSYSERR_INVALHANDLE;
  if (!HeaderArgumentsValid(header, headerSize))
    return MMSYSERR_INVALPARAM;
  lock = std::unique_lock(device->mutex);
  if (device->handshake.Closing())
    return MMSYSERR_INVALHANDLE;
  HeaderBook& book = TheBook();
  bookLock = std::unique_lock(book.mutex);
  if (book.QueuedLocked(header))
    return WAVERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

// Caller holds the header book's lock: `header` is prepared for `handle`.
bool PreparedForLocked(const WAVEHDR& header, HWAVEIN handle) {
  return (header.dwFlags & WHDR_PREPARED) != 0 && header.reserved == static_cast<DWORD_PTR>(handle);
}

// The opening of the calls on a live device: finds it and takes its lock;
// an unknown handle or a closing device gives MMSYSERR_INVALHANDLE. As for
// BeginHeaderCall, the caller declares `device` before `lock`.
MMRESULT BeginDeviceCall(HWAVEIN handle, std::shared_ptr<Device>& device,
                         std::unique_lock<std::mutex>& lock) {
  device = FindDevice(handle);
  if (!device)
    return MMSYSERR_INVALHANDLE;
  lock = std::unique_lock(device->mutex);
  if (device->handshake.Closing())
    return MMSYSERR_INVALHANDLE;
  return MMSYSERR_NOERROR;
}

// The steps of waveInOpen, in their order.

// Checks the open's flags (the callback kind and the other flags offered),
// that a function callback comes with its function, and the format, which
// lands in `parsed`.
MMRESULT CheckOpenRequest(const WAVEFORMATEX& format, WaveInProc callback, DWORD flags,
                          WaveInFormat& parsed) {
  const DWORD kind = flags & kCallbackKindMask;
  if ((kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) ||
      (flags & ~(kCallbackKindMask | WAVE_ALLOWSYNC | WAVE_MAPPED)) != 0)
    return MMSYSERR_INVALFLAG;
  if (kind == CALLBACK_FUNCTION && callback == nullptr)
    return MMSYSERR_INVALPARAM;
  if (!kestrune::ParseWaveFormat(format, parsed))
    return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

// The device an open names and the backend that opens it.
struct ChosenDevice {
  std::shared_ptr<WaveInBackend> backend;
  std::shared_ptr<const std::vector<CaptureDeviceEntry>> snapshot;  // keeps `entry` alive
  const CaptureDeviceEntry* entry = nullptr;                        // null: the wave mapper
};

// Chooses the device: the entry of the latest snapshot that `deviceId`
// names (MMSYSERR_BADDEVICEID beyond it), none for the wave mapper, and the
// current backend.
MMRESULT ChooseDevice(UINT deviceId, ChosenDevice& target) {
  if (deviceId != WAVE_MAPPER) {
    target.snapshot = kestrune::LatestWaveInSnapshot();
    if (deviceId >= target.snapshot->size())
      return MMSYSERR_BADDEVICEID;
    target.entry = &(*target.snapshot)[deviceId];
  }
  target.backend = kestrune::CurrentWaveInBackend();
  return MMSYSERR_NOERROR;
}

// Makes the device, under a new handle, keeping what it is opened with.
std::shared_ptr<Device> MakeDevice(ChosenDevice target, const WaveInFormat& format, bool mayConvert,
                                   WaveInProc callback, DWORD_PTR instance) {
  Registry& registry = TheRegistry();
  HWAVEIN newHandle;
  {
    std::lock_guard lock(registry.mutex);
    newHandle = HWAVEIN{registry.nextHandle++};
  }
  std::optional<CaptureDeviceEntry> openedEntry;
  if (target.entry != nullptr)
    openedEntry = *target.entry;
  return std::make_shared<Device>(newHandle, std::move(target.backend), std::move(openedEntry),
                                  format, mayConvert, callback, instance);
}

// Starts the device's reading thread, which opens the device first. It owns
// a reference to the device, so that a thread given up on by the close
// (detached) still finds everything it touches. MMSYSERR_NOMEM when no
// thread can be made.
MMRESULT StartReader(const std::shared_ptr<Device>& device) {
  try {
    device->reader = std::thread([device] { device->RunReader(); });
  } catch (const std::system_error&) {
    return MMSYSERR_NOMEM;
  }
  return MMSYSERR_NOERROR;
}

// Ends the reading thread of a device that is closing (the caller has moved
// its handshake on and holds no lock of ours): waits for it to close its stream and
// end, DeviceCallWait() at most while it is inside a device call. One stuck
// there is given up: detached, it makes no callback any more and ends by
// itself once its call returns. True when the thread ended here.
bool EndReader(Device& device) {
  std::unique_lock lock(device.mutex);
  device.CallReaderNow();
  const bool ended =
      device.WaitForReaderLocked(lock, [&] { return device.handshake.Reached(Step::Ended); });
  if (!ended)
    device.handshake.MoveTo(Step::Detached);
  std::thread reader = std::move(device.reader);
  lock.unlock();
  if (ended) {
    reader.join();
  } else {
    reader.detach();
  }
  return ended;
}

// Waits for the reading thread's first open. MMSYSERR_NOERROR when it
// opened the device, or when the device counts as lost: it is absent now
// (MMSYSERR_NODRIVER), its seat at the server is taken, or the open did not
// answer within DeviceCallWait() (the reading thread goes on with it); a
// lost device is opened again at the interval while capture runs.
// Otherwise the open's failure: the reading thread is ended and nothing was
// made.
MMRESULT WaitForFirstOpen(Device& device) {
  std::unique_lock lock(device.mutex);
  if (!device.WaitForReaderLocked(lock, [&] { return device.handshake.FirstOpen().has_value(); }))
    return MMSYSERR_NOERROR;
  // Served, the open was not given up: its own result.
  const MMRESULT result = std::get<MMRESULT>(*device.handshake.FirstOpen());
  if (result == MMSYSERR_NOERROR || result == MMSYSERR_NODRIVER)
    return MMSYSERR_NOERROR;
  device.handshake.MoveTo(Step::Refused);
  lock.unlock();
  EndReader(device);
  return result;
}

// Registers the handle with the header book and the registry. From here on
// the handle is known to every call but waveInClose, which refuses it until
// waveInOpen has returned it: a close cannot end the device while its open
// waits for WIM_OPEN. A failure undoes the registration, ends the reading
// thread (which makes no callback) and closes the device: MMSYSERR_NOMEM.
MMRESULT RegisterDevice(const std::shared_ptr<Device>& device) {
  const HWAVEIN newHandle = device->handle;
  Registry& registry = TheRegistry();
  bool registered = false;
  try {
    {
      HeaderBook& book = TheBook();
      std::lock_guard lock(book.mutex);
      book.open.insert(static_cast<uint64_t>(newHandle));
    }
    std::lock_guard lock(registry.mutex);
    registry.devices.emplace(static_cast<uint64_t>(newHandle), device);
    registered = true;
  } catch (...) {
  }
  if (registered)
    return MMSYSERR_NOERROR;
  {
    std::lock_guard lock(device->mutex);
    device->handshake.MoveTo(Step::Refused);
  }
  ForgetDevice(newHandle);
  {
    HeaderBook& book = TheBook();
    std::lock_guard bookLock(book.mutex);
    book.open.erase(static_cast<uint64_t>(newHandle));
  }
  EndReader(*device);
  return MMSYSERR_NOMEM;
}

// Lets the reading thread deliver WIM_OPEN, waits until it has, and hands
// the handle out (waveInClose takes it from then on). A reading thread still
// inside the open that waveInOpen gave up on cannot: WIM_OPEN goes out from
// here then.
HWAVEIN HandOutWhenOpenDelivered(Device& device) {
  std::unique_lock lock(device.mutex);
  device.handshake.MoveTo(Step::Registered);
  device.changed.notify_all();
  if (!device.handshake.FirstOpen())
    device.DeliverOpenLocked(lock);
  device.changed.wait(lock, [&] { return device.handshake.Reached(Step::OpenDelivered); });
  device.handshake.MoveTo(Step::HandedOut);
  return device.handle;
}

}  // namespace

UINT waveInGetNumDevs() {
  return static_cast<UINT>(kestrune::TakeWaveInSnapshot()->size());
}

MMRESULT waveInGetDevCapsA(UINT deviceId, WAVEINCAPSA* caps, UINT capsSize) {
  if (caps == nullptr || capsSize == 0)
    return MMSYSERR_INVALPARAM;
  const auto snapshot = kestrune::LatestWaveInSnapshot();
  if (deviceId >= snapshot->size())
    return MMSYSERR_BADDEVICEID;
  WAVEINCAPSA record{};
  const std::string& name = (*snapshot)[deviceId].name;
  std::memcpy(record.szPname, name.data(), std::min(name.size(), sizeof(record.szPname) - 1));
  std::memcpy(caps, &record, std::min<size_t>(capsSize, sizeof(record)));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, WaveInProc callback,
                    DWORD_PTR instance, DWORD flags) {
  if (handle == nullptr || format == nullptr)
    return MMSYSERR_INVALPARAM;
  *handle = HWAVEIN{};
  WaveInFormat parsed;
  if (const MMRESULT result = CheckOpenRequest(*format, callback, flags, parsed);
      result != MMSYSERR_NOERROR)
    return result;
  ChosenDevice target;
  if (const MMRESULT result = ChooseDevice(deviceId, target); result != MMSYSERR_NOERROR)
    return result;
  const bool mayConvert = target.entry == nullptr || (flags & WAVE_MAPPED) != 0;
  const bool toCallback = (flags & kCallbackKindMask) == CALLBACK_FUNCTION;
  std::shared_ptr<Device> device =
      MakeDevice(std::move(target), parsed, mayConvert, toCallback ? callback : nullptr, instance);
  if (const MMRESULT result = StartReader(device); result != MMSYSERR_NOERROR)
    return result;
  if (const MMRESULT result = WaitForFirstOpen(*device); result != MMSYSERR_NOERROR)
    return result;
  if (const MMRESULT result = RegisterDevice(device); result != MMSYSERR_NOERROR)
    return result;
  *handle = HandOutWhenOpenDelivered(*device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN handle) {
  std::shared_ptr<Device> device = FindDevice(handle);
  if (!device)
    return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard lock(device->mutex);
    if (device->handshake.Now() != Step::HandedOut)
      return MMSYSERR_INVALHANDLE;
    if (device->OnReader())
      return MMSYSERR_HANDLEBUSY;
    if (!device->queue.empty())
      return WAVERR_STILLPLAYING;
    device->handshake.MoveTo(Step::Closing);
    {
      HeaderBook& book = TheBook();
      std::lock_guard bookLock(book.mutex);
      book.open.erase(static_cast<uint64_t>(handle));
    }
    device->CallReaderNow();
  }
  ForgetDevice(handle);
  // Waits for the reading thread, which closes the stream and delivers
  // WIM_CLOSE last. No lock of ours is held: the callback may call in. A
  // reading thread stuck in a device call is left to end by itself, and
  // WIM_CLOSE goes out from here.
  if (!EndReader(*device))
    device->Notify(WIM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize) {
  std::shared_ptr<Device> device;
  std::unique_lock<std::mutex> lock;
  std::unique_lock<std::mutex> bookLock;
  if (const MMRESULT result = BeginHeaderCall(handle, header, headerSize, device, lock, bookLock);
      result != MMSYSERR_NOERROR)
    return result;
  // Prepared for another device that is still open: it is that device's
  // until unprepared there. One whose device has closed may be taken over
  // (it can no longer be unprepared there).
  if ((header->dwFlags & WHDR_PREPARED) != 0 && !PreparedForLocked(*header, handle) &&
      TheBook().open.count(static_cast<uint64_t>(header->reserved)) != 0)
    return WAVERR_UNPREPARED;
  if (!BufferUsableLocked(*device, *header))
    return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  header->reserved = static_cast<DWORD_PTR>(handle);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize) {
  std::shared_ptr<Device> device;
  std::unique_lock<std::mutex> lock;
  std::unique_lock<std::mutex> bookLock;
  if (const MMRESULT result = BeginHeaderCall(handle, header, headerSize, device, lock, bookLock);
      result != MMSYSERR_NOERROR)
    return result;
  if ((header->dwFlags & WHDR_PREPARED) == 0)
    return MMSYSERR_NOERROR;
  if (!PreparedForLocked(*header, handle))
    return WAVERR_UNPREPARED;
  header->dwFlags &= ~WHDR_PREPARED;
  header->reserved = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT headerSize) {
  std::shared_ptr<Device> device;
  std::unique_lock<std::mutex> lock;
  std::unique_lock<std::mutex> bookLock;
  if (const MMRESULT result = BeginHeaderCall(handle, header, headerSize, device, lock, bookLock);
      result != MMSYSERR_NOERROR)
    return result;
  if (!PreparedForLocked(*header, handle))
    return WAVERR_UNPREPARED;
  if (!BufferUsableLocked(*device, *header))
    return MMSYSERR_INVALPARAM;
  // Room in both lists first, so that a failed allocation changes nothing.
  HeaderBook& book = TheBook();
  try {
    ReserveOneMore(device->queue);
    ReserveOneMore(book.queued);
  } catch (...) {
    return MMSYSERR_NOMEM;
  }
  device->queue.push_back(
      QueuedBuffer{header, reinterpret_cast<uint8_t*>(header->lpData), header->dwBufferLength});
  book.queued.push_back(header);
  header->dwBytesRecorded = 0;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  device->CallReader();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle) {
  std::shared_ptr<Device> device;
  std::unique_lock<std::mutex> lock;
  if (const MMRESULT result = BeginDeviceCall(handle, device, lock); result != MMSYSERR_NOERROR)
    return result;
  // While capture runs the reading thread reopens a lost device by itself.
  if (device->started)
    return device->lost ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
  // The reading thread starts the stream (a lost one is opened again first).
  // Given up: capture runs on a lost device, which the reading thread opens
  // again at the interval once its call has returned.
  const DeviceCallOutcome<kestrune::Returned> served = device->RequestLocked(
      lock, device->starts, /*outOfARead=*/false, [&] { device->StartOnReader(lock); },
      [&] { device->started = true; });
  return WasGivenUp(served) ? MMSYSERR_NODRIVER : device->startResult;
}

MMRESULT waveInReset(HWAVEIN handle) {
  std::shared_ptr<Device> device;
  std::unique_lock<std::mutex> lock;
  if (const MMRESULT result = BeginDeviceCall(handle, device, lock); result != MMSYSERR_NOERROR)
    return result;
  // The reader serves resets before it looks at the close, and it runs until
  // it sees the close, which had not begun just now: it will serve this one,
  // unless it is stuck in a device call. Then the buffers come back from
  // here, and the reader, once back, finds nothing of them.
  (void)device->RequestLocked(
      lock, device->resets, /*outOfARead=*/true, [&] { device->ResetOnReader(lock); },
      [&] {
        device->started = false;
        device->ReturnQueueLocked(lock);
      });
  return MMSYSERR_NOERROR;
}

MMRESULT kestrune::GetWaveInStatistics(HWAVEIN handle, WaveInStatistics& statistics) {
  std::shared_ptr<Device> device;
  std::unique_lock<std::mutex> lock;
  if (const MMRESULT result = BeginDeviceCall(handle, device, lock); result != MMSYSERR_NOERROR)
    return result;
  statistics = device->statistics;
  statistics.deviceLost = device->lost;
  return MMSYSERR_NOERROR;
}
