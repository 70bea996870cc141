// The toolkit's messages held while the windowing layer starts: on a fatal
// message the handler gets the toolkit's reason (its log messages and what
// was written straight to the error output, in their order) with the error
// output given back; otherwise everything held is passed on in the order it
// was written, also when the start raises, and also when the process dies
// inside the start.
#include "platform/forms/ToolkitMessages.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"

namespace {

Q_LOGGING_CATEGORY(lcToolkitTest, "kestrune.toolkit.test")

// Writes straight to the error output, past the C library's stream, as the
// X library does when the server refuses a connection.
void WriteRaw(const std::string& text) {
  ASSERT_EQ(write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// What the start writes: a plain warning, raw text, a categorised warning.
void WriteThree() {
  qWarning("one");
  WriteRaw("two\n");
  qCWarning(lcToolkitTest, "three");
}

// The toolkit's reason for WriteThree then qFatal("four"): its own format is
// the message, with the category first unless it is the default one.
const char kExpectedReason[] = "one\ntwo\nkestrune.toolkit.test: three\nfour\n";

// Ends the process: 0 where the reason is the expected one. Writes what it
// got to the error output, which must be the real one again by now.
void CheckReasonAndExit(const std::string& reason) {
  std::fprintf(stderr, "reason given on the error output: [%s]\n", reason.c_str());
  std::fflush(stderr);
  std::_Exit(reason == kExpectedReason ? 0 : 1);
}

TEST(ToolkitMessagesDeathTest, FatalMessageGivesTheHeldReasonInOrder) {
  EXPECT_EXIT(kestrune::RunHoldingToolkitMessages(
                  [] {
                    WriteThree();
                    qFatal("four");
                  },
                  &CheckReasonAndExit),
              testing::ExitedWithCode(0), "reason given on the error output");
}

// Stands in for the handler installed before: one marked line a message.
void MarkingHandler(QtMsgType, const QMessageLogContext&, const QString& text) {
  const std::string line = "[handler] " + text.toStdString() + "\n";
  WriteRaw(line);
}

[[noreturn]] void NoFatalExpected(const std::string& reason) {
  std::fprintf(stderr, "unexpected fatal message, reason [%s]\n", reason.c_str());
  std::abort();
}

TEST(ToolkitMessagesTest, HeldOutputIsPassedOnInTheOrderItWasWritten) {
  struct Case {
    const char* what;
    bool raises;
  };
  for (const Case& c : {Case{"start returns", false}, Case{"start raises", true}}) {
    SCOPED_TRACE(c.what);
    stack_t signalStackBefore{};
    ASSERT_EQ(sigaltstack(nullptr, &signalStackBefore), 0);
    qInstallMessageHandler(&MarkingHandler);
    testing::internal::CaptureStderr();
    bool raised = false;
    try {
      kestrune::RunHoldingToolkitMessages(
          [&c] {
            WriteThree();
            if (c.raises)
              throw std::runtime_error("start failed");
          },
          &NoFatalExpected);
    } catch (const std::runtime_error&) {
      raised = true;
    }
    // Written after the start: the error output and the handler are back.
    WriteRaw("after\n");
    qWarning("five");
    const std::string output = testing::internal::GetCapturedStderr();
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(output, "[handler] one\ntwo\n[handler] three\nafter\n[handler] five\n");
    // The thread's signal stack is the one it had before (none, or a
    // sanitizer's), whichever way the start ended.
    stack_t signalStackAfter{};
    ASSERT_EQ(sigaltstack(nullptr, &signalStackAfter), 0);
    EXPECT_EQ(signalStackAfter.ss_flags, signalStackBefore.ss_flags);
    EXPECT_EQ(signalStackAfter.ss_sp, signalStackBefore.ss_sp);
    EXPECT_EQ(signalStackAfter.ss_size, signalStackBefore.ss_size);
  }
}

// Calls itself until the stack runs out. Each call reads its frame again
// after the inner call returns, so no compiler can make a loop of it. The
// limit is never reached: it keeps the compiler from seeing a call without end.
volatile std::size_t g_depth_limit = SIZE_MAX;
std::size_t Recurse(std::size_t depth, volatile char* caller) {
  volatile char frame[512];
  frame[0] = static_cast<char>(caller[0] + 1);
  if (depth == g_depth_limit)
    return 0;
  const std::size_t below = Recurse(depth + 1, frame);
  return below + static_cast<std::size_t>(frame[0]);
}

// Overflows the stack of the calling thread, within a stack limit of 8 MiB
// where it was larger or none (the limit is read as the stack grows).
void OverflowTheStack() {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  const rlim_t most = rlim_t{8} << 20;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > most) {
    limit.rlim_cur = most;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &limit), 0);
  }
  volatile char first = 0;
  Recurse(0, &first);
}

