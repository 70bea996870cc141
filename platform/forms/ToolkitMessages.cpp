#include "platform/forms/ToolkitMessages.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// Writes size bytes to file, whole unless the file fails. Async-signal-safe.
void WriteAll(int file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(file, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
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

// Copies the held error output[from, to) to the real error output.
// Async-signal-safe.
void CopyHeldOutput(std::size_t from, std::size_t to) {
  char chunk[4096];
  while (from < to) {
    const ssize_t n =
        pread(g_output_file, chunk, std::min(to - from, sizeof chunk), static_cast<off_t>(from));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    WriteAll(DeathOutput(), chunk, static_cast<std::size_t>(n));
    from += static_cast<std::size_t>(n);
  }
}

void WriteAllOnDeath(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  RestoreDeathHandlers();
  // Every held message was formatted when it came, so nothing here
  // allocates or formats.
  InWrittenOrder(HeldOutputSize(), &CopyHeldOutput, [](const HeldMessage& m) {
    WriteAll(DeathOutput(), m.formatted.data(), m.formatted.size());
  });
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
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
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
  qInstallMessageHandler(g_previous);
  const std::string output = ReleaseErrorOutput();
  InWrittenOrder(
      output.size(),
      [&](std::size_t from, std::size_t to) {
        WriteAll(STDERR_FILENO, output.data() + from, to - from);
      },
      [](const HeldMessage& m) {
        if (g_previous != nullptr)
          g_previous(m.type, ContextOf(m), m.text);
        else
          WriteAll(STDERR_FILENO, m.formatted.data(), m.formatted.size());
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

}  // namespace kestrune
