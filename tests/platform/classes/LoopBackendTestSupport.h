// A main-loop backend for tests that behaves as the plain one: a test
// derives from it and overrides WakeUp to watch or delay the wake-ups,
// calling the plain backend's through Plain().
#pragma once

#include <cstdint>

#include "platform/classes/MainLoop.h"

namespace looptest {

class PlainBackendWrapper : public kestrune::MainLoopBackend {
 public:
  void WakeUp() override { plain_.WakeUp(); }
  bool WaitForWakeUp(uint32_t timeoutMs) override { return plain_.WaitForWakeUp(timeoutMs); }
  void Run(kestrune::MainLoop& loop) override { plain_.Run(loop); }
  void Quit() override { plain_.Quit(); }

 protected:
  kestrune::PlainLoopBackend& Plain() { return plain_; }

 private:
  kestrune::PlainLoopBackend plain_;
};

}  // namespace looptest
