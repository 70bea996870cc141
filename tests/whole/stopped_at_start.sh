#!/usr/bin/env bash
# Whole-program check: kestrune started while its sound server does not
# answer (SIGSTOP, as a hung sound service behaves: its sockets stay open,
# nothing answers), as a desktop may start programs while its sound service
# hangs.
#
# First, on the test's private sound server (as in live_window.sh), kestrune
# starts as usual: once its traces move, the picture of its two lists (the
# server's device and its line) is kept, and the window closed. The server is
# then stopped and kestrune started again: its window must come up and the
# traces stand still. STOPPED_MS after the start the server goes on
# (SIGCONT): within RECOVERY_TIMEOUT_MS the traces must move and both lists
# show what they showed in the first run, with no click on them, and one
# capture stream must record from the server. The window then closes as
# usual. The script says what the lists showed while the server was stopped.
#
# Usage: stopped_at_start.sh <path of the kestrune binary>
# Exits 77 (skipped, with the reason) where no private sound server can start.
# With KESTRUNE_WHOLE_KEEP set to a folder, the pictures and logs are copied
# there at the end (also on failure).
#
# Needs what live_window.sh needs; scripts/install-deps.sh installs it all.
set -euo pipefail

readonly TRACES_FROM_MS=3000
# Long enough for every call made at the start to be given up.
readonly STOPPED_MS=10000
# Capture comes back within a second of the server answering, and the lists
# with it; the rest is room for a loaded machine.
readonly RECOVERY_TIMEOUT_MS=5000

exe=${1:?usage: stopped_at_start.sh <path of the kestrune binary>}
# shellcheck source=on_private_server.sh
. "$(dirname "$0")/on_private_server.sh"

lists_with_server_running "$TRACES_FROM_MS"

sound_server_pause
say "sound server stopped (SIGSTOP) before kestrune starts"
kestrune_start "$exe"
kestrune_find_window
wait_until_ms "$STOPPED_MS"
take_pair && fail "the traces moved while the sound server was stopped"
cp "$work/b.ppm" "$work/server_stopped.ppm"
lists_show_names "$work/server_stopped.ppm" || true
say "with the server stopped: $measured; device list $device_marks marks, line list $line_marks marks"

sound_server_resume
went_on_ns=$(date +%s%N)
say "sound server goes on (SIGCONT)"
traces_move_again "$work/server_stopped.ppm" "$went_on_ns" "$RECOVERY_TIMEOUT_MS" \
  "the server going on"
lists_become_alike "$work/server_lists.ppm" "$went_on_ns" "$RECOVERY_TIMEOUT_MS" \
  "the server going on"
sound_server_one_stream || fail "$sound_server_streams capture streams at the server, not one"
say "one capture stream at the server"

kestrune_close
say "kestrune closed its window and ended with exit status 0"
