/* Stops a child of a shell's loop between its fork and its exec, past the
 * point where it has reset its signal handlers:
 *
 *   freeze_before_exec <shell> <timeout_s>
 *
 * Watches the children of <shell> (a bash that starts one command after
 * another, each ending at once) until one is still a bash whose SIGCHLD is
 * no longer caught: bash resets a child's handlers just before it execs the
 * command, and a signal that lands there, where a handler bash set up for
 * the shell may still be in place, can be lost as the exec follows. That
 * child is stopped (SIGSTOP) and its pid printed; it stays stopped until
 * the caller sends SIGCONT, so whatever signals it meanwhile is taken
 * where it stands. The stop may land just after the exec: then the child
 * is let go and another is watched for. Exits 1 where none is caught
 * within <timeout_s> seconds, or where <shell> ends. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Reads /proc/<pid>/<name> into buf; returns 0 where it cannot. */
static int slurp(long pid, const char* name, char* buf, size_t size) {
  char path[96];
  snprintf(path, sizeof path, "/proc/%ld/%s", pid, name);
  FILE* file = fopen(path, "r");
  if (!file)
    return 0;
  size_t n = fread(buf, 1, size - 1, file);
  fclose(file);
  buf[n] = 0;
  return 1;
}

/* The state letter of <pid> where it is a bash, else 0. */
static char bash_state(long pid) {
  char stat[1024];
  if (!slurp(pid, "stat", stat, sizeof stat))
    return 0;
  const char* name = strchr(stat, '(');
  const char* after = strrchr(stat, ')');
  if (!name || !after || strncmp(name, "(bash) ", 7) != 0)
    return 0;
  return after[2];
}

/* True where <pid> is a bash that no longer catches SIGCHLD. */
static int past_handler_reset(long pid) {
  char status[4096];
  if (!bash_state(pid) || !slurp(pid, "status", status, sizeof status))
    return 0;
  const char* caught = strstr(status, "SigCgt:");
  return caught && !(strtoull(caught + 7, NULL, 16) & (1ULL << (SIGCHLD - 1)));
}

static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: freeze_before_exec <shell> <timeout_s>\n");
    return 2;
  }
  long shell = atol(argv[1]);
  double timeout_s = atof(argv[2]);
  char children_file[96], children[4096];
  snprintf(children_file, sizeof children_file, "task/%ld/children", shell);
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  long stops = 0;
  while (seconds_since(&start) < timeout_s) {
    if (!slurp(shell, children_file, children, sizeof children)) {
      fprintf(stderr, "freeze_before_exec: %ld has ended\n", shell);
      return 1;
    }
    char* next = children;
    for (;;) {
      char* end;
      long child = strtol(next, &end, 10);
      if (end == next)
        break;
      next = end;
      if (!past_handler_reset(child))
        continue;
      kill((pid_t)child, SIGSTOP);
      stops++;
      char state = 0;
      for (int i = 0; i < 10000 && (state = bash_state(child)) != 0 && state != 'T'; i++) {
      }
      if (state == 'T') {
        printf("%ld\n", child);
        return 0;
      }
      kill((pid_t)child, SIGCONT);
    }
  }
  fprintf(stderr,
          "freeze_before_exec: no child of %ld stopped before its exec in %g s (%ld tries)\n",
          shell, timeout_s, stops);
  return 1;
}
