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
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
void WriteThree(const std::string& two = "two\n") {
  qWarning("one");
  WriteRaw(two);
  qCWarning(lcToolkitTest, "three");
}

// Raw text of about 300 kB, much more than a pipe holds, whose every line
// says where it is: a byte lost, doubled or out of order shows.
const std::string& LongRawText() {
  static const std::string text = [] {
    std::string lines;
    for (int line = 1; lines.size() < 300'000; ++line) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "raw line %06d of the held error output\n", line);
      lines += buffer;
    }
    return lines;
  }();
  return text;
}

// "" where `got` begins with `expected`, else where and how it does not.
std::string BeginsWith(const std::string& got, const std::string& expected) {
  const auto differ = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
  if (differ.first == expected.end())
    return "";
  const auto at = static_cast<std::size_t>(differ.first - expected.begin());
  return "of the " + std::to_string(expected.size()) + " bytes expected, " + std::to_string(at) +
         " arrived before " +
         (differ.second == got.end()
              ? std::string("the output ended")
              : "[" + got.substr(at, 40) + "] in place of [" + expected.substr(at, 40) + "]") +
         " (" + std::to_string(got.size()) + " bytes arrived)";
}

// How the reader of a pipe that does not block reads, in RunWithSlowReader.
enum class Reader {
  kOnceFull,             // starts once the writer has filled the pipe, then reads
                         // slowly to the end
  kStopsAfterTwoFills,   // reads the pipe empty once it is full, waits for it
                         // to be full again, then reads no more until the
                         // writer has ended
  kUnderAPagePerSecond,  // a pipe of one page: starts once the writer has
                         // filled it, then reads 32 bytes every 20 ms to the
                         // end, a page taking over two and a half seconds
};

struct Ending {
  int status = 0;              // the child's, as waitpid gives it
  std::string output;          // what arrived on its error output, in order
  std::string trouble;         // where the run itself went wrong
  std::size_t first_read = 0;  // kStopsAfterTwoFills: the first full pipe's bytes
};

