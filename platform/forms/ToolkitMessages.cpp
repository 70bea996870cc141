#include "platform/forms/ToolkitMessages.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/rtl/ScopeExit.h"

namespace {

struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
  std::size_t output_before;  // bytes of held error output written before it
  std::string formatted;      // as the toolkit writes it, with its line break
};
std::vector<HeldMessage> g_held;
QtMessageHandler g_previous = nullptr;
void (*g_on_fatal)(const std::string&) = nullptr;

// The error output while it is held: the in-memory file that stands in for
// it, and the real one, kept aside. Both -1 when it is not held.
int g_output_file = -1;
int g_real_output = -1;

// Sends the error output to an in-memory file. Where that cannot be made,
// the error output stays as it is and only the log messages are held.
void HoldErrorOutput() {
  std::fflush(stderr);
  const int file = memfd_create("kestrune-held-output", MFD_CLOEXEC);
  if (file < 0)
    return;
  const int real = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (real < 0 || dup2(file, STDERR_FILENO) < 0) {
    if (real >= 0)
      close(real);
    close(file);
    return;
  }
  g_output_file = file;
  g_real_output = real;
}

// How many bytes were written to the held error output so far.
std::size_t HeldOutputSize() {
  struct stat st {};
  if (g_output_file < 0 || fstat(g_output_file, &st) != 0)
    return 0;
  return static_cast<std::size_t>(st.st_size);
}

