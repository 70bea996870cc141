#include "platform/testing/ScriptedMixer.h"

#include <utility>

#include "platform/rtl/SysUtils.h"

namespace kestrune {

ScriptedMixerBackend::ScriptedMixerBackend(std::map<std::string, ScriptedMixerScript> mixers)
    : mixers_(std::move(mixers)) {}

std::unique_ptr<CaptureMixer> ScriptedMixerBackend::Open(const CaptureDeviceEntry& device) {
  class Mixer final : public CaptureMixer {
   public:
    Mixer(ScriptedMixerScript script, std::shared_ptr<Shared> shared)
        : script_(std::move(script)), shared_(std::move(shared)) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->liveMixers;
    }
    ~Mixer() override {
      std::lock_guard lock(shared_->mutex);
      --shared_->liveMixers;
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    std::vector<MixerElementInfo> Elements() override { return script_.elements; }
    void SetCaptureSwitch(size_t element, bool on) override {
      Write("switch " + Name(element) + (on ? " on" : " off"));
    }
    void SelectItem(size_t element, unsigned item) override {
      Write("item " + Name(element) + " " + std::to_string(item));
    }

   private:
    std::string Name(size_t element) const {
      if (element >= script_.elements.size())
        throw EOSError("Élément de mixage inconnu");
      return script_.elements[element].name;
    }
    void Write(std::string what) {
      ScriptedGate<ScriptedMixerCall>::Passage passage(shared_->gate, ScriptedMixerCall::Write);
      {
        std::lock_guard lock(shared_->mutex);
        shared_->writes.push_back(std::move(what));
      }
      if (script_.failWrites)
        throw EOSError("Écriture du mixage refusée");
    }
    ScriptedMixerScript script_;
    std::shared_ptr<Shared> shared_;
  };
  ScriptedGate<ScriptedMixerCall>::Passage passage(shared_->gate, ScriptedMixerCall::Attach);
  const auto found = mixers_.find(device.name);
  if (found == mixers_.end())
    return nullptr;
  ScriptedMixerScript script = found->second;
  {
    std::lock_guard lock(shared_->mutex);
    const int open = ++shared_->opens[device.name];
    if (open <= script.absentOpens)
      return nullptr;
    if (open <= script.absentOpens + script.emptyOpens)
      script.elements.clear();
  }
  return std::make_unique<Mixer>(script, shared_);
}

std::vector<std::string> ScriptedMixerBackend::Writes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->writes;
}

int ScriptedMixerBackend::LiveMixers() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->liveMixers;
}

}  // namespace kestrune
