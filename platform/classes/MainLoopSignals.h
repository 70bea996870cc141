// Ending the program orderly on the signals that ask a program to end.
//
// SIGTERM (a plain `kill`, a session's logout), SIGINT (Ctrl-C in the
// terminal that started the program) and SIGHUP (that terminal closed, a
// logout) end a process at once by default, so nothing the program changed
// would be put back. While an EndOnSignals exists, the first of them makes
// the current main loop run its `end` call on the main thread (the program
// closes its main window, as its close box does); later ones are taken as
// that same request and do nothing more (a logout sends SIGTERM, then
// SIGHUP; a closed terminal sends two SIGHUPs): the orderly end is short,
// and SIGKILL still ends the process at once. A signal that was ignored
// when the object was made (`nohup`, a script's background command) stays
// ignored. Once it has ended orderly, the program ends by the signal it
// caught (EndBySignal): whoever started it (a shell, make, a script) sees
// that it ended on that signal, as it would have without the handler, and
// acts on it as usual.
//
// The handler only writes the signal's number into a pipe (async-signal-
// safe); a thread of the object's own ("kn-signals") reads it and posts the
// call to the main loop.
//
// Threads: make and destroy an EndOnSignals on the main thread while its
// main loop exists (destroy it before the loop: its thread hands the loop
// work); one at a time. Caught from any thread.
#pragma once

#include <functional>
#include <memory>

namespace kestrune {

class EndOnSignals {
 public:
  // Installs the handlers (the ones before are kept). `end` runs on the main
  // thread, served by the main loop current then, at the first signal.
  // Raises EOSError when the handlers cannot be installed.
  explicit EndOnSignals(std::function<void()> end);
  // Puts back the handlers there were before.
  ~EndOnSignals();
  EndOnSignals(const EndOnSignals&) = delete;
  EndOnSignals& operator=(const EndOnSignals&) = delete;

  // The first signal caught, 0 while none was.
  int Caught() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Ends the process by `signal`, with that signal's default action (which
// ends it); returns (doing nothing) when `signal` is 0. Buffered standard
// output is written out first.
void EndBySignal(int signal);

}  // namespace kestrune
