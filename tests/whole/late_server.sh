#!/usr/bin/env bash
# Whole-program check: kestrune started before its sound server, as a desktop
# may start programs before its sound service, or as a user restarts a
# crashed one.
#
# First, on the test's private sound server (as in live_window.sh),
# kestrune starts as usual: once its traces move, the picture of its two lists
# (the server's device and its line "Capture") is kept, and the window closed.
# The server is then killed; its player goes on trying. kestrune starts again
# with no server running (so its ALSA configuration is first read without
# one) and opens its window; the traces stand still. The server then starts
# again with its tone: within LATE_TIMEOUT_MS of that start the traces must
# move and both lists show what they showed in the first run, with one
# capture stream at the server. The window then closes as usual.
#
# Usage: late_server.sh <path of the kestrune binary>
# The server is PulseAudio's where it is installed, PipeWire's three daemons
# elsewhere (private_sound_server.sh). Exits 77 (skipped, with the reason)
# where neither can start.
# With KESTRUNE_WHOLE_KEEP set to a folder, the pictures and logs are copied
# there at the end (also on failure).
#
# Needs what live_window.sh needs; scripts/install-deps.sh installs it all.
set -euo pipefail

# How long kestrune runs before the traces are looked at, and without a
# server before it starts.
readonly ALONE_MS=3000
# The traces come back about 3 s after the server answers; the rest is room
# for a loaded machine.
readonly LATE_TIMEOUT_MS=10000

exe=${1:?usage: late_server.sh <path of the kestrune binary>}
# shellcheck source=on_private_server.sh
. "$(dirname "$0")/on_private_server.sh"

# --- The lists with the server running from the start ---------------------------

lists_with_server_running "$ALONE_MS"

# --- Without a server ---------------------------------------------------------

# PULSE_SERVER stays set: kestrune looks for the server on its socket, and
# the client library starts no server of its own.
sound_server_kill
say "sound server killed before kestrune starts"
kestrune_start "$exe"
kestrune_find_window
wait_until_ms "$ALONE_MS"
take_pair && fail "the traces moved with no sound server running"
running "$app_pid" || fail "kestrune ended without a sound server"
cp "$work/b.ppm" "$work/no_server.ppm"
lists_show_names "$work/no_server.ppm" || true
say "without a server: $measured; device list $device_marks marks, line list $line_marks marks"

# --- The server starts --------------------------------------------------------

sound_server_restart || fail "the sound server did not start"
started_server_ns=$(date +%s%N)
say "sound server started"
traces_move_again "$work/no_server.ppm" "$started_server_ns" "$LATE_TIMEOUT_MS" \
  "the server's start"
# The pair just taken shows the lists too.
lists_become_alike "$work/server_lists.ppm" "$started_server_ns" "$LATE_TIMEOUT_MS" \
  "the server's start"
sound_server_one_stream || fail "$sound_server_streams capture streams at the server, not one"
say "one capture stream at the server"

kestrune_close
say "kestrune closed its window and ended with exit status 0"
