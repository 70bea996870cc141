#include "platform/classes/MainLoopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/classes/MainLoop.h"
#include "platform/classes/Threads.h"
#include "platform/rtl/SysUtils.h"

namespace kestrune {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the reader takes as the sign to end (no signal has this number).
constexpr unsigned char kStopReading = 0;

// The pipe's writing end while an EndOnSignals exists, else -1.
std::atomic<int> g_signal_pipe{-1};

// Async-signal-safe: writes the signal's number into the pipe.
void OnEndingSignal(int signal) {
  const int saved = errno;
  const int fd = g_signal_pipe.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request: this one may go.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

struct EndOnSignals::Impl {
  int pipe[2] = {-1, -1};
  struct sigaction before[std::size(kEndingSignals)] = {};
  bool installed[std::size(kEndingSignals)] = {};  // its handler is ours
  std::thread reader;
  std::atomic<int> caught{0};
  std::function<void()> end;

  void Read() {
    NameCurrentThread("kn-signals");
    // The handler may run on any thread but this one, which only reads.
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals)
      sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (;;) {
      unsigned char byte = kStopReading;
      const ssize_t got = read(pipe[0], &byte, 1);
      if (got < 0 && errno == EINTR)
        continue;
      if (got != 1 || byte == kStopReading)
        return;
      int none = 0;
      if (!caught.compare_exchange_strong(none, byte))
        continue;  // the end was asked for already
      if (MainLoop* loop = MainLoop::Current())
        loop->Post([end = end] { end(); });
    }
  }
};

EndOnSignals::EndOnSignals(std::function<void()> end) : impl_(std::make_unique<Impl>()) {
  impl_->end = std::move(end);
  if (pipe2(impl_->pipe, O_CLOEXEC) != 0)
    throw EOSError(std::string("Pas de tube pour les signaux : ") + std::strerror(errno));
  // The handler never waits for a full pipe.
  fcntl(impl_->pipe[1], F_SETFL, O_NONBLOCK);
  try {
    impl_->reader = std::thread([impl = impl_.get()] { impl->Read(); });
  } catch (...) {
    close(impl_->pipe[0]);
    close(impl_->pipe[1]);
    throw;
  }
  g_signal_pipe = impl_->pipe[1];
  struct sigaction action = {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &impl_->before[i]);
    // Ignored when the program started (`nohup`, a script's background
    // command): the one who started it wants it to go on, and it does.
    if ((impl_->before[i].sa_flags & SA_SIGINFO) == 0 && impl_->before[i].sa_handler == SIG_IGN)
      continue;
    sigaction(kEndingSignals[i], &action, nullptr);
    impl_->installed[i] = true;
  }
}

EndOnSignals::~EndOnSignals() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (impl_->installed[i])
      sigaction(kEndingSignals[i], &impl_->before[i], nullptr);
  }
  g_signal_pipe = -1;
  const unsigned char stop = kStopReading;
  // The reader empties the pipe: a full one has room again soon.
  while (write(impl_->pipe[1], &stop, 1) < 0 && (errno == EINTR || errno == EAGAIN))
    std::this_thread::yield();
  impl_->reader.join();
  close(impl_->pipe[0]);
  close(impl_->pipe[1]);
}

int EndOnSignals::Caught() const {
  return impl_->caught.load();
}

void EndBySignal(int signal) {
  if (signal == 0)
    return;
  std::fflush(nullptr);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // Raised to this thread and not blocked, the default action ends the
  // process before raise returns; should it not, the status says the same.
  std::_Exit(128 + signal);
}

}  // namespace kestrune
