// Calls that may wait for a sound server without limit, and how long the
// program's threads wait for them.
//
// A call into a sound server's ALSA plugin (opening, starting, stopping and
// closing a capture stream; probing the server while listing devices;
// attaching a mixer and writing to it) waits for the server without any
// limit: a server that stops answering (stopped, hung) holds the calling
// thread until it answers again. Such calls run where that wait does no harm
// (a device's reading thread, or a thread of their own), and a thread of the
// program waits for one at most kDeviceCallDeadline. A call past its
// deadline is abandoned: the caller goes on as if the server were away, and
// the call, when it returns, finishes on its own thread, frees what it owns
// and hands nothing back.
//
// While an abandoned call has not returned, the server counts as not
// answering, and a program's thread waits only kStalledDeviceCallGrace for
// the calls it makes next: an action made of several such calls (stop,
// close, list, open, start) holds the window for one deadline, not for one
// per call. A server that is merely slow, and answers within the deadline,
// changes nothing.
//
// Threads: everything here may be used from any thread. An abandoned call's
// thread is detached: one still blocked when the process ends neither keeps
// it alive nor touches anything that static destruction frees (it holds its
// own state through shared pointers).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune {

// A notification handler that device and mixer threads call, and that the
// program replaces or removes from any thread. Replace returns only once no
// call of the handler it replaced runs or will start on another thread, so
// that what the old handler uses may go (a call on Replace's own thread, a
// handler replacing itself, is not waited for); a call frees its copy of the
// handler before it counts as done. The mutex is a leaf, never held while
// the handler runs.
class NotificationHandler {
 public:
  // Installs `handler` (empty: none) and returns the previous one.
  std::function<void()> Replace(std::function<void()> handler);
  // Calls the handler, if one is installed, holding no lock.
  void Call();

 private:
  struct InFlight {
    std::thread::id thread;
    uint64_t generation;  // of the handler it runs
    bool operator==(const InFlight&) const = default;
  };

  std::mutex mutex_;
  std::condition_variable idle_;
  // --- guarded by mutex_
  std::function<void()> handler_;
  uint64_t generation_ = 0;      // of handler_: counts the replacements
  std::vector<InFlight> calls_;  // in flight
};

// How long a program's thread waits for a call that may wait for the server.
inline constexpr std::chrono::milliseconds kDeviceCallDeadline{500};
// How long it waits while an earlier call that missed its deadline has not
// returned: long enough for a call that does not go to the stuck server (a
// card's device) to come back, short enough that a whole action stays
// within a second.
inline constexpr std::chrono::milliseconds kStalledDeviceCallGrace{50};

// The longest a program's thread waits now for a call it starts:
// kDeviceCallDeadline, or kStalledDeviceCallGrace while any abandoned call
// has not returned.
std::chrono::milliseconds DeviceCallWait();

// Counts a call that a program's thread has just abandoned, until the call
// returns (UncountAbandonedDeviceCall, once, from the call's thread when it
// has freed what it owns).
void CountAbandonedDeviceCall();
void UncountAbandonedDeviceCall();
// The abandoned calls that have not returned yet, in the whole process.
int AbandonedDeviceCallCount();

namespace detail {

// The state one call shares with its thread.
struct DeviceCallState {
  std::mutex mutex;
  std::condition_variable changed;
  // --- guarded by mutex
  bool finished = false;   // the call returned (its result or error is set)
  bool abandoned = false;  // the caller stopped waiting before that
  std::exception_ptr error;
};

// Runs `body` on a new, detached thread named `threadName`. `body` runs the
// call and, under the state's mutex, marks it finished and hands its result
// over unless the call was abandoned (what it keeps then is freed on that
// thread). An exception from `body` becomes the state's error and finishes
// the call. Afterwards an abandoned call leaves `abandonedCalls` and the
// process count. False, having run nothing, when no thread could be made.
bool StartDeviceCallThread(const std::string& threadName, std::shared_ptr<DeviceCallState> state,
                           std::shared_ptr<std::atomic<int>> abandonedCalls,
                           std::function<void()> body);

// Waits DeviceCallWait() for the call to finish. True when it did (its
// exception, if any, is raised here); false when it was abandoned (counted
// in `abandonedCalls` and in the process).
bool WaitForDeviceCall(DeviceCallState& state, std::atomic<int>& abandonedCalls);

// What a device call answers its caller: the call's result, or nullopt when
// it was abandoned; for a call without a result, whether it finished.
template <class Result>
struct DeviceCallAnswer {
  using type = std::optional<Result>;
};
template <>
struct DeviceCallAnswer<void> {
  using type = bool;
};

}  // namespace detail

