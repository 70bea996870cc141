// Calls of a scripted device that wait until a test lets them go, as a sound
// server that stopped answering holds them (ScriptedWaveIn.h, ScriptedMixer.h:
// each backend hands its gate to the test through Gate()).
//
// A scripted call passes the gate first (a Passage, made without any lock of
// its own held) and is counted as returned when it ends. The test holds the
// calls of a kind (Hold), waits until one waits there (WaitUntilHeld) and lets
// them all go (Release).
//
// Threads: any member from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace kestrune {

template <class Call>
class ScriptedGate {
 public:
  // From now on, every call of kind `call` waits until Release.
  void Hold(Call call) {
    std::lock_guard lock(mutex_);
    held_.insert(call);
  }
  // Lets every held call go; no call is held any more.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    changed_.notify_all();
  }
  // Waits until a call of kind `call` waits at the gate (10 s at most);
  // false when none came.
  bool WaitUntilHeld(Call call) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_[call] > 0; });
  }
  // The calls of kind `call` that wait at the gate now.
  int Waiting(Call call) const {
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(call);
    return found == waiting_.end() ? 0 : found->second;
  }
  // The calls of kind `call` that have returned so far.
  int Returned(Call call) const {
    std::lock_guard lock(mutex_);
    const auto found = returned_.find(call);
    return found == returned_.end() ? 0 : found->second;
  }

  // Passes the gate when made, and counts the call as returned when it goes.
  class Passage {
   public:
    Passage(ScriptedGate& gate, Call call) : gate_(gate), call_(call), wasHeld_(gate.Pass(call)) {}
    ~Passage() { gate_.CountReturned(call_); }
    Passage(const Passage&) = delete;
    Passage& operator=(const Passage&) = delete;
    bool WasHeld() const { return wasHeld_; }

   private:
    ScriptedGate& gate_;
    const Call call_;
    const bool wasHeld_;
  };

 private:
  // Waits while calls of kind `call` are held; true when this one was.
  bool Pass(Call call) {
    std::unique_lock lock(mutex_);
    if (held_.count(call) == 0)
      return false;
    ++waiting_[call];
    changed_.notify_all();
    changed_.wait(lock, [&] { return held_.count(call) == 0; });
    --waiting_[call];
    return true;
  }
  void CountReturned(Call call) {
    std::lock_guard lock(mutex_);
    ++returned_[call];
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // --- guarded by mutex_, by kind of call
  std::set<Call> held_;
  std::map<Call, int> waiting_;  // calls held now
  std::map<Call, int> returned_;
};

}  // namespace kestrune
