/*
 * Puts capture-mixer controls on ALSA's simple-element mixer. Open tries the mixer controls
 * derived from a capture device in order and wraps the first that opens, attaches and loads. The
 * wrapper fixes its list of active elements at construction, and callers address elements by their
 * index in that list, the order Elements reports. An enumerated element is read and written as one
 * item per channel; an element with a capture switch is handled as one 0 or 1 per capture channel.
 * An ALSA failure raised through Check or At becomes EOSError carrying ALSA's reason.
 */
#include "platform/com/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/win/AlsaWaveIn.h"

namespace kestrune {

namespace {

class AlsaCaptureMixer final : public CaptureMixer {
 public:
  // Only elements active at construction are kept, and the list is never refreshed, so indices
  // stay stable for the wrapper's lifetime.
  explicit AlsaCaptureMixer(snd_mixer_t* mixer) : mixer_(mixer) {
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer_); elem != nullptr;
         elem = snd_mixer_elem_next(elem)) {
      if (snd_mixer_selem_is_active(elem))
        elements_.push_back(elem);
    }
  }
  // Owns the mixer handle and closes it once; copying is deleted so no second owner can close it
  // again.
  ~AlsaCaptureMixer() override { snd_mixer_close(mixer_); }
  AlsaCaptureMixer(const AlsaCaptureMixer&) = delete;
  AlsaCaptureMixer& operator=(const AlsaCaptureMixer&) = delete;

  std::vector<MixerElementInfo> Elements() override {
    std::vector<MixerElementInfo> infos;
    for (snd_mixer_elem_t* elem : elements_) {
      MixerElementInfo info;
      info.name = snd_mixer_selem_get_name(elem);
      // A nonzero index is appended to tell apart elements sharing a name, as in "Capture 1".
      if (const unsigned index = snd_mixer_selem_get_index(elem); index != 0)
        info.name += " " + std::to_string(index);
      info.hasCaptureSwitch = snd_mixer_selem_has_capture_switch(elem) != 0;
      // An enumerated capture element acts as a source selector, and its items are the choices.
      if (snd_mixer_selem_is_enumerated(elem) && snd_mixer_selem_is_enum_capture(elem)) {
        info.isCaptureSource = true;
        const int count = snd_mixer_selem_get_enum_items(elem);
        for (int i = 0; i < count; ++i) {
          char name[64] = {};
          // The zeroed buffer is passed one byte short so the name stays terminated. A failing
          // item stops the list and keeps the items before it.
          if (snd_mixer_selem_get_enum_item_name(elem, static_cast<unsigned>(i), sizeof name - 1,
                                                 name) < 0)
            break;
          info.items.emplace_back(name);
        }
      }
      infos.push_back(std::move(info));
    }
    return infos;
  }

  void SetCaptureSwitch(size_t element, bool on) override {
    Check(snd_mixer_selem_set_capture_switch_all(At(element), on ? 1 : 0));
  }

  void SelectItem(size_t element, unsigned item) override {
    snd_mixer_elem_t* elem = At(element);
    // Builds a state holding item once per channel of the element and writes it through
    // SetCaptureState. For example, two channels and item 3 give {3, 3}.
    SetCaptureState(element, CaptureState(EnumChannels(elem).size(), item));
  }

  CaptureState GetCaptureState(size_t element) override {
    snd_mixer_elem_t* elem = At(element);
    // The values loaded with the mixer, brought up to date with what others
    // changed since (ALSA keeps them and skips a write of the value it
    // holds, so a stale one would also make a write do nothing). Where the
    // changes cannot be read, the values held stand.
    snd_mixer_handle_events(mixer_);
    CaptureState state;
    // An element that is neither enumerated nor has a capture switch yields an empty state.
    if (snd_mixer_selem_is_enumerated(elem)) {
      for (const snd_mixer_selem_channel_id_t channel : EnumChannels(elem)) {
        unsigned item = 0;
        Check(snd_mixer_selem_get_enum_item(elem, channel, &item), kReadFailed);
        state.push_back(item);
      }
    } else if (snd_mixer_selem_has_capture_switch(elem)) {
      for (const snd_mixer_selem_channel_id_t channel : SwitchChannels(elem)) {
        int on = 0;
        Check(snd_mixer_selem_get_capture_switch(elem, channel, &on), kReadFailed);
        // Any nonzero switch value is normalized to 1.
        state.push_back(on != 0 ? 1 : 0);
      }
    }
    return state;
  }

