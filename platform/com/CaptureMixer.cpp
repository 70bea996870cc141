/*
 * Keeps the process-wide mixer backend, turns an open mixer's elements into a device's lines, and
 * selects a line while recording what it changed. CaptureLines reads the elements once, when it is
 * constructed, and keeps the mixer open for later selections. PutBackCaptureChanges then undoes
 * recorded changes on a mixer that may have been opened anew, finding each element by name.
 */
#include "platform/com/CaptureMixer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/com/AlsaMixer.h"
#include "platform/rtl/SysUtils.h"

namespace kestrune {

namespace {

struct MixerRegistry {
  std::mutex mutex;
  std::shared_ptr<MixerBackend> installed;  // null: ALSA
  std::shared_ptr<MixerBackend> alsa;       // made on first use
};

// Never destroyed: a control may still be in use while statics are torn down.
MixerRegistry& TheMixerRegistry() {
  static auto* registry = new MixerRegistry;
  return *registry;
}

}  // namespace

std::shared_ptr<MixerBackend> SetMixerBackend(std::shared_ptr<MixerBackend> backend) {
  MixerRegistry& registry = TheMixerRegistry();
  std::lock_guard lock(registry.mutex);
  return std::exchange(registry.installed, std::move(backend));
}

std::shared_ptr<MixerBackend> CurrentMixerBackend() {
  MixerRegistry& registry = TheMixerRegistry();
  std::lock_guard lock(registry.mutex);
  if (registry.installed)
    return registry.installed;
  // The ALSA backend is made once, under the lock, and kept while another backend is installed, so
  // going back to ALSA reuses the same object.
  if (!registry.alsa)
    registry.alsa = std::make_shared<AlsaMixerBackend>();
  return registry.alsa;
}

CaptureLines::CaptureLines(std::unique_ptr<CaptureMixer> mixer) : mixer_(std::move(mixer)) {
  if (!mixer_)
    return;
  const std::vector<MixerElementInfo> elements = mixer_->Elements();
  // The first capture source found wins, and returning here means its switches never become lines.
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].isCaptureSource) {
      sourceElement_ = i;
      names_ = elements[i].items;
      return;
    }
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].hasCaptureSwitch) {
      switchElements_.push_back(i);
      names_.push_back(elements[i].name);
    }
  }
}

std::optional<CaptureChange> CaptureLines::Select(int index) {
  if (index < 0 || static_cast<size_t>(index) >= names_.size())
    return std::nullopt;
  // With a source, the line index is the item index; otherwise it picks the element, e.g. index 1
  // of switch elements {0, 3} is element 3.
  const size_t element =
      sourceElement_ ? *sourceElement_ : switchElements_[static_cast<size_t>(index)];
  // Every channel takes the item, or has its switch on.
  const unsigned value = sourceElement_ ? static_cast<unsigned>(index) : 1;
  CaptureChange change;
  // The state is read before the write so the change can be compared and undone; for instance,
  // before {0,1} gives set {1,1}.
  change.before = mixer_->GetCaptureState(element);
  change.set.assign(change.before.size(), value);
  if (sourceElement_)
    mixer_->SelectItem(element, value);
  else
    mixer_->SetCaptureSwitch(element, true);
  // An element that already held the state, such as item 2 selected again, records nothing.
  if (change.set == change.before)
    return std::nullopt;
  change.element = mixer_->Elements()[element].name;
  return change;
}

void PutBackCaptureChanges(CaptureMixer& mixer, const std::vector<CaptureChange>& changes) {
  const std::vector<MixerElementInfo> elements = mixer.Elements();
  // Undoing the last change first restores the first state: item 0→1→2 is undone as 2→1, then 1→0.
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    const auto found =
        std::find_if(elements.begin(), elements.end(),
                     [&](const MixerElementInfo& e) { return e.name == change->element; });
    if (found == elements.end())
      continue;
    const auto element = static_cast<size_t>(found - elements.begin());
    try {
      if (mixer.GetCaptureState(element) != change->set)
        continue;  // changed meanwhile by someone else: theirs stays
      mixer.SetCaptureState(element, change->before);
    } catch (const EOSError&) {
      // This element stays as it is; the others are still put back.
    }
  }
}

}  // namespace kestrune
