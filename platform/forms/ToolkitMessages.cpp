#include "platform/forms/ToolkitMessages.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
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

// Writes text[from, to) to the error output, whole unless the output fails.
void WriteErrorOutput(const std::string& text, std::size_t from, std::size_t to) {
  while (from < to) {
    const ssize_t n = write(STDERR_FILENO, text.data() + from, to - from);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    from += static_cast<std::size_t>(n);
  }
}

// The context a held message was logged with.
QMessageLogContext ContextOf(const HeldMessage& m) {
  return QMessageLogContext(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
}

// Goes through what was held in the order it was written: `onOutput(from,
// to)` for each stretch of the held error output `output`, `onMessage(m)`
// for each held log message.
template <class OnOutput, class OnMessage>
void InWrittenOrder(const std::string& output, OnOutput onOutput, OnMessage onMessage) {
  std::size_t written = 0;
  for (const HeldMessage& m : g_held) {
    const std::size_t before = std::min(m.output_before, output.size());
    if (written < before) {
      onOutput(written, before);
      written = before;
    }
    onMessage(m);
  }
  if (written < output.size())
    onOutput(written, output.size());
}

// The toolkit's reason for a fatal message: the held error output and log
// messages in their order, then the fatal message.
std::string FatalReason(const std::string& output, const QMessageLogContext& context,
                        const QString& text) {
  std::string reason;
  const auto add = [&reason](QtMsgType type, const QMessageLogContext& at, const QString& t) {
    reason += qFormatLogMessage(type, at, t).toLocal8Bit().toStdString();
    reason += '\n';
  };
  InWrittenOrder(
      output, [&](std::size_t from, std::size_t to) { reason.append(output, from, to - from); },
      [&](const HeldMessage& m) { add(m.type, ContextOf(m), m.text); });
  add(QtFatalMsg, context, text);
  return reason;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    qInstallMessageHandler(g_previous);
    const std::string output = ReleaseErrorOutput();
    const std::string reason = FatalReason(output, context, text);
    g_held.clear();
    g_on_fatal(reason);
  }
  g_held.push_back({type, context.file != nullptr ? context.file : "",
                    context.function != nullptr ? context.function : "",
                    context.category != nullptr ? context.category : "", context.line, text,
                    HeldOutputSize()});
}

// Passes on what was held, in the order it was written.
void PassHeldMessages() {
  qInstallMessageHandler(g_previous);
  const std::string output = ReleaseErrorOutput();
  InWrittenOrder(
      output, [&](std::size_t from, std::size_t to) { WriteErrorOutput(output, from, to); },
      [](const HeldMessage& m) {
        if (g_previous != nullptr)
          g_previous(m.type, ContextOf(m), m.text);
        else
          std::fprintf(stderr, "%s\n",
                       qFormatLogMessage(m.type, ContextOf(m), m.text).toLocal8Bit().data());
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
  kestrune::ScopeExit passHeld([] { PassHeldMessages(); });
  start();
}

}  // namespace kestrune
