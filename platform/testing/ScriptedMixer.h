// Scripted mixers for tests (test machines have no sound card).
//
// Install a ScriptedMixerBackend with SetMixerBackend (CaptureMixer.h); the
// device named in a script opens a mixer with the script's elements; other
// devices have none; a script can make its device's first opens find none,
// as the sound server's control does while the server is away, and the
// next ones find a mixer without elements. Each device's elements keep a
// capture state (CaptureMixer.h) across its mixer's opens, as a card or a
// sound server keeps it: a capture switch or source starts as the script
// says, else with two channels at 0 (switched off, the first item), and a
// test can read it and change it as a user would (State, SetState). Every
// write is logged, as "switch <element> on|off", "item <element> <item>" or
// "state <element> <value> <value>..." with the element's name, and a
// script can make writes fail. Through the backend's gate (Gate(), ScriptedGate.h) a test can
// hold the attaches (Open) and the writes until it lets them go, as a sound
// server that stopped answering holds them.
//
// Threads: any member from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/CaptureMixer.h"
#include "platform/testing/ScriptedGate.h"

namespace kestrune {

// The mixer calls a test can hold.
enum class ScriptedMixerCall { Attach, Write };

struct ScriptedMixerScript {
  std::vector<MixerElementInfo> elements;
  bool failWrites = false;  // every write raises EOSError (after it is logged)
  int absentOpens = 0;      // the device's first opens find no mixer
  // The opens after those find a mixer without elements, as the sound
  // server's control does while the server sets its sources up.
  int emptyOpens = 0;
  // The capture state of elements at the start, by element name.
  std::map<std::string, CaptureState> states = {};
};

class ScriptedMixerBackend final : public MixerBackend {
 public:
  // `mixers` maps a device name to its mixer.
  explicit ScriptedMixerBackend(std::map<std::string, ScriptedMixerScript> mixers);

  std::unique_ptr<CaptureMixer> Open(const CaptureDeviceEntry& device) override;

  // The writes made so far, in order, on every mixer of this backend.
  std::vector<std::string> Writes() const;
  // The mixers of this backend not yet freed.
  int LiveMixers() const;
  // The capture state element `element` of device `device` holds now (empty
  // before the device's mixer was first opened).
  CaptureState State(const std::string& device, const std::string& element) const;
  // Gives it `state`, as a user changing the mixer meanwhile; nothing is
  // logged.
  void SetState(const std::string& device, const std::string& element, CaptureState state);

  // Holds and lets go the attaches and writes of this backend's mixers.
  ScriptedGate<ScriptedMixerCall>& Gate() { return shared_->gate; }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::vector<std::string> writes;   // guarded by mutex
    int liveMixers = 0;                // guarded by mutex
    std::map<std::string, int> opens;  // guarded by mutex: opens by device
    // guarded by mutex: by device, then element
    std::map<std::string, std::map<std::string, CaptureState>> states;
    ScriptedGate<ScriptedMixerCall> gate;
  };
  std::map<std::string, ScriptedMixerScript> mixers_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kestrune
