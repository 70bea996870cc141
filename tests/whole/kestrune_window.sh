# Sourced by the whole-program test and scripts/make-doc-images.sh (bash):
# kestrune started on the virtual display (virtual_display.sh) in an
# environment of its own, its window found, its scope's traces judged from
# pictures of the window, and the window closed as a window manager does.
#
# The caller sets `work` (a folder of its own: the helpers, pictures and
# kestrune's output go there) before it calls any of these. They share the
# globals app_pid, started_ns, window, measured, red_rows, lime_rows and
# changed with the caller.
#
#   fail <message>, say <message>
#     Print the message prefixed with the script's name. fail then prints
#     kestrune's output, if any, and exits with status 1.
#   stop <pid>
#     Ends the process (if the pid is not empty) and waits for it.
#   build_helpers
#     Builds wm_delete_window, window_image, stereo_tone and net_wm_ping (the
#     C helpers beside this file) into $work.
#   isolate_environment
#     Gives the programs started afterwards a home, runtime folder and XDG
#     folders in $work, no message bus and no sound server or ALSA
#     configuration of the caller's.
#   kestrune_start <binary> [prompt]
#     Starts kestrune with a real window on the X server, its output in
#     $work/app.log; sets app_pid and started_ns. With "prompt", SIGINT is
#     left to it as a shell's prompt leaves it to a command (a script's
#     background command ignores it), so that it takes a Ctrl-C's SIGINT.
#   since_ms <ns>
#     Prints the milliseconds since <ns> (a `date +%s%N` reading).
#   elapsed_ms
#     Prints the milliseconds since kestrune was started.
#   wait_until_ms <ms>
#     Returns once <ms> milliseconds have passed since kestrune was started.
#   kestrune_counts
#     Sets threads and descriptors to kestrune's numbers of threads and of
#     open file descriptors.
#   kestrune_find_window
#     Waits (WINDOW_TIMEOUT_S) for kestrune's visible window titled
#     "Kestrune" (the one of app_pid's, where more run) and sets window.
#   traces_move <a.ppm> <b.ppm>
#     Measures the scope's rectangle of two client-area pictures (sets
#     measured, red_rows, lime_rows and changed); true when both traces span
#     many rows of picture a and the two pictures differ there.
#   take_pair
#     Takes two client-area pictures half a second apart ($work/a.ppm and
#     $work/b.ppm) and judges them with traces_move.
#   wait_for_traces <ms>
#     From <ms> after the start, takes pairs until one shows both traces
#     moving, or until TRACES_TIMEOUT_S after the start; says what the scope
#     showed, and fails naming what was missing.
#   traces_move_again <still.ppm> <since_ns> <timeout_ms> <what>
#     Takes pictures until one shows both traces, changed from <still.ppm> (the
#     last picture taken while they stood still), and fails when none taken
#     within <timeout_ms> after <since_ns> did; then a pair must show them
#     moving. Says after how many ms of <what> they moved and sets again_ms.
#   lists_show_names <picture>
#     Measures the text part of the device list and of the line list in a
#     client-area picture (sets device_marks and line_marks); true when both
#     show a name.
#   lists_alike <a.ppm> <b.ppm>
#     True when the text parts of both lists are the same in two client-area
#     pictures (they show the same device and line); sets lists_changed to
#     the number of their pixels that differ.
#   lists_become_alike <reference.ppm> <since_ns> <timeout_ms> <what>
#     Takes pictures (the first is $work/b.ppm, the last pair's) until both
#     lists show what they show in <reference.ppm>, and fails when none taken
#     within <timeout_ms> after <since_ns> did. Says after how many ms of
#     <what> they did.
#   click_client "<x> <y>"
#     Clicks that point of the window's client area.
#   answers_pings <what> <ms>
#     Pings the window (net_wm_ping) every 200 ms for <ms> milliseconds and
#     fails on the first ping not answered within PING_TIMEOUT_MS, naming
#     <what> (what was done just before). Says the slowest answer.
#   kestrune_close
#     Asks the window to close (a WM_DELETE_WINDOW message) and fails unless
#     kestrune then ends, within EXIT_TIMEOUT_S, with exit status 0.
#   kestrune_cleanup
#     For the caller's exit trap: copies the pictures and logs to the folder
#     KESTRUNE_WHOLE_KEEP names, if set; kills kestrune if it runs; stops the
#     sound server (private_sound_server.sh) and the X server (xvfb_pid, from
#     virtual_display.sh) and removes $work.
# Needs xdotool, a C compiler with the X11 headers, and running (from
# virtual_display.sh).