  void SetCaptureState(size_t element, const CaptureState& state) override {
    snd_mixer_elem_t* elem = At(element);
    const bool enumerated = snd_mixer_selem_is_enumerated(elem) != 0;
    const std::vector<snd_mixer_selem_channel_id_t> channels =
        enumerated ? EnumChannels(elem) : SwitchChannels(elem);
    // A size mismatch is refused before any write. Once writing starts, a failing channel raises
    // with the earlier channels already changed.
    if (channels.size() != state.size())
      throw EOSError(std::string(kWriteRefused) + " : nombre de canaux différent");
    for (size_t i = 0; i < channels.size(); ++i) {
      if (enumerated)
        Check(snd_mixer_selem_set_enum_item(elem, channels[i], state[i]));
      else
        Check(snd_mixer_selem_set_capture_switch(elem, channels[i], state[i] != 0 ? 1 : 0));
    }
  }

 private:
  snd_mixer_elem_t* At(size_t element) const {
    if (element >= elements_.size())
      throw EOSError("Élément de mixage inconnu");
    return elements_[element];
  }
  // The channels of an enumerated element: the first ones, as many as it
  // has (the first at least).
  static std::vector<snd_mixer_selem_channel_id_t> EnumChannels(snd_mixer_elem_t* elem) {
    // Channel 0 is always included. Later channels are probed in order and the list stops at the
    // first one whose item cannot be read, so a two-channel element gives channels 0 and 1.
    std::vector<snd_mixer_selem_channel_id_t> channels{SND_MIXER_SCHN_MONO};
    for (int channel = 1; channel <= SND_MIXER_SCHN_LAST; ++channel) {
      const auto id = static_cast<snd_mixer_selem_channel_id_t>(channel);
      unsigned current = 0;
      if (snd_mixer_selem_get_enum_item(elem, id, &current) < 0)
        break;
      channels.push_back(id);
    }
    return channels;
  }
  // The capture channels of an element with a capture switch.
  static std::vector<snd_mixer_selem_channel_id_t> SwitchChannels(snd_mixer_elem_t* elem) {
    std::vector<snd_mixer_selem_channel_id_t> channels;
    // Unlike EnumChannels, this scans every channel id and skips ids without a capture channel
    // instead of stopping at them.
    for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
      const auto id = static_cast<snd_mixer_selem_channel_id_t>(channel);
      if (snd_mixer_selem_has_capture_channel(elem, id))
        channels.push_back(id);
    }
    return channels;
  }
  static constexpr const char* kWriteRefused = "Écriture du mixage refusée";
  static constexpr const char* kReadFailed = "Lecture du mixage impossible";
  // Defaults to the write-refused message. Reads pass kReadFailed.
  static void Check(int result, const char* what = kWriteRefused) {
    if (result < 0)
      throw EOSError(std::string(what) + " : " + snd_strerror(result));
  }

  snd_mixer_t* mixer_;
  std::vector<snd_mixer_elem_t*> elements_;
};

// The control of the sound server's pulse plugin.
constexpr const char* kPulseControl = "pulse";

// The simple-element mixer on ALSA control `control`; null when ALSA cannot
// open, attach or load it.
snd_mixer_t* OpenMixer(const std::string& control) {
  AlsaConfigUse use;  // attaching reads ALSA's configuration
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0)
    return nullptr;
  // Any failure after snd_mixer_open closes the handle before returning null.
  if (snd_mixer_attach(mixer, control.c_str()) < 0 ||
      snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return mixer;
}

}  // namespace

std::vector<std::string> AlsaMixerControls(const CaptureDeviceEntry& device) {
  std::vector<std::string> controls;
  // A sound-server device tries the pulse control first, then its own PCM name unless that is also
  // "pulse". A hardware device uses its card, so card 1 gives "hw:1". Otherwise the list is empty
  // and Open returns null.
  if (device.soundServer) {
    controls.emplace_back(kPulseControl);
    if (device.pcmName != kPulseControl)
      controls.push_back(device.pcmName);
  } else if (device.cardIndex >= 0) {
    controls.push_back("hw:" + std::to_string(device.cardIndex));
  }
  return controls;
}

std::unique_ptr<CaptureMixer> AlsaMixerBackend::Open(const CaptureDeviceEntry& device) {
  // The first control that opens wins. Null is returned when none does.
  for (const std::string& control : AlsaMixerControls(device)) {
    if (snd_mixer_t* opened = OpenMixer(control))
      return std::make_unique<AlsaCaptureMixer>(opened);
  }
  return nullptr;
}

}  // namespace kestrune
