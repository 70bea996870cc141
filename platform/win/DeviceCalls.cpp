/*
 * Keeps the process-wide count of abandoned device calls, which sets how long callers wait. It
 * runs notification handlers so that a replacement can wait out calls of the old one, and it
 * starts and waits for the detached threads that device calls run on. A caller starts a call with
 * StartDeviceCallThread and then waits in WaitForDeviceCall. When that wait runs out, the call is
 * marked abandoned and counted, and the call's own thread uncounts it once it returns.
 */
#include "platform/win/DeviceCalls.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/classes/Threads.h"

namespace kestrune {

namespace {

// Abandoned calls of the whole process that have not returned; every lane adds to it besides its
// own counter.
std::atomic<int> abandonedCalls{0};

}  // namespace

std::chrono::milliseconds DeviceCallWait() {
  // One stuck call shortens every later wait, from 500 ms to 50 ms, until its thread returns and
  // uncounts it.
  return abandonedCalls.load() > 0 ? kStalledDeviceCallGrace : kDeviceCallDeadline;
}

void CountAbandonedDeviceCall() {
  ++abandonedCalls;
}

void UncountAbandonedDeviceCall() {
  --abandonedCalls;
}

int AbandonedDeviceCallCount() {
  return abandonedCalls.load();
}

std::function<void()> NotificationHandler::Replace(std::function<void()> handler) {
  std::unique_lock lock(mutex_);
  std::function<void()> previous = std::exchange(handler_, std::move(handler));
  // Calls already started carry a generation no higher than `replaced`; only those on other
  // threads are waited for, so a handler replacing itself does not deadlock.
  const uint64_t replaced = generation_++;
  const std::thread::id self = std::this_thread::get_id();
  idle_.wait(lock, [&] {
    return std::none_of(calls_.begin(), calls_.end(), [&](const InFlight& call) {
      return call.generation <= replaced && call.thread != self;
    });
  });
  return previous;
}

void NotificationHandler::Call() {
  std::unique_lock lock(mutex_);
  if (!handler_)
    return;
  std::function<void()> handler = handler_;
  const InFlight mine{std::this_thread::get_id(), generation_};
  calls_.push_back(mine);
  lock.unlock();
  struct Done {
    NotificationHandler& owner;
    std::function<void()>& handler;
    const InFlight& mine;
    // The copy goes before the call leaves calls_, so Replace's caller finds nothing of the old
    // handler still held.
    ~Done() {
      handler = nullptr;
      std::lock_guard lock(owner.mutex_);
      owner.calls_.erase(std::find(owner.calls_.begin(), owner.calls_.end(), mine));
      owner.idle_.notify_all();
    }
  } done{*this, handler, mine};
  handler();
}

namespace detail {

bool StartDeviceCallThread(const std::string& threadName, std::shared_ptr<DeviceCallState> state,
                           std::shared_ptr<std::atomic<int>> abandonedCalls,
                           std::function<void()> body) {
  try {
    // Everything the thread touches is its own or shared with it: it may
    // run on after its caller, its lane and static destruction.
    std::thread thread([threadName, state, abandonedCalls, body = std::move(body)] {
      NameCurrentThread(threadName.c_str());
      try {
        body();
      } catch (...) {
        {
          std::lock_guard lock(state->mutex);
          // An abandoned call's error is dropped here, as no caller waits for it.
          if (!state->abandoned)
            state->error = std::current_exception();
          state->finished = true;
        }
        state->changed.notify_all();
      }
      bool abandoned;
      {
        std::lock_guard lock(state->mutex);
        // Once finished is set the waiter can no longer abandon the call, so this value is final.
        abandoned = state->abandoned;
      }
      if (abandoned) {
        --*abandonedCalls;
        UncountAbandonedDeviceCall();
      }
    });
    thread.detach();
  } catch (const std::system_error&) {
    // No thread could be made: nothing ran and nothing was counted.
    return false;
  }
  return true;
}

bool WaitForDeviceCall(DeviceCallState& state, std::atomic<int>& abandonedCalls) {
  std::unique_lock lock(state.mutex);
  // The predicate is checked under the lock, so a call that finished just as the wait ran out
  // counts as finished, not abandoned.
  if (!state.changed.wait_for(lock, DeviceCallWait(), [&] { return state.finished; })) {
    state.abandoned = true;
    ++abandonedCalls;
    CountAbandonedDeviceCall();
    return false;
  }
  if (state.error)
    std::rethrow_exception(state.error);
  return true;
}

}  // namespace detail

}  // namespace kestrune