// Makes the error output a pipe whose reader is gone, and SIGPIPE's action
// the default one, as for a program whose output went to a reader that ended.
void BreakTheErrorOutput() {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  ASSERT_EQ(dup2(ends[1], STDERR_FILENO), STDERR_FILENO);
  close(ends[1]);
  ASSERT_NE(signal(SIGPIPE, SIG_DFL), SIG_ERR);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerReports = true;
#else
constexpr bool kSanitizerReports = false;
#endif

// A process that dies while the start runs writes out what was held, in its
// order, then dies of the signal as it would have: a failed internal check
// (its line goes to the held error output, then it aborts), a memory fault, a
// stack overflow (the writing runs on a stack of its own), a fault signal
// sent to the process (the handler sends it again). With the error output a
// pipe whose reader is gone, the process still dies of its own signal, not of
// the SIGPIPE the writing meets. Under the address sanitizer, a signal it
// handles ends in its report instead, after what was held; with a broken
// error output that report itself meets SIGPIPE, so those rows are not run so.
TEST(ToolkitMessagesDeathTest, DyingStartWritesWhatWasHeld) {
  struct Case {
    const char* what;
    void (*dies)();
    int signal;
    const char* last_line;
    const char* sanitizer_report;  // its kind of error, where it handles the signal
  };
  const Case cases[] = {
      {"a failed internal check", [] { KESTRUNE_USAGE_CHECK(false, "started twice"); }, SIGABRT,
       "usage error: started twice", nullptr},
      {"a memory fault",
       [] {
         // A page no access is allowed to: a real fault, which no sanitizer
         // catches before the processor does.
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         ASSERT_NE(page, MAP_FAILED);
         *static_cast<volatile int*>(page) = 1;
       },
       SIGSEGV, "", "SEGV"},
      {"a stack overflow", &OverflowTheStack, SIGSEGV, "", "stack-overflow"},
      {"SIGSEGV sent", [] { kill(getpid(), SIGSEGV); }, SIGSEGV, "", "SEGV"},
      {"SIGFPE sent", [] { kill(getpid(), SIGFPE); }, SIGFPE, "", "FPE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool sanitizer = kSanitizerReports && c.sanitizer_report != nullptr;
    const auto diesOfItsSignal = [&c, sanitizer](int status) {
      if (sanitizer)
        return WIFEXITED(status) && WEXITSTATUS(status) != 0;
      return WIFSIGNALED(status) && WTERMSIG(status) == c.signal;
    };
    std::string expected =
        std::string("one\ntwo\nkestrune\\.toolkit\\.test: three\n") + c.last_line;
    if (sanitizer)
      expected += std::string(".*AddressSanitizer: ") + c.sanitizer_report;
    for (const bool broken : {false, true}) {
      if (broken && sanitizer)
        continue;
      SCOPED_TRACE(broken ? "error output a pipe whose reader is gone" : "error output read");
      EXPECT_EXIT(
          {
            if (broken)
              BreakTheErrorOutput();
            kestrune::RunHoldingToolkitMessages(
                [&c] {
                  WriteThree();
                  c.dies();
                },
                &NoFatalExpected);
          },
          diesOfItsSignal, broken ? "" : expected);
    }
  }
}

}  // namespace
