#!/usr/bin/env bash
# Whole-program check: kestrune, live on the test's private PulseAudio server
# (as in live_window.sh), while that server stops answering (SIGSTOP, as a
# hung sound service behaves: its socket stays open, nothing answers).
#
# First run: with the server stopped, the window is asked to close the way a
# window manager does (WM_DELETE_WINDOW); kestrune must end with exit status
# 0 within CLOSE_DEADLINE_MS.
# Second run: with the server stopped, "Analyseur spectre" and then
# "Oscilloscope" are clicked; after each click the window must answer every
# _NET_WM_PING within PING_TIMEOUT_MS for PING_FOR_S seconds. Then the server
# goes on (SIGCONT): the traces must move again within RECOVERY_TIMEOUT_MS.
# The server is stopped once more and the device chosen again in the device
# list: the window answers the pings as before, and the traces come back once
# the server goes on, with one capture stream at the server; the window then
# closes as usual.
#
# Usage: stalled_server.sh <path of the kestrune binary>
# Exits 77 (skipped, with the reason) where no private PulseAudio server can
# start (a PipeWire desktop, whose packages leave PulseAudio's server out).
# With KESTRUNE_WHOLE_KEEP set to a folder, the pictures and logs are copied
# there at the end (also on failure).
#
# Needs what live_window.sh needs; scripts/install-deps.sh installs it all.
set -euo pipefail

readonly TRACES_FROM_MS=3000
# The close ends the program within about two seconds; the rest is room for
# a loaded machine.
readonly CLOSE_DEADLINE_MS=4000
# A window manager takes a client for hung after a few seconds without an
# answer; the window answers within a second however the server behaves.
readonly PING_TIMEOUT_MS=1000
readonly PING_FOR_S=3
readonly RECOVERY_TIMEOUT_MS=5000
readonly SKIP_STATUS=77
readonly SINK=kestrune_test
# The mode buttons' centres in the window's client area (the stored
# description's places).
readonly SPECTRUM_BUTTON="589 52"
readonly SCOPE_BUTTON="464 52"
# A point on the device list's face.
readonly DEVICE_LIST="100 18"

exe=${1:?usage: stalled_server.sh <path of the kestrune binary>}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=private_sound_server.sh
. "$here/private_sound_server.sh"
# shellcheck source=virtual_display.sh
. "$here/virtual_display.sh"
# shellcheck source=kestrune_window.sh
. "$here/kestrune_window.sh"
work=$(mktemp -d)
xvfb_pid=""

server_go_on() {
  if [ -n "$sound_server_pid" ]; then kill -CONT "$sound_server_pid" 2>/dev/null || true; fi
}