readonly WINDOW_TIMEOUT_S=20
readonly EXIT_TIMEOUT_S=20
readonly TRACES_TIMEOUT_S=15
# The window's client area (the stored description's size; a menu bar lies
# above it) and, in it, the scope (the stored description's place).
readonly CLIENT_W=665 CLIENT_H=385
readonly SCOPE_RECT="16 40 377 329"
# A trace that shows the tone spans far more rows than this (the tone fills
# 60 to 80 % of the scope's height); noise or a flat line spans a few.
readonly MIN_TRACE_ROWS=100
readonly MIN_CHANGED_PIXELS=100
# The two lists in the client area (the stored description's places): the
# text part of each list, inside its frame, left of its drop-down button.
readonly DEVICES_TEXT_RECT="20 11 180 15"
readonly LINES_TEXT_RECT="252 11 180 15"
# A list showing a name has far more marks than this on its plain face.
readonly MIN_TEXT_MARKS=20
# The mode buttons' centres in the client area (the stored description's
# places).
readonly SPECTRUM_BUTTON="589 52"
readonly SCOPE_BUTTON="464 52"
# A window manager takes a client for hung after a few seconds without an
# answer; the window answers within a second however the sound server
# behaves.
readonly PING_TIMEOUT_MS=1000

kestrune_window_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
kestrune_window_caller=$(basename "$0" .sh)
app_pid=""
window=""
measured=""

fail() {
  echo "$kestrune_window_caller: FAIL: $*" >&2
  if [ -s "$work/app.log" ]; then
    echo "--- kestrune output ---" >&2
    cat "$work/app.log" >&2
  fi
  if [ -s "$work/xvfb.log" ]; then
    echo "--- X server output (DISPLAY=${DISPLAY:-}) ---" >&2
    cat "$work/xvfb.log" >&2
  fi
  exit 1
}

say() { echo "$kestrune_window_caller: $*"; }

stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

build_helpers() {
  local helper
  for helper in wm_delete_window window_image stereo_tone net_wm_ping; do
    cc -std=c11 -O1 -Wall -Wextra -Werror -o "$work/$helper" "$kestrune_window_dir/$helper.c" \
      -lX11 -lm || fail "cannot build the helper $helper"
  done
}

isolate_environment() {
  # Everything the programs started here read or write stays in $work.
  export HOME="$work/home"
  export XDG_RUNTIME_DIR="$work/runtime"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p -m 0700 "$HOME" "$XDG_RUNTIME_DIR"
  # No message bus here; keep every program off the caller's (and off
  # libdbus's autolaunch).
  export DBUS_SESSION_BUS_ADDRESS="disabled:"
  unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_RUNTIME_PATH ALSA_CONFIG_PATH
  unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CONFIG_DIR PIPEWIRE_NODE
}

kestrune_start() {
  # A real window on the X server, whatever the caller's environment says.
  export QT_QPA_PLATFORM=xcb
  started_ns=$(date +%s%N)
  if [ "${2:-}" = prompt ]; then
    (
      trap - INT
      exec "$1"
    ) >"$work/app.log" 2>&1 &
  else
    "$1" >"$work/app.log" 2>&1 &
  fi
  app_pid=$!
}

since_ms() {
  echo $((($(date +%s%N) - $1) / 1000000))
}

elapsed_ms() {
  since_ms "$started_ns"
}

