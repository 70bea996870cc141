#!/usr/bin/env bash
# Whole-program check: kestrune, live on the test's private sound server
# (as in live_window.sh), takes many mode clicks while that server does not
# answer (SIGSTOP, as in stalled_server.sh), and captures again once it does.
#
# Once the traces move, kestrune's threads and open descriptors are counted.
# The server is stopped and the mode buttons are clicked CLICKS times, one
# every CLICK_EVERY_MS, "Analyseur spectre" and "Oscilloscope" in turn (a
# mode button acts only when the mode changes), the last on "Oscilloscope";
# after each click the window must answer every _NET_WM_PING within
# kestrune_window.sh's PING_TIMEOUT_MS, and after the last one kestrune may
# hold at most STUCK_THREADS threads and STUCK_DESCRIPTORS descriptors more
# than before the stop (the opens do not pile up at the stopped server).
# Then the server goes on (SIGCONT):
# the traces must move again within RECOVERY_TIMEOUT_MS, one capture stream
# must record from the server, and within SETTLE_TIMEOUT_S the threads and
# descriptors must come back to within THREADS_LEFT and DESCRIPTORS_LEFT of
# their counts before the stop (the calls that waited for the stopped server
# have ended). The script says the counts before, during and after. The
# window then closes as usual.
#
# Usage: stalled_clicks.sh <path of the kestrune binary>
# The server is PulseAudio's where it is installed, PipeWire's three daemons
# elsewhere (private_sound_server.sh). Exits 77 (skipped, with the reason)
# where neither can start.
# With KESTRUNE_WHOLE_KEEP set to a folder, the pictures and logs are copied
# there at the end (also on failure).
#
# Needs what live_window.sh needs; scripts/install-deps.sh installs it all.
set -euo pipefail

readonly TRACES_FROM_MS=3000
# Enough clicks that opens piling up at the stopped server fill its listen
# queue, so that later ones are refused at once.
readonly CLICKS=6
readonly CLICK_EVERY_MS=1000
# Traces come back about 3 s after the server answers; the rest is room for
# a loaded machine.
readonly RECOVERY_TIMEOUT_MS=10000
readonly SETTLE_TIMEOUT_S=15
# One open waiting at the server holds a reading thread, the sound library's
# own thread and six descriptors. A few such opens may wait while the server
# is stopped (each click asking for one more would add six), and about one
# may be left once it answers.
readonly STUCK_THREADS=6
readonly STUCK_DESCRIPTORS=18
readonly THREADS_LEFT=2
readonly DESCRIPTORS_LEFT=6

exe=${1:?usage: stalled_clicks.sh <path of the kestrune binary>}
# shellcheck source=on_private_server.sh
. "$(dirname "$0")/on_private_server.sh"

kestrune_start "$exe"
kestrune_find_window
wait_for_traces "$TRACES_FROM_MS"
kestrune_counts
threads_before=$threads descriptors_before=$descriptors
say "before the stop: $threads threads, $descriptors descriptors"

# --- Clicks while the server is stopped -----------------------------------------

sound_server_pause
say "sound server stopped (SIGSTOP)"
for click in $(seq "$CLICKS"); do
  if [ $((click % 2)) -eq 1 ]; then
    button=$SPECTRUM_BUTTON name="Analyseur spectre"
  else
    button=$SCOPE_BUTTON name="Oscilloscope"
  fi
  click_client "$button"
  answers_pings "click $click, on '$name'" "$CLICK_EVERY_MS"
done
kestrune_counts
say "after $CLICKS clicks, the server stopped: $threads threads, $descriptors descriptors"
[ "$threads" -le $((threads_before + STUCK_THREADS)) ] \
  && [ "$descriptors" -le $((descriptors_before + STUCK_DESCRIPTORS)) ] \
  || fail "the calls piled up at the stopped server: $threads threads and $descriptors descriptors, $threads_before and $descriptors_before before the stop"
take_pair && fail "the traces moved while the sound server was stopped"
cp "$work/b.ppm" "$work/server_stopped.ppm"

# --- The server answers again ---------------------------------------------------

sound_server_resume
went_on_ns=$(date +%s%N)
say "sound server goes on (SIGCONT)"
traces_move_again "$work/server_stopped.ppm" "$went_on_ns" "$RECOVERY_TIMEOUT_MS" \
  "the server going on"
sound_server_one_stream || fail "$sound_server_streams capture streams at the server, not one"
say "one capture stream at the server"

deadline=$((SECONDS + SETTLE_TIMEOUT_S))
until kestrune_counts \
  && [ "$threads" -le $((threads_before + THREADS_LEFT)) ] \
  && [ "$descriptors" -le $((descriptors_before + DESCRIPTORS_LEFT)) ]; do
  [ "$SECONDS" -lt "$deadline" ] \
    || fail "${SETTLE_TIMEOUT_S} s after the server went on kestrune has $threads threads and $descriptors descriptors ($threads_before and $descriptors_before before the stop)"
  sleep 0.5
done
say "$(since_ms "$went_on_ns") ms after the server went on: $threads threads, $descriptors descriptors"

kestrune_close
say "kestrune closed its window and ended with exit status 0"
