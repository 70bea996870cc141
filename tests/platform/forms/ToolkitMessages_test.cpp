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
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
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
  }
}

// A process that dies while the start runs writes out what was held, in its
// order, then dies as it would have: a failed internal check (its line goes
// to the held error output, then it aborts) and a memory fault.
TEST(ToolkitMessagesDeathTest, DyingStartWritesWhatWasHeld) {
  struct Case {
    const char* what;
    void (*dies)();
    const char* last_line;
  };
  const Case cases[] = {
      {"a failed internal check", [] { KESTRUNE_USAGE_CHECK(false, "started twice"); },
       "usage error: started twice"},
      {"a memory fault",
       [] {
         // A page no access is allowed to: a real fault, which no sanitizer
         // catches before the processor does.
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         ASSERT_NE(page, MAP_FAILED);
         *static_cast<volatile int*>(page) = 1;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected =
        std::string("one\ntwo\nkestrune\\.toolkit\\.test: three\n") + c.last_line;
    EXPECT_DEATH(kestrune::RunHoldingToolkitMessages(
                     [&c] {
                       WriteThree();
                       c.dies();
                     },
                     &NoFatalExpected),
                 expected);
  }
}

}  // namespace