kestrune_counts() {
  threads=$(find "/proc/$app_pid/task" -mindepth 1 -maxdepth 1 | wc -l)
  descriptors=$(find "/proc/$app_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
}

kestrune_find_window() {
  window=""
  local deadline=$((SECONDS + WINDOW_TIMEOUT_S))
  while [ -z "$window" ]; do
    if ! running "$app_pid"; then
      local status=0
      wait "$app_pid" || status=$?
      fail "kestrune ended before its window appeared (exit status $status$( ((status > 128)) && echo ", signal $((status - 128))"))"
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "no visible window titled 'Kestrune' within ${WINDOW_TIMEOUT_S} s"
    window=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Kestrune$' 2>/dev/null \
      | head -n 1 || true)
    [ -n "$window" ] || sleep 0.2
  done
  say "found window $window on $DISPLAY"
}

traces_move() {
  # shellcheck disable=SC2086 # the rectangle is four numbers
  measured=$("$work/window_image" traces "$1" "$2" $SCOPE_RECT) \
    || fail "cannot measure the pictures"
  read -r red_rows lime_rows changed < <(echo "$measured" | sed 's/[a-z_]*=//g')
  [ "$red_rows" -ge "$MIN_TRACE_ROWS" ] && [ "$lime_rows" -ge "$MIN_TRACE_ROWS" ] \
    && [ "$changed" -ge "$MIN_CHANGED_PIXELS" ]
}

take_pair() {
  "$work/window_image" grab "$window" "$CLIENT_W" "$CLIENT_H" "$work/a.ppm" \
    || fail "cannot take the window's picture"
  sleep 0.5
  "$work/window_image" grab "$window" "$CLIENT_W" "$CLIENT_H" "$work/b.ppm" \
    || fail "cannot take the window's second picture"
  running "$app_pid" || fail "kestrune ended while it was running"
  traces_move "$work/a.ppm" "$work/b.ppm"
}

wait_until_ms() {
  while [ "$(elapsed_ms)" -lt "$1" ]; do sleep 0.05; done
}

wait_for_traces() {
  wait_until_ms "$1"
  # A machine under heavy load may show the first traces later: then the
  # pair is taken again, until TRACES_TIMEOUT_S after the start.
  until take_pair; do
    [ "$(elapsed_ms)" -lt $((TRACES_TIMEOUT_S * 1000)) ] || break
    sleep 0.5
  done
  say "scope at $(elapsed_ms) ms: $measured"
  [ "$red_rows" -ge "$MIN_TRACE_ROWS" ] || fail "the red trace spans $red_rows rows only"
  [ "$lime_rows" -ge "$MIN_TRACE_ROWS" ] || fail "the lime trace spans $lime_rows rows only"
  [ "$changed" -ge "$MIN_CHANGED_PIXELS" ] || fail "the traces did not move ($changed pixels changed)"
}

traces_move_again() {
  local still=$1 since_ns=$2 timeout_ms=$3 what=$4 moving=""
  while [ "$(since_ms "$since_ns")" -lt "$timeout_ms" ]; do
    "$work/window_image" grab "$window" "$CLIENT_W" "$CLIENT_H" "$work/c.ppm" \
      || fail "cannot take the window's picture"
    again_ms=$(since_ms "$since_ns")
    if traces_move "$work/c.ppm" "$still" && [ "$again_ms" -le "$timeout_ms" ]; then
      moving=yes
      break
    fi
    running "$app_pid" || fail "kestrune ended after $what"
    sleep 0.1
  done
  [ -n "$moving" ] || fail "the traces did not move again within ${timeout_ms} ms of $what ($measured)"
  say "traces moving again ${again_ms} ms after $what: $measured"
  take_pair || fail "the traces stopped again after $what ($measured)"
}

lists_show_names() {
  local picture=$1
  # shellcheck disable=SC2086 # the rectangles are four numbers
  device_marks=$("$work/window_image" marks "$picture" $DEVICES_TEXT_RECT | sed 's/marks=//') \
    || fail "cannot measure the device list"
  # shellcheck disable=SC2086
  line_marks=$("$work/window_image" marks "$picture" $LINES_TEXT_RECT | sed 's/marks=//') \
    || fail "cannot measure the line list"
  [ "$device_marks" -ge "$MIN_TEXT_MARKS" ] && [ "$line_marks" -ge "$MIN_TEXT_MARKS" ]
}

lists_alike() {
  local rect changed
  lists_changed=0
  for rect in "$DEVICES_TEXT_RECT" "$LINES_TEXT_RECT"; do
    # shellcheck disable=SC2086 # the rectangle is four numbers
    changed=$("$work/window_image" traces "$1" "$2" $rect | sed 's/.*changed=//') \
      || fail "cannot compare the lists"
    lists_changed=$((lists_changed + changed))
  done
  [ "$lists_changed" -eq 0 ]
}

lists_become_alike() {
  local reference=$1 since_ns=$2 timeout_ms=$3 what=$4
  cp "$work/b.ppm" "$work/lists.ppm"
  until lists_alike "$work/lists.ppm" "$reference"; do
    [ "$(since_ms "$since_ns")" -lt "$timeout_ms" ] \
      || fail "$timeout_ms ms after $what the lists differ from those of a start with the server running ($lists_changed pixels)"
    sleep 0.2
    "$work/window_image" grab "$window" "$CLIENT_W" "$CLIENT_H" "$work/lists.ppm" \
      || fail "cannot take the window's picture"
  done
  say "$(since_ms "$since_ns") ms after $what both lists show the server's device and line, as in a start with the server running"
}

click_client() {
  local x y height
  read -r x y <<<"$1"
  # The client area is the window's bottom part: the menu bar lies above it.
  height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
  xdotool mousemove --window "$window" "$x" $((height - CLIENT_H + y)) click 1
}

answers_pings() {
  local what=$1 for_ms=$2 slowest=0 answer ms since_ns
  since_ns=$(date +%s%N)
  while [ "$(since_ms "$since_ns")" -lt "$for_ms" ]; do
    answer=$("$work/net_wm_ping" "$window" "$PING_TIMEOUT_MS") \
      || fail "the window did not answer a ping within ${PING_TIMEOUT_MS} ms after $what ($answer)"
    ms=${answer#answered_ms=}
    [ "$ms" -gt "$slowest" ] && slowest=$ms
    sleep 0.2
  done
  say "after $what the window answered every ping, the slowest in ${slowest} ms"
}

kestrune_close() {
  "$work/wm_delete_window" "$window" || fail "could not ask window $window to close"
  local deadline=$((SECONDS + EXIT_TIMEOUT_S))
  while running "$app_pid"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "kestrune still running ${EXIT_TIMEOUT_S} s after the close request"
    sleep 0.1
  done
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "kestrune ended with exit status $status"
}

kestrune_cleanup() {
  if [ -n "${KESTRUNE_WHOLE_KEEP:-}" ]; then
    mkdir -p "$KESTRUNE_WHOLE_KEEP" \
      && { cp "$work"/*.ppm "$work"/*.log "$KESTRUNE_WHOLE_KEEP"/ 2>/dev/null || true; }
  fi
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  sound_server_stop
  stop "$xvfb_pid"
  rm -rf "$work"
}