// Gives the error output back and returns what was written to it meanwhile.
std::string ReleaseErrorOutput() {
  std::string written;
  if (g_output_file < 0)
    return written;
  std::fflush(stderr);
  dup2(g_real_output, STDERR_FILENO);
  close(g_real_output);
  written.resize(HeldOutputSize());
  std::size_t done = 0;
  while (done < written.size()) {
    const ssize_t n = pread(g_output_file, written.data() + done, written.size() - done,
                            static_cast<off_t>(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  written.resize(done);
  close(g_output_file);
  g_output_file = g_real_output = -1;
  return written;
}

// How long writing what was held waits for room in an error output that
// does not block, no byte going through, before it gives up.
std::atomic<int> g_patience_ms{10'000};

// Milliseconds on the monotonic clock. Async-signal-safe.
std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// The bytes a pipe holds that its reader has not read yet; -1 where `file`
// is not a pipe, or cannot tell. A pipe takes more bytes a page at a time:
// a reader that reads less than a page meanwhile makes no room that poll
// shows, but does empty the pipe. Async-signal-safe (fstat, and ioctl, a
// plain system call).
int UnreadInPipe(int file) {
  struct stat st {};
  int unread = 0;
  if (fstat(file, &st) != 0 || !S_ISFIFO(st.st_mode) || ioctl(file, FIONREAD, &unread) != 0)
    return -1;
  return unread;
}

// How often waiting for room looks whether the reader emptied some of a pipe.
constexpr int kPipeLookMs = 100;

// Waits until `file` takes more bytes, the last progress having been at
// `progressMs`: a byte that went through, or, on a pipe, one its reader took
// out of it (either moves `progressMs` on). False when it will take none:
// its reader is gone (or it is no longer open), or neither came within the
// patience after the last progress. Async-signal-safe.
bool WaitForRoom(int file, std::int64_t& progressMs) {
  int unread = UnreadInPipe(file);
  for (;;) {
    const std::int64_t left = progressMs + g_patience_ms.load(std::memory_order_relaxed) - NowMs();
    if (left <= 0)
      return false;
    pollfd room{file, POLLOUT, 0};
    const int wait =
        static_cast<int>(unread < 0 ? left : std::min<std::int64_t>(left, kPipeLookMs));
    const int ready = poll(&room, 1, wait);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return false;
    if (ready == 0) {
      // The reader still reads where the pipe holds less than before.
      const int now = UnreadInPipe(file);
      if (unread >= 0 && now >= 0 && now < unread)
        progressMs = NowMs();
      unread = now;
      continue;  // the time left is looked at again
    }
    // With room, the write says whether the file failed meanwhile; without
    // it, an error, a hang-up or a closed descriptor ends the waiting.
    return (room.revents & POLLOUT) != 0;
  }
}

// Writes size bytes to file, whole unless the file fails; false where it
// does. An error output that does not block (O_NONBLOCK, which the process
// does not own: another one may have set it on a pipe they share) is waited
// for while its reader makes room (or, on a pipe, takes bytes out of it),
// and given up on when the reader is gone or has done neither for the
// patience: a reader that never reads again may well be waiting for this
// process to end first, so waiting for ever would hang both. Async-signal-safe.
bool WriteAll(int file, const char* data, std::size_t size) {
  std::int64_t progressMs = -1;  // read from the clock only once it is needed
  while (size > 0) {
    const ssize_t n = write(file, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      progressMs = -1;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (progressMs < 0)
        progressMs = NowMs();
      if (WaitForRoom(file, progressMs))
        continue;
    }
    return false;
  }
  return true;
}

// The signals a process dies of while the start runs: a failed internal
// check aborts, a fault crashes. What was held would die with the process,
// so while it is held, these give the error output back, write out all that
// was held, then let the signal go on to whatever handled it before (the
// default action, or a sanitizer's report).
constexpr int kDeathSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_before_death[std::size(kDeathSignals)];
bool g_death_handled = false;

void RestoreDeathHandlers() {
  if (!g_death_handled)
    return;
  g_death_handled = false;
  for (std::size_t i = 0; i < std::size(kDeathSignals); ++i)
    sigaction(kDeathSignals[i], &g_before_death[i], nullptr);
}

// The stack the handlers run on. One that overflowed its stack cannot run a
// handler on it, so the thread that runs the start gets a stack of its own
// for signals while the handlers are installed, unless it has one already
// (a sanitizer sets one up for its own handlers): that one is used and left
// as it is. Set up and taken down on the thread that runs the start.
void* g_own_stack = nullptr;  // the mapping: a guard page, then the stack
std::size_t g_own_stack_mapped = 0;
stack_t g_own_stack_in_use{};  // the stack as given to the thread

void SetUpSignalStack() {
  stack_t current{};
  if (g_own_stack != nullptr || sigaltstack(nullptr, &current) != 0 ||
      (current.ss_flags & SS_DISABLE) == 0)
    return;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t size = std::size_t{64} << 10;
#ifdef _SC_SIGSTKSZ
  const long least = sysconf(_SC_SIGSTKSZ);
  if (least > 0)
    size = std::max(size, static_cast<std::size_t>(least));
#endif
  size = (size + page - 1) / page * page;
  void* mapped = mmap(nullptr, page + size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED)
    return;
  // A handler that runs past the end faults on the guard page, not on what
  // lies below.
  stack_t own{};
  own.ss_sp = static_cast<char*>(mapped) + page;
  own.ss_size = size;
  if (mprotect(mapped, page, PROT_NONE) != 0 || sigaltstack(&own, nullptr) != 0) {
    munmap(mapped, page + size);
    return;
  }
  g_own_stack = mapped;
  g_own_stack_mapped = page + size;
  g_own_stack_in_use = own;
}

// Gives the thread back the signal stack it had (none) and frees the own
// one. Where a handler still runs on it, or the thread was given another one
// meanwhile, it is left as it is (still mapped, as it may still be used).
void TakeDownSignalStack() {
  if (g_own_stack == nullptr)
    return;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK) != 0)
    return;
  if ((current.ss_flags & SS_DISABLE) == 0) {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    if (current.ss_sp != g_own_stack_in_use.ss_sp || sigaltstack(&none, nullptr) != 0)
      return;
  }
  munmap(g_own_stack, g_own_stack_mapped);
  g_own_stack = nullptr;
}

// Goes through what was held in the order it was written: `onOutput(from,
// to)` for each stretch of the held error output's first `outputSize` bytes,
// `onMessage(m)` for each held log message.
template <class OnOutput, class OnMessage>
void InWrittenOrder(std::size_t outputSize, OnOutput onOutput, OnMessage onMessage) {
  std::size_t written = 0;
  for (const HeldMessage& m : g_held) {
    const std::size_t before = std::min(m.output_before, outputSize);
    if (written < before) {
      onOutput(written, before);
      written = before;
    }
    onMessage(m);
  }
  if (written < outputSize)
    onOutput(written, outputSize);
}

// Where what was held goes when the process dies: the real error output,
// or the error output itself where it was not held.
int DeathOutput() {
  return g_real_output >= 0 ? g_real_output : STDERR_FILENO;
}

// Copies the held error output[from, to) to `file`; false where writing to
// it failed or was given up on. Async-signal-safe.
bool CopyHeldOutput(int file, std::size_t from, std::size_t to) {
  char chunk[4096];
  while (from < to) {
    const ssize_t n =
        pread(g_output_file, chunk, std::min(to - from, sizeof chunk), static_cast<off_t>(from));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return true;  // the held output cannot be read: what is left of it is lost
    if (!WriteAll(file, chunk, static_cast<std::size_t>(n)))
      return false;
    from += static_cast<std::size_t>(n);
  }
  return true;
}

void WriteAllOnDeath(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  RestoreDeathHandlers();
  // Where the error output is a pipe whose reader is gone, writing to it
  // raises SIGPIPE, and the process would die of that instead of its own
  // signal. While this writes, SIGPIPE is ignored: the write fails with EPIPE
  // and the SIGPIPE is dropped, not left pending to end the process once
  // this returns. Its action is put back before the signal goes on.
  struct sigaction ignore_pipe {};
  ignore_pipe.sa_handler = SIG_IGN;
  sigemptyset(&ignore_pipe.sa_mask);
  struct sigaction pipe_before {};
  const bool pipe_ignored = sigaction(SIGPIPE, &ignore_pipe, &pipe_before) == 0;
  // Every held message was formatted when it came, so nothing here
  // allocates or formats. Once the error output failed or was given up on,
  // nothing more is written to it: each write would wait the patience again.
  const int output = DeathOutput();
  bool writing = true;
  InWrittenOrder(
      HeldOutputSize(),
      [output, &writing](std::size_t from, std::size_t to) {
        writing = writing && CopyHeldOutput(output, from, to);
      },
      [output, &writing](const HeldMessage& m) {
        writing = writing && WriteAll(output, m.formatted.data(), m.formatted.size());
      });
  if (pipe_ignored)
    sigaction(SIGPIPE, &pipe_before, nullptr);
  // What the dying process writes from here on (a sanitizer's report, the C
  // library's) goes to the real error output too.
  if (g_real_output >= 0)
    dup2(g_real_output, STDERR_FILENO);
  errno = saved_errno;
  // A signal that was sent (abort, raise, kill) is sent again, to the
  // handler restored above; a fault recurs by itself when the faulting
  // instruction runs again on return.
  if (info == nullptr || info->si_code <= 0)
    raise(signal);
}

void InstallDeathHandlers() {
  struct sigaction action {};
  action.sa_sigaction = &WriteAllOnDeath;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  SetUpSignalStack();
  for (std::size_t i = 0; i < std::size(kDeathSignals); ++i)
    sigaction(kDeathSignals[i], &action, &g_before_death[i]);
  g_death_handled = true;
}

// A message as the toolkit writes it, with its line break.
std::string Formatted(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  return qFormatLogMessage(type, context, text).toLocal8Bit().toStdString() + '\n';
}

// The context a held message was logged with.
QMessageLogContext ContextOf(const HeldMessage& m) {
  return QMessageLogContext(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
}

// The toolkit's reason for a fatal message: the held error output and log
// messages in their order, then the fatal message.
std::string FatalReason(const std::string& output, const QMessageLogContext& context,
                        const QString& text) {
  std::string reason;
  InWrittenOrder(
      output.size(),
      [&](std::size_t from, std::size_t to) { reason.append(output, from, to - from); },
      [&](const HeldMessage& m) { reason += m.formatted; });
  reason += Formatted(QtFatalMsg, context, text);
  return reason;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // The signal stack stays: this may run on another thread than the
    // start, and the program ends here.
    RestoreDeathHandlers();
    qInstallMessageHandler(g_previous);
    const std::string output = ReleaseErrorOutput();
    const std::string reason = FatalReason(output, context, text);
    g_held.clear();
    g_on_fatal(reason);
  }
  g_held.push_back({type, context.file != nullptr ? context.file : "",
                    context.function != nullptr ? context.function : "",
                    context.category != nullptr ? context.category : "", context.line, text,
                    HeldOutputSize(), Formatted(type, context, text)});
}

// Passes on what was held, in the order it was written.
void PassHeldMessages() {
  RestoreDeathHandlers();
  TakeDownSignalStack();
  qInstallMessageHandler(g_previous);
  const std::string output = ReleaseErrorOutput();
  // As on death: once the error output failed or was given up on, nothing
  // more is written to it here (the handler installed before decides for
  // itself).
  bool writing = true;
  InWrittenOrder(
      output.size(),
      [&](std::size_t from, std::size_t to) {
        writing = writing && WriteAll(STDERR_FILENO, output.data() + from, to - from);
      },
      [&](const HeldMessage& m) {
        if (g_previous != nullptr)
          g_previous(m.type, ContextOf(m), m.text);
        else
          writing = writing && WriteAll(STDERR_FILENO, m.formatted.data(), m.formatted.size());
      });
  g_held.clear();
}

}  // namespace

namespace kestrune {

void RunHoldingToolkitMessages(const std::function<void()>& start,
                               void (*onFatal)(const std::string& reason)) {
  g_on_fatal = onFatal;
  g_previous = qInstallMessageHandler(&HoldMessage);
  HoldErrorOutput();
  InstallDeathHandlers();
  kestrune::ScopeExit passHeld([] { PassHeldMessages(); });
  start();
}

bool WriteToErrorOutput(const std::string& text) {
  return WriteAll(STDERR_FILENO, text.data(), text.size());
}

void SetHeldOutputPatienceForTesting(int milliseconds) {
  g_patience_ms.store(milliseconds, std::memory_order_relaxed);
}

}  // namespace kestrune
