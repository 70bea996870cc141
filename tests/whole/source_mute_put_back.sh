#!/usr/bin/env bash
# Whole-program check: the microphone as the user left it. The start-up
# chooses the sound server's device and its line "Capture", which switches on
# the capture of the server's default source: a muted source is unmuted
# while kestrune runs. When kestrune ends orderly it mutes it again, unless
# the user changed it meanwhile.
#
# On the test's private sound server (as in live_window.sh), whose default
# source is muted before each run:
# - kestrune starts; the source must be unmuted while it runs (and the traces
#   move); the window is closed (status 0): the source must be muted again;
# - the same, ended by SIGTERM (a plain kill): it must end within
#   END_TIMEOUT_MS, by that signal (status 143), the source muted again;
# - the same, ended by SIGINT as a Ctrl-C in the terminal that started it
#   sends it (started as from a prompt, which leaves SIGINT to it): status
#   130, the source muted again;
# - the same, ended by SIGHUP (its terminal closed), the second hangup close
#   behind the first as a closing terminal sends them: status 129, muted;
# - the user mutes the source meanwhile, then kestrune's window is closed:
#   muted (the user's change stays);
# - the source unmuted before kestrune starts (the user's choice): still
#   unmuted after the close;
# - the server stopped (SIGSTOP, a hung sound service) while kestrune runs,
#   then SIGTERM: kestrune must still end within END_TIMEOUT_MS.
#
# Usage: source_mute_put_back.sh <path of the kestrune binary>
# Exits 77 (skipped, with the reason) where no private sound server can start.
# With KESTRUNE_WHOLE_KEEP set to a folder, the pictures and logs are copied
# there at the end (also on failure).
#
# Needs what live_window.sh needs; scripts/install-deps.sh installs it all.
set -euo pipefail

readonly TRACES_FROM_MS=2000
# The README's two seconds for the end, with room for a loaded machine.
readonly END_TIMEOUT_MS=4000
# How long the start-up may take to unmute the source.
readonly UNMUTED_TIMEOUT_S=20

exe=${1:?usage: source_mute_put_back.sh <path of the kestrune binary>}
# shellcheck source=on_private_server.sh
. "$(dirname "$0")/on_private_server.sh"

# yes or no: whether the server's default source is muted.
source_muted() {
  pactl get-source-mute @DEFAULT_SOURCE@ | sed -n 's/^Mute: //p'
}

set_source_muted() {
  pactl set-source-mute @DEFAULT_SOURCE@ "$1" || fail "cannot set the default source's mute"
  [ "$(source_muted)" = "$([ "$1" = 1 ] && echo yes || echo no)" ] \
    || fail "the default source's mute did not become $1"
}

# Starts kestrune (as from a prompt when $1 is "prompt": SIGINT left to it,
# where a script's background command ignores it), finds its window and
# waits until the start-up has unmuted the source and the traces move.
start_and_see_unmuted() {
  kestrune_start "$exe" "${1:-}"
  kestrune_find_window
  local deadline=$((SECONDS + UNMUTED_TIMEOUT_S))
  until [ "$(source_muted)" = no ]; do
    [ "$SECONDS" -lt "$deadline" ] \
      || fail "the muted default source was not unmuted within $UNMUTED_TIMEOUT_S s of the start"
    sleep 0.1
  done
  wait_for_traces "$TRACES_FROM_MS"
}

# Sends signal $1 (and with "twice", a second one right behind it) and
# waits for kestrune's end: within END_TIMEOUT_MS, with status $2.
end_by_signal() {
  local signal=$1 expected=$2 twice=${3:-} sent_ns status=0
  sent_ns=$(date +%s%N)
  kill "-$signal" "$app_pid"
  [ -z "$twice" ] || kill "-$signal" "$app_pid" 2>/dev/null || true
  while running "$app_pid"; do
    [ "$(since_ms "$sent_ns")" -lt $((END_TIMEOUT_MS + 30000)) ] \
      || fail "kestrune still ran 30 s after SIG$signal"
    sleep 0.02
  done
  ended_ms=$(since_ms "$sent_ns")
  # (No word from bash on the job that ended by a signal.)
  wait "$app_pid" 2>/dev/null || status=$?
  app_pid=""
  [ "$ended_ms" -le "$END_TIMEOUT_MS" ] \
    || fail "kestrune took $ended_ms ms to end after SIG$signal (at most $END_TIMEOUT_MS)"
  [ "$status" -eq "$expected" ] \
    || fail "after SIG$signal kestrune ended with status $status, not $expected (ended by the signal)"
}

expect_muted() {
  [ "$(source_muted)" = "$1" ] || fail "$2: the default source's mute is $(source_muted), not $1"
  say "$2: the default source's mute is $1"
}

# --- A close, and the orderly endings by a signal -------------------------------

set_source_muted 1
start_and_see_unmuted
kestrune_close
expect_muted yes "muted before, unmuted while kestrune ran, its window closed"

set_source_muted 1
start_and_see_unmuted
end_by_signal TERM 143
expect_muted yes "muted before, ended by SIGTERM within $ended_ms ms"

set_source_muted 1
start_and_see_unmuted prompt
end_by_signal INT 130
expect_muted yes "muted before, ended by SIGINT within $ended_ms ms"

set_source_muted 1
start_and_see_unmuted
end_by_signal HUP 129 twice
expect_muted yes "muted before, ended by two SIGHUPs within $ended_ms ms"

# --- What the user chose stays ------------------------------------------------------

set_source_muted 1
start_and_see_unmuted
set_source_muted 1
say "the user muted the source while kestrune ran"
kestrune_close
expect_muted yes "muted by the user meanwhile, the window closed"

set_source_muted 0
start_and_see_unmuted
kestrune_close
expect_muted no "unmuted before kestrune started, the window closed"

# --- A server that does not answer at the end -------------------------------------

set_source_muted 1
start_and_see_unmuted
sound_server_pause
say "sound server stopped (SIGSTOP) while kestrune runs"
end_by_signal TERM 143
say "with the server stopped, kestrune ended by SIGTERM within $ended_ms ms"
sound_server_resume