cleanup() {
  if [ -n "${KESTRUNE_WHOLE_KEEP:-}" ]; then
    mkdir -p "$KESTRUNE_WHOLE_KEEP" && cp "$work"/*.ppm "$work"/*.log "$KESTRUNE_WHOLE_KEEP"/ 2>/dev/null || true
  fi
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  # A stopped server takes no signal but SIGKILL until it goes on.
  server_go_on
  sound_server_stop
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

[ -x "$exe" ] || fail "no executable at '$exe'"

build_helpers
isolate_environment
if ! sound_server_start "$work" "$SINK" "$work/stereo_tone"; then
  say "SKIPPED: no private PulseAudio server can start here (none installed, as on a PipeWire desktop, or it does not run); nothing to stop"
  exit "$SKIP_STATUS"
fi
virtual_display_start "$work"

server_stop() {
  kill -STOP "$sound_server_pid"
  say "sound server stopped (SIGSTOP)"
}

# Clicks the client-area point "x y" of the window (the client area is the
# window's bottom part: the menu bar lies above it).
click_client() {
  local x y height
  read -r x y <<<"$1"
  height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
  xdotool mousemove --window "$window" "$x" $((height - CLIENT_H + y)) click 1
}

# Pings the window every 200 ms for PING_FOR_S seconds; fails on the first
# ping not answered within PING_TIMEOUT_MS. Says the slowest answer.
answers_pings() {
  local what=$1 slowest=0 answer ms
  local until=$((SECONDS + PING_FOR_S))
  while [ "$SECONDS" -lt "$until" ]; do
    answer=$("$work/net_wm_ping" "$window" "$PING_TIMEOUT_MS") \
      || fail "the window did not answer a ping within ${PING_TIMEOUT_MS} ms after $what ($answer)"
    ms=${answer#answered_ms=}
    [ "$ms" -gt "$slowest" ] && slowest=$ms
    sleep 0.2
  done
  say "after $what the window answered every ping, the slowest in ${slowest} ms"
}

# --- First run: the close ---------------------------------------------------

kestrune_start "$exe"
kestrune_find_window
wait_for_traces "$TRACES_FROM_MS"
server_stop
"$work/wm_delete_window" "$window" || fail "could not ask window $window to close"
asked_ns=$(date +%s%N)
while running "$app_pid"; do
  took_ms=$((($(date +%s%N) - asked_ns) / 1000000))
  [ "$took_ms" -lt "$CLOSE_DEADLINE_MS" ] \
    || fail "kestrune still running ${took_ms} ms after the close request, the server stopped"
  sleep 0.05
done
took_ms=$((($(date +%s%N) - asked_ns) / 1000000))
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "kestrune ended with exit status $status, the server stopped"
say "with the server stopped, kestrune ended ${took_ms} ms after the close request, exit status 0"
server_go_on
say "sound server goes on (SIGCONT)"

# Waits until the traces move again after the server went on; fails after
# RECOVERY_TIMEOUT_MS. The last picture taken while the server was stopped
# is $work/server_stopped.ppm.
traces_come_back() {
  local went_on_ns taken_ms moving=""
  server_go_on
  went_on_ns=$(date +%s%N)
  say "sound server goes on (SIGCONT)"
  while [ $((($(date +%s%N) - went_on_ns) / 1000000)) -lt "$RECOVERY_TIMEOUT_MS" ]; do
    "$work/window_image" grab "$window" "$CLIENT_W" "$CLIENT_H" "$work/c.ppm" \
      || fail "cannot take the window's picture"
    taken_ms=$((($(date +%s%N) - went_on_ns) / 1000000))
    if traces_move "$work/c.ppm" "$work/server_stopped.ppm" \
      && [ "$taken_ms" -le "$RECOVERY_TIMEOUT_MS" ]; then
      moving=yes
      break
    fi
    sleep 0.1
  done
  [ -n "$moving" ] || fail "the traces did not move again within ${RECOVERY_TIMEOUT_MS} ms of the server going on ($measured)"
  say "traces moving again ${taken_ms} ms after the server went on: $measured"
  take_pair || fail "the traces stopped again ($measured)"
}

# The traces stand still while the server is stopped.
traces_stand_still() {
  take_pair && fail "the traces moved while the sound server was stopped"
  cp "$work/b.ppm" "$work/server_stopped.ppm"
}

# --- Second run: the mode switch, then the device chosen again ---------------

kestrune_start "$exe"
kestrune_find_window
wait_for_traces "$TRACES_FROM_MS"
server_stop
click_client "$SPECTRUM_BUTTON"
answers_pings "the click on 'Analyseur spectre'"
click_client "$SCOPE_BUTTON"
answers_pings "the click on 'Oscilloscope'"
traces_stand_still
traces_come_back

server_stop
# The list opens on the chosen device; Return chooses it again.
click_client "$DEVICE_LIST"
sleep 0.3
xdotool key Return
answers_pings "the device chosen again"
# The choice reached the server's mixer: its attach waits on a thread of its
# own, named after what it does.
grep -qx kn-mixer /proc/"$app_pid"/task/*/comm \
  || fail "no mixer call waits for the stopped server: the device was not chosen again"
traces_stand_still
traces_come_back

# Streams left by the calls given up while the server was stopped are closed
# once it answers: one capture stream stays (the recording one).
streams=0
for _ in $(seq 50); do
  streams=$(pactl list short source-outputs | grep -c . || true)
  [ "$streams" -eq 1 ] && break
  sleep 0.1
done
[ "$streams" -eq 1 ] || fail "$streams capture streams at the server, not one"
say "one capture stream at the server"
kestrune_close
say "kestrune closed its window and ended with exit status 0"