// Runs `body` in a child process whose error output is a pipe that does not
// block (O_NONBLOCK on the pipe's writing end, shared with this process, as
// another process sets it on a pipe it shares), read by this process as
// `reader` says. The child ends with status 0 where `body` returns.
Ending RunWithSlowReader(const std::function<void()>& body, Reader reader) {
  Ending ending;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0 ||
      fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0 ||
      (reader == Reader::kUnderAPagePerSecond && fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0)) {
    ending.trouble = "no pipe";
    return ending;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    body();
    _exit(0);
  }
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    ending.trouble = "no child";
    return ending;
  }
  // Nothing here waits for more than a minute: a child still running then is
  // killed and the run said to be in trouble.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  const auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
  const auto childEnded = [&] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
  };
  // The pipe is full where its writing end, still open here, takes nothing.
  const auto waitUntilFull = [&] {
    for (;;) {
      pollfd room{ends[1], POLLOUT, 0};
      if (poll(&room, 1, 0) == 0 || childEnded())
        return;
      if (!inTime()) {
        ending.trouble = "the pipe was not filled within a minute";
        return;
      }
      usleep(1000);
    }
  };
  // Reads what is in the pipe, at most `most` bytes; with `slowly`, a
  // little at a time, with pauses. Returns what the last read returned.
  const auto readWhatIsThere = [&](bool slowly, std::size_t most) {
    const bool trickle = reader == Reader::kUnderAPagePerSecond;
    char chunk[4096];
    while (most > 0) {
      const std::size_t size = trickle ? 32 : slowly ? 1000 : 4096;
      const ssize_t n = read(ends[0], chunk, std::min(most, size));
      if (n <= 0)
        return n;
      ending.output.append(chunk, static_cast<std::size_t>(n));
      most -= static_cast<std::size_t>(n);
      if (trickle)
        usleep(20'000);
      else if (slowly)
        usleep(100);
    }
    return ssize_t{1};
  };
  waitUntilFull();
  if (reader == Reader::kStopsAfterTwoFills) {
    // What the full pipe holds, and not what the writer puts in meanwhile.
    int held = 0;
    if (ioctl(ends[0], FIONREAD, &held) != 0)
      ending.trouble = "the pipe's content cannot be measured";
    readWhatIsThere(false, static_cast<std::size_t>(std::max(held, 0)));
    ending.first_read = ending.output.size();
    waitUntilFull();
    while (!childEnded()) {
      if (!inTime()) {
        ending.trouble = "the child still waited for its reader after a minute";
        kill(child, SIGKILL);
        break;
      }
      usleep(1000);
    }
  }
  close(ends[1]);
  // To the end: the child gone.
  for (;;) {
    const ssize_t n = readWhatIsThere(reader != Reader::kStopsAfterTwoFills, SIZE_MAX);
    if (n == 0)
      break;
    if (n < 0 && errno != EAGAIN && errno != EINTR)
      break;
    if (!inTime()) {
      ending.trouble = "the child was still writing after a minute";
      kill(child, SIGKILL);
      break;
    }
    pollfd readable{ends[0], POLLIN, 0};
    poll(&readable, 1, 100);
  }
  close(ends[0]);
  waitpid(child, &ending.status, 0);
  return ending;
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
  enum class Output { kRead, kReaderGone, kSlowReader };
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
    for (const Output output : {Output::kRead, Output::kReaderGone, Output::kSlowReader}) {
      if (output == Output::kReaderGone && sanitizer)
        continue;
      if (output == Output::kSlowReader) {
        SCOPED_TRACE("error output a pipe that does not block, read once full, slowly");
        const std::string held =
            "one\n" + LongRawText() + "kestrune.toolkit.test: three\n" + c.last_line;
        const Ending ending = RunWithSlowReader(
            [&c] {
              kestrune::RunHoldingToolkitMessages(
                  [&c] {
                    WriteThree(LongRawText());
                    c.dies();
                  },
                  &NoFatalExpected);
            },
            Reader::kOnceFull);
        EXPECT_EQ(ending.trouble, "");
        EXPECT_TRUE(diesOfItsSignal(ending.status)) << "status " << ending.status;
        EXPECT_EQ(BeginsWith(ending.output, held), "");
        if (sanitizer) {
          EXPECT_NE(ending.output.find(std::string("AddressSanitizer: ") + c.sanitizer_report,
                                       held.size()),
                    std::string::npos)
              << "no report of the sanitizer's after what was held";
        }
        continue;
      }
      const bool broken = output == Output::kReaderGone;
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

// A reader that stops reading may wait for the writer to end: the dying
// process waits for it while it makes room, not for ever. Once no byte went
// through for the patience, the process gives up and dies of its own
// signal, what arrived being what was held up to there, in its order.
TEST(ToolkitMessagesDeathTest, DyingStartGivesUpOnAReaderThatStopsReading) {
  const std::string held = "one\n" + LongRawText() + "kestrune.toolkit.test: three\n";
  const Ending ending = RunWithSlowReader(
      [] {
        kestrune::SetHeldOutputPatienceForTesting(3000);
        kestrune::RunHoldingToolkitMessages(
            [] {
              WriteThree(LongRawText());
              std::abort();
            },
            &NoFatalExpected);
      },
      Reader::kStopsAfterTwoFills);
  EXPECT_EQ(ending.trouble, "");
  EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGABRT)
      << "status " << ending.status;
  EXPECT_EQ(BeginsWith(held, ending.output), "") << "not what was held, in its order";
  // One pipe full was read before the reader stopped, a second one filled
  // the pipe again: the writing went on after the pipe was first full.
  EXPECT_GT(ending.output.size(), ending.first_read)
      << "the writing stopped at the first full pipe";
  EXPECT_LT(ending.output.size(), held.size()) << "the reader that stopped reading got everything";
}

// Passed on after the start, what was held also reaches an error output
// that does not block whole, in its order, its reader reading slowly.
TEST(ToolkitMessagesTest, HeldOutputReachesASlowReaderWhole) {
  const Ending ending = RunWithSlowReader(
      [] {
        qInstallMessageHandler(&MarkingHandler);
        kestrune::RunHoldingToolkitMessages(
            [] {
              qWarning("one");
              WriteRaw(LongRawText());
            },
            &NoFatalExpected);
      },
      Reader::kOnceFull);
  EXPECT_EQ(ending.trouble, "");
  EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0)
      << "status " << ending.status;
  const std::string expected = "[handler] one\n" + LongRawText();
  EXPECT_EQ(BeginsWith(ending.output, expected), "");
  EXPECT_EQ(ending.output.size(), expected.size());
}

// A pipe makes room a page at a time: a reader that takes less than a page
// within the patience still reads, and gets all that was held, however long
// no write goes through.
TEST(ToolkitMessagesTest, HeldOutputReachesAReaderSlowerThanAPageAPatience) {
  const std::string text = LongRawText().substr(0, 12'000);
  const Ending ending = RunWithSlowReader(
      [&text] {
        kestrune::SetHeldOutputPatienceForTesting(1000);
        kestrune::RunHoldingToolkitMessages([&text] { WriteRaw(text); }, &NoFatalExpected);
      },
      Reader::kUnderAPagePerSecond);
  EXPECT_EQ(ending.trouble, "");
  EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0)
      << "status " << ending.status;
  EXPECT_EQ(BeginsWith(ending.output, text), "");
  EXPECT_EQ(ending.output.size(), text.size());
}

}  // namespace
