// Pings a top-level X window the way a window manager checks that a client
// still answers: a WM_PROTOCOLS client message carrying _NET_WM_PING, sent to
// the window; a client that answers sends it back to the root window, to the
// client that redirects the root's substructure (the window manager). The
// helper stands in for a window manager that the virtual X server lacks: it
// takes substructure redirection on the root window for the ping's time
// (while it has it, the server asks it before mapping or moving any
// top-level window, so keep pings short) and measures how long the answer
// took. Where a window manager holds the redirection it says so and fails.
//
// Usage: net_wm_ping <window id> <timeout in ms>   (id decimal or 0x-hex)
// Prints "answered_ms=<ms>" and exits 0 when the answer came within the
// timeout; prints "no answer within <ms> ms" and exits 1 otherwise; exits 2
// on bad usage, no display, a window that does not take part in the ping
// protocol, or a window manager running.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int g_x_error = 0;

static int OnXError(Display* display, XErrorEvent* error) {
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  fprintf(stderr, "net_wm_ping: X error: %s\n", text);
  g_x_error = 1;
  return 0;
}

static long NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: net_wm_ping <window id> <timeout in ms>\n");
    return 2;
  }
  char* end = NULL;
  const unsigned long id = strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || id == 0) {
    fprintf(stderr, "net_wm_ping: '%s' is not a window id\n", argv[1]);
    return 2;
  }
  const long timeout_ms = strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || timeout_ms <= 0) {
    fprintf(stderr, "net_wm_ping: '%s' is not a timeout\n", argv[2]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "net_wm_ping: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(OnXError);
  const Window window = (Window)id;
  const Window root = DefaultRootWindow(display);
  const Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom net_wm_ping = XInternAtom(display, "_NET_WM_PING", False);

  Atom* protocols = NULL;
  int count = 0;
  int takes_part = 0;
  if (XGetWMProtocols(display, window, &protocols, &count)) {
    for (int i = 0; i < count; ++i) {
      if (protocols[i] == net_wm_ping)
        takes_part = 1;
    }
    XFree(protocols);
  }
  if (g_x_error || !takes_part) {
    fprintf(stderr, "net_wm_ping: window 0x%lx does not take part in _NET_WM_PING\n", id);
    XCloseDisplay(display);
    return 2;
  }

  XSelectInput(display, root, SubstructureNotifyMask | SubstructureRedirectMask);
  XSync(display, False);
  if (g_x_error) {
    fprintf(stderr, "net_wm_ping: a window manager holds the root window's redirection\n");
    XCloseDisplay(display);
    return 2;
  }
  // A timestamp of our own, to know our answer from any other.
  const long stamp = NowMs() & 0x7fffffffL;
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = wm_protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)net_wm_ping;
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = (long)window;
  const long sent = NowMs();
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);

  const int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent answer;
      XNextEvent(display, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == wm_protocols &&
          (Atom)answer.xclient.data.l[0] == net_wm_ping && answer.xclient.data.l[1] == stamp) {
        printf("answered_ms=%ld\n", NowMs() - sent);
        XCloseDisplay(display);
        return 0;
      }
    }
    const long left = timeout_ms - (NowMs() - sent);
    if (left <= 0)
      break;
    struct pollfd pfd = {fd, POLLIN, 0};
    poll(&pfd, 1, (int)left);
  }
  printf("no answer within %ld ms\n", timeout_ms);
  XCloseDisplay(display);
  return 1;
}
