/* Closes a terminal as its window's closing does, and gives the job that
 * runs on it its second hangup at a set interval after the first woke it:
 *
 *   hang_up <terminal> <job> <gap_us>
 *
 * Kills <terminal>, the process holding the terminal's master side: its
 * end hangs the terminal up, the shell on it gets SIGHUP, sends SIGHUP to
 * its jobs and ends, and the kernel then sends SIGHUP and SIGCONT to the
 * terminal's foreground process group. The interval between these two
 * hangups is the time the shell takes to end: some tenths of a
 * millisecond, more on a busy machine. <job> is the foreground job's
 * process group and its leader, which sleeps (waits for its command) until
 * the first hangup wakes it: <gap_us> microseconds after it woke, SIGHUP
 * and SIGCONT go to the group, as the kernel sends them. The waits spin: a
 * sleep's wake-up comes later than the intervals that matter. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* How long the job's leader may take to wake once the terminal closed. */
#define WAKE_TIMEOUT_NS 5000000000LL

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long number(const char* text, const char* what) {
  char* end;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0) {
    fprintf(stderr, "hang_up: %s is not a number: %s\n", what, text);
    exit(2);
  }
  return value;
}

/* The state letter of process <pid> (S while it sleeps), or 0 once it is
 * gone. */
static char state_of(pid_t pid) {
  char path[64], line[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL) {
    return 0;
  }
  size_t length = fread(line, 1, sizeof line - 1, file);
  fclose(file);
  line[length] = '\0';
  const char* after_name = strrchr(line, ')');
  return after_name != NULL && after_name[1] == ' ' ? after_name[2] : 0;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: hang_up <terminal> <job> <gap_us>\n");
    return 2;
  }
  pid_t terminal = (pid_t)number(argv[1], "the terminal's process");
  pid_t job = (pid_t)number(argv[2], "the job's process group");
  long long gap_ns = number(argv[3], "the gap") * 1000LL;
  if (terminal <= 1 || job <= 1) {
    fprintf(stderr, "hang_up: no such process\n");
    return 2;
  }
  if (state_of(job) != 'S') {
    fprintf(stderr, "hang_up: the job's leader %d is not waiting\n", (int)job);
    return 1;
  }
  long long closed = now_ns();
  if (kill(terminal, SIGKILL) != 0) {
    fprintf(stderr, "hang_up: cannot end the terminal %d: %s\n", (int)terminal, strerror(errno));
    return 1;
  }
  while (state_of(job) == 'S') {
    if (now_ns() - closed > WAKE_TIMEOUT_NS) {
      fprintf(stderr, "hang_up: the job's leader %d did not wake within %lld s of the close\n",
              (int)job, WAKE_TIMEOUT_NS / 1000000000LL);
      return 1;
    }
  }
  long long woke = now_ns();
  while (now_ns() - woke < gap_ns) {
  }
  /* The job may be gone already: the first hangup ended it. */
  if (kill(-job, SIGHUP) == 0) {
    kill(-job, SIGCONT);
  }
  return 0;
}
