/*
 * Tests use this to drive capture mixers from a script per device, with no sound card. All mixers
 * of a backend share one Shared block through a shared_ptr, which each mixer also holds. That
 * block keeps the write log, open counts, live-mixer count and each device's element states, so
 * states survive from one open to the next and outlive the backend while a mixer lives. Open
 * passes the gate as Attach and counts the device's opens to choose no mixer, an empty one or the
 * scripted one. Each write passes the gate as Write, is logged, may then throw, and only then is
 * stored.
 */
#include "platform/testing/ScriptedMixer.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace kestrune {

ScriptedMixerBackend::ScriptedMixerBackend(std::map<std::string, ScriptedMixerScript> mixers)
    : mixers_(std::move(mixers)) {}

std::unique_ptr<CaptureMixer> ScriptedMixerBackend::Open(const CaptureDeviceEntry& device) {
  class Mixer final : public CaptureMixer {
   public:
    Mixer(ScriptedMixerScript script, std::string device, std::shared_ptr<Shared> shared)
        : script_(std::move(script)), device_(std::move(device)), shared_(std::move(shared)) {
      // Seeds the device's states under the shared mutex. try_emplace leaves in place any state an
      // earlier open's writes or SetState left.
      std::lock_guard lock(shared_->mutex);
      ++shared_->liveMixers;
      std::map<std::string, CaptureState>& states = shared_->states[device_];
      for (const MixerElementInfo& element : script_.elements) {
        // An element that is neither a capture switch nor a capture source gets no entry here;
        // GetCaptureState on it later inserts a default-constructed CaptureState through
        // operator[].
        if (!element.hasCaptureSwitch && !element.isCaptureSource)
          continue;
        const auto scripted = script_.states.find(element.name);
        states.try_emplace(
            element.name, scripted != script_.states.end() ? scripted->second : CaptureState{0, 0});
      }
    }
    ~Mixer() override {
      std::lock_guard lock(shared_->mutex);
      --shared_->liveMixers;
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    std::vector<MixerElementInfo> Elements() override { return script_.elements; }
    void SetCaptureSwitch(size_t element, bool on) override {
      // On or off becomes 1 or 0 on every channel of the element's current state.
      Write("switch " + Name(element) + (on ? " on" : " off"), element, on ? 1 : 0);
    }
    void SelectItem(size_t element, unsigned item) override {
      Write("item " + Name(element) + " " + std::to_string(item), element, item);
    }
    CaptureState GetCaptureState(size_t element) override {
      const std::string name = Name(element);
      std::lock_guard lock(shared_->mutex);
      return shared_->states[device_][name];
    }
    void SetCaptureState(size_t element, const CaptureState& state) override {
      std::string what = "state " + Name(element);
      for (const unsigned value : state)
        what += " " + std::to_string(value);
      Write(std::move(what), element, state);
    }

   private:
    std::string Name(size_t element) const {
      if (element >= script_.elements.size())
        throw EOSError("Élément de mixage inconnu");
      return script_.elements[element].name;
    }
    // Every channel takes `value`.
    void Write(std::string what, size_t element, unsigned value) {
      // The current state is read first so the channel count is kept; for example {0, 0} switched
      // on becomes {1, 1}. GetCaptureState releases the mutex before the other Write takes it
      // again.
      CaptureState state = GetCaptureState(element);
      std::fill(state.begin(), state.end(), value);
      Write(std::move(what), element, state);
    }
    void Write(std::string what, size_t element, const CaptureState& state) {
      // The passage spans the whole write, so a held gate stops the write before it is logged.
      // Logging comes before the failWrites check, so refused writes still appear in Writes().
      ScriptedGate<ScriptedMixerCall>::Passage passage(shared_->gate, ScriptedMixerCall::Write);
      {
        std::lock_guard lock(shared_->mutex);
        shared_->writes.push_back(std::move(what));
      }
      if (script_.failWrites)
        throw EOSError("Écriture du mixage refusée");
      // An unknown index already threw in the caller, which built `what` with Name before the gate
      // was reached.
      const std::string name = Name(element);
      std::lock_guard lock(shared_->mutex);
      shared_->states[device_][name] = state;
    }
    ScriptedMixerScript script_;
    std::string device_;
    std::shared_ptr<Shared> shared_;
  };
  // Every open passes the gate, even one for a device with no script.
  ScriptedGate<ScriptedMixerCall>::Passage passage(shared_->gate, ScriptedMixerCall::Attach);
  const auto found = mixers_.find(device.name);
  if (found == mixers_.end())
    return nullptr;
  // A copy, so clearing its elements for an empty open leaves the backend's script whole.
  ScriptedMixerScript script = found->second;
  {
    std::lock_guard lock(shared_->mutex);
    // Counted under the mutex, so concurrent opens get distinct numbers. With absentOpens 2 and
    // emptyOpens 1, opens 1 and 2 return null, open 3 gets a mixer without elements, and open 4 on
    // gets the script's elements.
    const int open = ++shared_->opens[device.name];
    if (open <= script.absentOpens)
      return nullptr;
    if (open <= script.absentOpens + script.emptyOpens)
      script.elements.clear();
  }
  // The lock's scope has ended, because the Mixer constructor takes the same non-recursive mutex.
  return std::make_unique<Mixer>(script, device.name, shared_);
}

std::vector<std::string> ScriptedMixerBackend::Writes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->writes;
}

int ScriptedMixerBackend::LiveMixers() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->liveMixers;
}

CaptureState ScriptedMixerBackend::State(const std::string& device,
                                         const std::string& element) const {
  std::lock_guard lock(shared_->mutex);
  // find rather than operator[], so reading never creates entries; an unknown device or element
  // gives a value-initialised state.
  const auto found = shared_->states.find(device);
  if (found == shared_->states.end())
    return {};
  const auto state = found->second.find(element);
  return state != found->second.end() ? state->second : CaptureState{};
}

void ScriptedMixerBackend::SetState(const std::string& device, const std::string& element,
                                    CaptureState state) {
  std::lock_guard lock(shared_->mutex);
  // operator[] creates the entry, so a state set before the first open is kept by the
  // constructor's try_emplace instead of the script's start state.
  shared_->states[device][element] = std::move(state);
}

}  // namespace kestrune