template <class Call>
using DeviceCallAnswerOf = typename detail::DeviceCallAnswer<std::invoke_result_t<Call&>>::type;

// The result of a call that has none.
struct Returned {};

// A call's result as a value: Returned for a call without one.
template <class Call>
using DeviceCallResultOf = std::conditional_t<std::is_void_v<std::invoke_result_t<Call&>>, Returned,
                                              std::invoke_result_t<Call&>>;

// Makes `call` and answers its result as a value (DeviceCallResultOf).
template <class Call>
DeviceCallResultOf<Call> InvokeForResult(Call& call) {
  if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
    call();
    return Returned{};
  } else {
    return call();
  }
}

// The caller gave up waiting for a device call: the call finishes on its own
// thread, and what it brings back is not the caller's answer.
struct GivenUp {};

// What a device call made on a program thread's behalf answers: its result,
// or GivenUp when that thread stopped waiting for it meanwhile. No result
// code stands for GivenUp: every caller says what a give-up means where it
// is, and a later request of the program wins over a late answer.
template <class Result>
using DeviceCallOutcome = std::variant<Result, GivenUp>;

template <class Result>
bool WasGivenUp(const DeviceCallOutcome<Result>& outcome) {
  return std::holds_alternative<GivenUp>(outcome);
}

// Runs the device calls of one kind (listing devices, a mixer's calls), each
// on a thread of its own named `threadName`, and waits for each
// DeviceCallWait(). While a call of the lane that was abandoned has not
// returned, the lane makes no new call and answers at once that there is no
// answer: calls of one kind never pile up behind a stuck server, and the
// calls of a lane never overlap an abandoned one (a mixer is used by one
// thread at a time). Cheap to make; a call costs a thread's start.
class DeviceCallLane {
 public:
  explicit DeviceCallLane(std::string threadName) : threadName_(std::move(threadName)) {}

  // Runs `call` (copyable; it may run on after the lane). Its result, or
  // nullopt when it did not come within the wait (the call then finishes on
  // its thread and its result is freed there), when an abandoned call of
  // this lane is still running, or when no thread could be made; a call
  // without a result answers whether it finished in time. An exception from
  // a call that finished in time is raised here. What `call` holds is freed
  // before it counts as finished. Any thread, also several at once.
  template <class Call>
  DeviceCallAnswerOf<Call> Run(Call call);

  // Abandoned calls of this lane have not returned yet.
  bool Stuck() const { return abandonedCalls_->load() > 0; }

 private:
  template <class Result, class Call>
  std::optional<Result> RunFor(Call call);

  const std::string threadName_;
  // The lane's abandoned calls that have not returned; shared with the
  // calls' threads, which may outlive the lane.
  std::shared_ptr<std::atomic<int>> abandonedCalls_ = std::make_shared<std::atomic<int>>(0);
};

template <class Call>
DeviceCallAnswerOf<Call> DeviceCallLane::Run(Call call) {
  std::optional<DeviceCallResultOf<Call>> result = RunFor<DeviceCallResultOf<Call>>(
      [call = std::move(call)]() mutable { return InvokeForResult(call); });
  if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
    return result.has_value();
  } else {
    return result;
  }
}

template <class Result, class Call>
std::optional<Result> DeviceCallLane::RunFor(Call call) {
  if (Stuck())
    return std::nullopt;
  struct State : detail::DeviceCallState {
    std::optional<Result> result;  // guarded by mutex
  };
  auto state = std::make_shared<State>();
  auto body = [state, call = std::optional<Call>(std::move(call))]() mutable {
    std::optional<Result> result((*call)());
    // What the call holds goes before it counts as finished: the caller
    // that waited for it finds nothing of it still held on this thread.
    call.reset();
    {
      std::lock_guard lock(state->mutex);
      if (!state->abandoned)
        state->result = std::move(result);
      state->finished = true;
    }
    state->changed.notify_all();
    // An abandoned call's result goes here, on its own thread.
  };
  if (!detail::StartDeviceCallThread(threadName_, state, abandonedCalls_, std::move(body)))
    return std::nullopt;
  if (!detail::WaitForDeviceCall(*state, *abandonedCalls_))
    return std::nullopt;
  std::lock_guard lock(state->mutex);
  return std::move(state->result);
}

}  // namespace kestrune
