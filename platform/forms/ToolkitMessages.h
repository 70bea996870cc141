// The toolkit's log messages while the windowing layer starts.
//
// Opening the display is the first thing that can fail, and the toolkit
// then logs a fatal message and aborts. The program start runs under
// RunHoldingToolkitMessages: the toolkit's messages are kept back meanwhile
// and passed on afterwards, and a fatal one goes to the caller's handler,
// which says why in its own words, then gives the toolkit's reason, and ends
// the program.
//
// The toolkit's reason is not all in its log: the X library writes why the
// server refused the connection (a missing or wrong authorization cookie)
// straight to the error output, before the toolkit logs that it could not
// connect. So the error output is held too, in memory, while `start` runs.
// A process that dies inside `start` (a failed internal check that writes
// its line and aborts, a crash) writes all that was held, in its order, to
// the real error output before it dies of the signal as it would have: also
// when the start overflowed its stack (the writing runs on a stack of its
// own), and when the error output is a pipe whose reader is gone (the
// process still dies of its own signal, not of SIGPIPE).
//
// An error output that does not block (another process set O_NONBLOCK on a
// pipe they share) is waited for, on death as when passing on, as long as
// its reader makes room: every byte held arrives, in its order. Writing to
// it is given up when its reader is gone, or when for 10 seconds not one
// byte went through and, on a pipe, its reader took none out of it (a pipe
// makes room a page at a time, so a slow reader takes bytes out long before
// a write goes through): a reader that stopped reading may be waiting for
// this process to end, and a dying process must end.
//
// Threads: main thread, before the loop runs.
#pragma once

#include <functional>
#include <string>

namespace kestrune {

// Runs `start` with the toolkit's log messages and the error output held
// back, then passes them on in the order they were written (log messages to
// the handler installed before, or to stderr in the toolkit's format; what
// was written to the error output to the error output), also when `start`
// raises (the exception then goes on to the caller).
//
// A fatal message during `start` gives the error output back and calls
// `onFatal` with the toolkit's reason: all that was held, in its order, the
// log messages formatted as the toolkit writes them (its category first, as
// in "qt.qpa.xcb: could not connect to display :0"), the fatal message last,
// each message ending in a line break. `onFatal` must not return (it ends
// the program; nothing is passed on).
void RunHoldingToolkitMessages(const std::function<void()>& start,
                               void (*onFatal)(const std::string& reason));

// Writes `text` whole to the error output as the held output is written:
// where the output does not block, waiting while its reader makes room.
// False where writing failed or was given up on. For the caller's own
// words on a fatal start, which follow what was held on the same output.
bool WriteToErrorOutput(const std::string& text);

// Test only: how long, no byte going through (nor, on a pipe, read out of
// it), the writing of what was held waits for room in an error output that
// does not block before it gives up (10 seconds unless set). Any thread may call it.
void SetHeldOutputPatienceForTesting(int milliseconds);

}  // namespace kestrune
