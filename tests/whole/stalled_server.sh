#!/usr/bin/env bash
# Whole-program check: kestrune, live on the test's private sound server
# (as in live_window.sh), while that server stops answering (SIGSTOP, as a
# hung sound service behaves: its socket stays open, nothing answers).
#
# First run: with the server stopped, the window is asked to close the way a
# window manager does (WM_DELETE_WINDOW); kestrune must end with exit status
# 0 within CLOSE_DEADLINE_MS.
# Second run: with the server stopped, "Analyseur spectre" and then
# "Oscilloscope" are clicked; after each click the window must answer every
# _NET_WM_PING within PING_TIMEOUT_MS for PING_FOR_MS. Then the server
# goes on (SIGCONT): the traces must move again within RECOVERY_TIMEOUT_MS.
# The server is stopped once more and the device chosen again in the device
# list: the window answers the pings as before, and the traces come back once
# the server goes on, with one capture stream at the server; the window then
# closes as usual.
#
# Usage: stalled_server.sh <path of the kestrune binary>
# The server is PulseAudio's where it is installed, PipeWire's three daemons
# elsewhere (private_sound_server.sh). Exits 77 (skipped, with the reason)
# where neither can start.
# With KESTRUNE_WHOLE_KEEP set to a folder, the pictures and logs are copied
# there at the end (also on failure).
#
# Needs what live_window.sh needs; scripts/install-deps.sh installs it all.
set -euo pipefail

readonly TRACES_FROM_MS=3000
# The close ends the program within about two seconds; the rest is room for
# a loaded machine.
readonly CLOSE_DEADLINE_MS=4000
# How long the window is pinged after each action (kestrune_window.sh's
# PING_TIMEOUT_MS bounds each answer).
readonly PING_FOR_MS=3000
readonly RECOVERY_TIMEOUT_MS=5000
# A point on the device list's face.
readonly DEVICE_LIST="100 18"

exe=${1:?usage: stalled_server.sh <path of the kestrune binary>}
# shellcheck source=on_private_server.sh
. "$(dirname "$0")/on_private_server.sh"

server_stop() {
  sound_server_pause
  say "sound server stopped (SIGSTOP)"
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
sound_server_resume
say "sound server goes on (SIGCONT)"

# Lets the server go on; the traces must move again within
# RECOVERY_TIMEOUT_MS. The last picture taken while the server was stopped
# is $work/server_stopped.ppm.
traces_come_back() {
  local went_on_ns
  sound_server_resume
  went_on_ns=$(date +%s%N)
  say "sound server goes on (SIGCONT)"
  traces_move_again "$work/server_stopped.ppm" "$went_on_ns" "$RECOVERY_TIMEOUT_MS" \
    "the server going on"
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
answers_pings "the click on 'Analyseur spectre'" "$PING_FOR_MS"
click_client "$SCOPE_BUTTON"
answers_pings "the click on 'Oscilloscope'" "$PING_FOR_MS"
traces_stand_still
traces_come_back

server_stop
# The list opens on the chosen device; Return chooses it again.
click_client "$DEVICE_LIST"
sleep 0.3
xdotool key Return
answers_pings "the device chosen again" "$PING_FOR_MS"
# The choice reached the server's mixer: its attach waits on a thread of its
# own, named after what it does.
grep -qx kn-mixer /proc/"$app_pid"/task/*/comm \
  || fail "no mixer call waits for the stopped server: the device was not chosen again"
traces_stand_still
traces_come_back

# Streams left by the calls given up while the server was stopped are closed
# once it answers: one capture stream stays (the recording one).
sound_server_one_stream || fail "$sound_server_streams capture streams at the server, not one"
say "one capture stream at the server"
kestrune_close
say "kestrune closed its window and ended with exit status 0"
