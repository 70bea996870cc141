#!/usr/bin/env bash
# The README's recipes for a machine without a desktop or a sound card (the
# indented blocks under "Without a desktop or a sound card": the first starts
# a sound server and a virtual X server of its own, the second borrows a
# sound server that runs), taken from README.md as they stand and typed into
# interactive bashes, each on a terminal of its own (script), as a user
# pastes them at a prompt, with that shell's job control:
#
#   - the first block four times in a row into one shell: the window closed,
#     then Ctrl-C typed at the terminal while the window runs, then the
#     window closed again; then once more, the terminal closed while the
#     window runs;
#   - the first block into a shell whose pulseaudio cannot start (a stand-in
#     that exits 1): the recipe must say so within NO_SERVER_TIMEOUT_S and
#     end with a failure status; then the same block copied into a script
#     run with `bash -e`, which must end the same way;
#   - the second block into one shell, against a PulseAudio server of the
#     test's own (standing for a desktop's, with the test's virtual display)
#     with two sinks and two sources of its own, the second source the
#     default, muted (on losing its default source, the server falls back
#     to the first): the window closed, with the default sink changed from
#     outside while it runs (it must stay changed); then a Ctrl-C followed
#     by more, CTRL_C_GAP_S apart, while the recipe cleans up, the server
#     answering nothing for the first half of them; then the block copied
#     into a script run with `bash -e`, whose player ends at once (a paplay
#     that fails); then the block's bash killed with SIGKILL while the
#     window runs, and the lines it printed to undo it by hand pasted; then
#     the terminal closed while the window runs;
#   - the second block into two shells at once, each on a terminal of its
#     own, both windows running; then a Ctrl-C to the first: the server
#     moves what plays into a sink that goes, or records from its monitor,
#     onto its default sink and source, so the second paste's player must
#     play into a sink of its own, and its kestrune capture that sink's
#     monitor (after the first has ended, the second's streams must all be
#     on the one recipe's sink left, and none of the server's own sinks may
#     have an event: no stream of the recipe on the stand-in speakers, even
#     briefly); then a Ctrl-C to the second, after which both sinks must
#     be gone;
#   - the second block into shells that export, one ALSA_CONFIG_PATH, the
#     other ALSA_CONFIG_DIR, each pointing ALSA at a configuration of the
#     test's own that does not read XDG_CONFIG_HOME's alsa/asoundrc (the
#     system's alsa.conf, but for that): the recipe's devices must be read
#     all the same (kestrune's "Capture" line would otherwise switch on the
#     muted default source), its window closed;
#   - each block into zsh as it comes (its defaults and the system's zshrc,
#     so a `#` typed at its prompt starts no comment), its window closed.
#
# Each terminal closed while the window runs is closed again, in a new shell
# like it, once for each of HANGUP_GAPS_US, each time with a second hangup
# to the job at that gap after the first (the shell's) woke it: a closing
# terminal's two come at a gap that depends on the shell and the machine,
# and only one that falls in a short window, as the recipe's bash starts
# its cleanup, shows whether the recipe holds against it.
#
# Each shell is hostile to a recipe that goes through it: rm is aliased to
# `rm -i` (a cleanup that uses it waits on a question), other commands the
# blocks use are aliases or exported functions that say so loudly and fail,
# and BASH_ENV defines them for the non-interactive bashes it starts. Its
# HOME is a scratch folder, which the recipes must leave as it was (the
# second block's holds the cookie a desktop's clients leave there). Its
# terminal starts with SIGINT at its default, as a terminal emulator's.
#
# Each window must show the recipe's tone (both channels' traces moving);
# a closed one must end with status 0, and so must the paste. After each
# paste (after a Ctrl-C, with nothing more typed) nothing the recipe started
# may be left running in the shell's session, its temporary folder must be
# gone and its Xvfb must have removed its lock file. The second block must
# change no setting of the server: while its window runs and after each
# ending, the default sink is the one last set from outside, the default
# source the one it was, still muted; kestrune captures the monitor of a
# sink the recipe added (a sink not of the server's own) while the window
# runs, and none of the server's own sinks and sources has an event (a
# stream on it, however short, as kestrune's capture at its start; a mute
# or volume change); after each ending the server has the modules it had
# before the recipes, no more, and nothing plays. At the end the source
# tree holds the files it held before. The scratch source tree lies under
# a folder whose name holds a space.
#
# Usage: readme_recipe.sh <path of the kestrune binary>
# With KESTRUNE_WHOLE_KEEP set to a folder, the terminals' logs are copied
# there at the end (also on failure).
# The recipes run from the top of the scratch source tree, which holds what
# they use (tests/whole), where ./build/default/app/kestrune is this script
# as a stand-in: it starts the real binary on the recipe's DISPLAY, finds its
# window, judges the traces (kestrune_window.sh), then closes it as a window
# manager does, or waits for the terminal's Ctrl-C (or a SIGTERM or a
# SIGHUP, which end it as they end kestrune), as $work/ending says; with
# "quit" there, it starts nothing and ends with status 0 once the recipe's
# paplay has failed. Its own programs (kestrune's caches, pactl) use the
# test's HOME, not the shell's; the rest of the recipe's environment
# (XDG_CONFIG_HOME) reaches kestrune as the recipe gives it. In the second
# block's stage it also notes what the server shows while the window runs.
# The terminals and the shells are sessions of their own, ended
# with everything in them at the end. The first recipe's sound server is
# PulseAudio's: where it is not installed (a PipeWire desktop), the test
# exits 77 (skipped).
#
# Needs what live_window.sh needs, script and setsid (util-linux) and zsh;
# scripts/install-deps.sh installs it all.
set -euo pipefail

readonly SECTION='### Without a desktop or a sound card'
# The second block's: the recipe for a desktop whose sound server runs.
readonly DESKTOP_SECTION='### Seeing the test tone on a desktop'
# How long the paplay stand-in of player_ending_stage plays once the
# recipe's end has begun: as the sound file would, far longer than the
# cleanup may take.
readonly LONG_PLAY_S=60
# Room for each paste: building the tone maker, starting the servers, the
# window and its traces (TRACES_TIMEOUT_S at most) and the close.
readonly PASTE_TIMEOUT_S=60
# After a Ctrl-C the recipe's cleanup brings the prompt back within this.
readonly CLEANUP_TIMEOUT_S=10
# A recipe whose pulseaudio cannot start says so and ends within this
# (building the tone maker and making the sound come first).
readonly NO_SERVER_TIMEOUT_S=10
readonly NO_SERVER_LINE='No sound server: pulseaudio did not start (see above). The recipe stops here.'
readonly TRACES_FROM_MS=2000
readonly RECIPE_KESTRUNE=./build/default/app/kestrune
# The test's own server (the second block's "desktop"): its default sink,
# the sink the test makes the default while the first window runs, and two
# sources, the second the default.
readonly OTHER_SINK=other
readonly LATER_SINK=later
readonly FIRST_SOURCE=mic_first
readonly DEFAULT_SOURCE=mic_second
# Ctrl-C after Ctrl-C while the recipe cleans up: a double tap's gap, for
# CTRL_C_TAPS taps (longer than the cleanup takes).
readonly CTRL_C_GAP_S=0.02
readonly CTRL_C_TAPS=60
# What the second block prints above the lines that undo it by hand.
readonly UNDO_HEADER='Should this bash be killed'
# A closed terminal's two hangups reach the recipe's job as far apart as
# its shell takes to end (the shell's own first, then the kernel's): some
# tenths of a millisecond, more on a busy machine or after a shell with more
# to do as it ends. A recipe's bash that has not ignored hangups by the time
# the second comes can lose its cleanup to it (bash ends at once on a second
# terminating signal while it runs its EXIT trap, and runs its trap on HUP
# again inside it): a window of some tens of microseconds, later where the
# machine is busy, that the test meets at one gap or another. Each block's
# terminal is closed once for each of these gaps (microseconds after the
# first hangup woke the block's bash) with the second then.
readonly HANGUP_GAPS_US=(30 40 50 60 70 80 100 120 150 200 300 500)

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=virtual_display.sh
. "$here/virtual_display.sh"
# shellcheck source=kestrune_window.sh
. "$here/kestrune_window.sh"
# shellcheck source=private_sound_server.sh
. "$here/private_sound_server.sh"

# Prints the names of the server's sinks that the recipes added (those not
# in own_sinks, the test's own), a line each.
recipe_sinks() {
  pactl list short sinks | awk 'NR == FNR { own[$2]; next } !($2 in own) { print $2 }' \
    "$work/own_sinks" -
}

# Prints the names of the sources that the server's capture streams record
# from, a line each.
captured_sources() {
  local sources index
  sources=$(pactl list short sources || true)
  while read -r _ index _; do
    awk -v i="$index" '$1 == i { print $2 }' <<<"$sources"
  done < <(pactl list short source-outputs || true)
}

# Run by the stand-in once the second block's window shows the traces:
# prints what is wrong with the server then, a line each. Its default
# source must be the one in server_source, muted, and the capture streams
# (kestrune's) on monitors of the recipes' sinks alone.
server_while_running() {
  local expected default muted monitors captured source
  expected=$(cat "$work/server_source")
  default=$(pactl get-default-source || true)
  muted=$(LC_ALL=C pactl get-source-mute "$expected" || true)
  monitors=$(recipe_sinks | sed 's/$/.monitor/')
  captured=$(captured_sources)
  [ "$default" = "$expected" ] || echo "had the default source at $default while the window ran"
  [ "$muted" = "Mute: yes" ] || echo "had the default source unmuted while the window ran"
  [ -n "$captured" ] || echo "had kestrune capture nothing"
  while read -r source; do
    grep -qxF -- "$source" <<<"$monitors" \
      || echo "had kestrune capture $source, not a monitor of the recipe's sink"
  done <<<"$captured"
}

# As the recipe's kestrune: readme_recipe.sh --stand-in <binary> <work folder>
# (the folder holding the helpers; each paste's display goes to its displays
# file; "interrupt" in its ending file: once the window shows the traces, a
# line goes to ready and the terminal's Ctrl-C, or a SIGTERM, is awaited;
# "hold": nothing is started, its pid goes to held and a line to ready, and
# it ends with status 0 on a line from the FIFO release, or by a Ctrl-C;
# "quit": nothing is started, and once paplay_failed has a line the stand-in
# ends with status 0; else the window is closed once it shows the traces,
# after making the sink that sink_during names, if any, the server's
# default (and adding its name to sinks_set), and a line goes to runs).
# Where server_source names a source, what server_while_running prints
# goes to while_running once the window shows the traces.
if [ "${1:-}" = --stand-in ]; then
  exe=$2
  work=$3
  # Kestrune's own files (caches) and the stand-in's pactl stay out of the
  # pasting shell's HOME: that one is the recipe's to keep as it was.
  export HOME="$work/home"
  echo "${DISPLAY:-}" >>"$work/displays"
  if [ "$(cat "$work/ending")" = hold ]; then
    # Nothing started: its pid goes to held and a line to ready, then it
    # waits for a line from release (the window closed) or for a Ctrl-C.
    echo $$ >"$work/held"
    echo "held" >>"$work/ready"
    read -r _ <"$work/release" || true
    exit 0
  fi
  if [ "$(cat "$work/ending")" = quit ]; then
    deadline=$((SECONDS + PASTE_TIMEOUT_S))
    until [ -s "$work/paplay_failed" ]; do
      [ "$SECONDS" -lt "$deadline" ] || fail "the recipe's paplay was not started"
      sleep 0.1
    done
    # The player's loop ends as soon as its paplay has.
    sleep 0.5
    exit 0
  fi
  export QT_QPA_PLATFORM=xcb
  started_ns=$(date +%s%N)
  # As started from a prompt, kestrune takes the terminal's Ctrl-C (a
  # script's background commands would ignore it).
  (
    trap - INT
    exec "$exe"
  ) >"$work/app.log" 2>&1 &
  app_pid=$!
  # A SIGTERM or a SIGHUP (the terminal closed) ends the stand-in as it ends
  # kestrune, once kestrune has ended: the recipe's cleanup, which runs
  # once its kestrune has ended, must not meet a kestrune still running.
  # Further ones are ignored meanwhile: a closed terminal sends two hangups,
  # and the second would cut the wait short.
  trap 'trap "" TERM HUP; kill "$app_pid" 2>/dev/null; wait "$app_pid"; exit 143' TERM
  trap 'trap "" TERM HUP; kill -HUP "$app_pid" 2>/dev/null; wait "$app_pid"; exit 129' HUP
  kestrune_find_window
  wait_for_traces "$TRACES_FROM_MS"
  [ ! -s "$work/server_source" ] || server_while_running >>"$work/while_running"
  if [ "$(cat "$work/ending")" != interrupt ]; then
    if [ -s "$work/sink_during" ]; then
      pactl set-default-sink "$(cat "$work/sink_during")" || fail "cannot change the default sink"
      cat "$work/sink_during" >>"$work/sinks_set"
    fi
    kestrune_close
    echo "window on $DISPLAY showed both traces and closed" >>"$work/runs"
    exit 0
  fi
  # The Ctrl-C reaches kestrune and this script alike (the recipe's
  # foreground group); this script outlives it to see kestrune end, then
  # ends by it, as kestrune did.
  trap : INT
  echo "window on $DISPLAY showed both traces" >>"$work/ready"
  deadline=$((SECONDS + PASTE_TIMEOUT_S))
  while running "$app_pid"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no Ctrl-C ended kestrune within $PASTE_TIMEOUT_S s"
    # The Ctrl-C ends the sleep too.
    sleep 0.1 || true
  done
  status=0
  wait "$app_pid" || status=$?
  echo "$status" >>"$work/interrupted"
  trap - INT
  kill -INT $$
  exit 1
fi

exe=${1:?usage: readme_recipe.sh <path of the kestrune binary>}
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
sessions=()
problems=()
keys=""
shell_pid=""
terminal_pid=""

# Ends every process of the sessions given (the terminals', and the shells'
# with their jobs and what they started), politely first: Xvfb then removes
# its lock file. An interactive shell ignores SIGTERM.
end_sessions() {
  local signal stat line session pids ids=" $* "
  for signal in TERM KILL; do
    pids=()
    for stat in /proc/[0-9]*/stat; do
      read -r line 2>/dev/null <"$stat" || continue
      # After the name in parentheses: state, parent, group, session.
      read -r _ _ _ session _ <<<"${line##*) }"
      if [[ "$ids" == *" $session "* ]]; then
        pids+=("$(basename "$(dirname "$stat")")")
      fi
    done
    [ "${#pids[@]}" -gt 0 ] || break
    kill -"$signal" "${pids[@]}" 2>/dev/null || true
    sleep 0.5
  done
}
cleanup() {
  [ ${#sessions[@]} -eq 0 ] || end_sessions "${sessions[@]}"
  # The server's events are read up to the last check, the second block's
  # paste into zsh among them.
  [ -z "${events_pid:-}" ] || kill "$events_pid" 2>/dev/null || true
  if [ -n "${KESTRUNE_WHOLE_KEEP:-}" ]; then
    mkdir -p "$KESTRUNE_WHOLE_KEEP" && { cp "$work"/*.log "$KESTRUNE_WHOLE_KEEP"/ || true; }
  fi
  sound_server_stop
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

[ -x "$exe" ] || fail "no executable at '$exe'"
if ! command -v pulseaudio >/dev/null; then
  say "SKIPPED: the recipe runs PulseAudio's server, which is not installed here"
  exit 77
fi

# Prints the <n>th indented block under <section>, without its indent.
readme_block() {
  awk -v section="$1" -v wanted="$2" '
    $0 == section { inside = 1; next }
    !inside || /^$/ { next }
    /^#/ { exit }
    /^    / {
      if (!in_block) { block++; in_block = 1 }
      if (block == wanted) { sub(/^    /, ""); print }
      next
    }
    block == wanted { exit }
    { in_block = 0 }
  ' "$source_dir/README.md"
}
recipe=$(readme_block "$SECTION" 1)
[ -n "$recipe" ] || fail "README.md has no indented block under '$SECTION'"
grep -qF "$RECIPE_KESTRUNE" <<<"$recipe" \
  || fail "the recipe does not start $RECIPE_KESTRUNE: $recipe"

# The scratch source tree, under a folder whose name holds a space, and the
# stand-in where the build's kestrune lies (run by a bash that takes no
# function or BASH_ENV from the hostile shells).
tree="$work/a folder/kestrune"
mkdir -p "$tree/tests" "$tree/$(dirname "$RECIPE_KESTRUNE")"
cp -r "$source_dir/tests/whole" "$tree/tests/"
printf '#!/bin/sh\nexec bash -p "%s" --stand-in "%s" "%s"\n' "$here/readme_recipe.sh" "$exe" \
  "$work" >"$tree/$RECIPE_KESTRUNE"
chmod +x "$tree/$RECIPE_KESTRUNE"
(cd "$tree" && find . | sort) >"$work/tree_before"

build_helpers
cc -std=c11 -O1 -Wall -Wextra -Werror -o "$work/hang_up" "$here/hang_up.c" \
  || fail "cannot build the helper hang_up"
cc -std=c11 -O1 -Wall -Wextra -Werror -o "$work/freeze_before_exec" "$here/freeze_before_exec.c" \
  || fail "cannot build the helper freeze_before_exec"
isolate_environment
# The recipes' temporary folders go here, to be checked and removed.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
: >"$work/runs"
: >"$work/ready"
: >"$work/displays"
: >"$work/status"
: >"$work/interrupted"
: >"$work/hostile"
: >"$work/paplay_failed"
: >"$work/while_running"
mkfifo "$work/release"
# player_ending_stage's paplay: it ends at once, so that the player's loop
# starts one after another, until play_long exists; from then on it plays
# for LONG_PLAY_S, as a paplay of the sound file that nothing ended would.
mkdir "$work/fast_bin"
printf '#!/bin/sh\n[ ! -e %q ] || exec sleep %s\nexit 0\n' "$work/play_long" "$LONG_PLAY_S" \
  >"$work/fast_bin/paplay"
chmod +x "$work/fast_bin/paplay"

# The pasting shells' HOME, and what they are made of: an rc file that
# makes the shell hostile to anything going through it (also their
# BASH_ENV, so that a bash they start without -p is alike).
shell_home="$work/shell home"
mkdir -p "$shell_home"
{
  printf 'export hostile_log=%q\n' "$work/hostile"
  cat <<'EOF'
unset HISTFILE
hostile() {
  builtin echo "$1" >>"$hostile_log"
  builtin echo "HOSTILE: $1 went through the shell's alias or function" >&2
  return 1
}
export -f hostile
EOF
  for name in pactl paplay pulseaudio Xvfb setsid cc sleep bash; do
    printf '%s() { hostile %s; }\nexport -f %s\n' "$name" "$name" "$name"
  done
  echo 'shopt -s expand_aliases'
  # Root's default on some systems: a cleanup that goes through it waits on
  # a question, and keeps the folder unless each is answered y.
  echo "alias rm='rm -i'"
  for name in kill mktemp cat wait trap; do
    printf "alias %s='hostile %s'\n" "$name" "$name"
  done
} >"$work/hostile.bash"

# The pasting shells' own command, run on their terminals.
shell_command="bash --rcfile $(printf %q "$work/hostile.bash") --noprofile -i"
# zsh as it comes: its defaults and the system's zshrc, with an empty
# .zshrc of its own in ZDOTDIR (where it finds none, it offers to write
# one). So no interactivecomments: a `#` in a line typed at its prompt
# starts no comment.
mkdir "$work/zsh"
: >"$work/zsh/.zshrc"

lines() { grep -c . "$1" || true; }

# Each stage below types into a shell of its own; where the shell or a paste
# does not end in time, the stage records that and returns 1, and the shell
# is abandoned (ended with all it runs) for the next stage.

# Starts an interactive shell, the hostile bash (or what shell_command
# says), in the scratch tree, on a terminal of its own (script) that reads
# its keys from a FIFO this script holds open (fd keys), with SIGINT at its
# default, the scratch HOME and the environment assignments given; its
# output goes to $work/<name>.log. Sets terminal_pid, shell_pid and log,
# notes what HOME holds, and keeps the name, command and assignments (for
# paste_and_close_terminal, which starts more shells like it). Started in the
# background of this script (so not a group leader), setsid makes the new
# session in the same process: its id is the terminal's. The shell leads a
# session of its own with the recipe's jobs. A wide terminal keeps the typed
# lines whole in the log.
shell_start() {
  local name=$1
  shift
  shell_name=$name
  shell_kind=$shell_command
  shell_env=("$@")
  log="$work/$name.log"
  shell_pid=""
  home_listing >"$work/home_before"
  mkfifo "$work/$name.keys"
  exec {keys}<>"$work/$name.keys"
  (cd "$tree" && exec env --default-signal=INT -u XDG_CONFIG_HOME -u XDG_STATE_HOME \
    -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$shell_home" BASH_ENV="$work/hostile.bash" "$@" \
    TERM=dumb setsid script -qfec "stty cols 500; exec $shell_command" /dev/null \
    <"$work/$name.keys" >"$log" 2>&1) &
  terminal_pid=$!
  sessions+=("$terminal_pid")
  type_line "builtin echo \$\$ >\"$work/$name.pid\""
  local deadline=$((SECONDS + 10))
  until [ -s "$work/$name.pid" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      problems+=("the shell for $name did not start")
      return 1
    fi
    sleep 0.1
  done
  shell_pid=$(cat "$work/$name.pid")
  sessions+=("$shell_pid")
}

type_line() { printf '%s\n' "$1" >&"$keys"; }

# What the shells' HOME holds: each file and folder, its size and time.
home_listing() { find "$shell_home" -mindepth 1 -printf '%P %s %T@\n' | sort; }

# Adds to `problems` what the pastes into the shell changed in its HOME.
check_home() {
  local changed
  changed=$(home_listing | diff "$work/home_before" - | grep '^[<>]' || true)
  [ -z "$changed" ] \
    || problems+=("the pastes into $(basename "$log" .log) changed its HOME: $(paste -sd " " <<<"$changed")")
}

# Ends the shell, then checks its HOME.
shell_end() {
  type_line exit
  local deadline=$((SECONDS + 10))
  while running "$terminal_pid"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      problems+=("the shell did not end on exit")
      return 1
    fi
    sleep 0.1
  done
  wait "$terminal_pid" || true
  exec {keys}>&-
  check_home
}

shell_abandon() {
  {
    end_sessions "$terminal_pid" "$shell_pid"
    wait "$terminal_pid" || true
  } 2>/dev/null
  exec {keys}>&-
}

# Sets `left` to the processes of the shell's session other than the shell
# (pid and name), `children` to how many of them the shell started (its
# jobs; none once its prompt is back) and `child` to the last of these.
scan_session() {
  local stat line state parent session name
  left=()
  children=0
  child=""
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    read -r state parent _ session _ <<<"${line##*) }"
    if [ "$session" != "$shell_pid" ] || [ "$state" = Z ]; then continue; fi
    name=${line#*(}
    name=${name%)*}
    if [ "${line%% *}" != "$shell_pid" ]; then left+=("${line%% *} ($name)"); fi
    if [ "$parent" = "$shell_pid" ]; then
      children=$((children + 1))
      child=${line%% *}
    fi
  done
}

# Waits until the shell has no job left, CLEANUP_TIMEOUT_S at most; fails
# where one is left.
wait_for_prompt() {
  local started=$SECONDS
  scan_session
  while [ "$children" -gt 0 ] && [ "$((SECONDS - started))" -lt "$CLEANUP_TIMEOUT_S" ]; do
    sleep 0.2
    scan_session
  done
  [ "$children" -eq 0 ]
}

# Adds to `problems` what the last paste (<what>) left: processes in the
# shell's session (allowing a moment for those that end on their own),
# its folder in TMPDIR, a lock file of its Xvfb, a use of the shell's
# aliases or functions.
check_left_nothing() {
  local what=$1 n lock pid deadline=$((SECONDS + 2))
  scan_session
  while [ ${#left[@]} -gt 0 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    scan_session
  done
  [ ${#left[@]} -eq 0 ] || problems+=("$what left running: ${left[*]}")
  [ -z "$(ls -A "$TMPDIR")" ] || problems+=("$what left its folder: $(ls -A "$TMPDIR")")
  rm -rf "${TMPDIR:?}"/*
  n=$(tail -n 1 "$work/displays")
  lock="/tmp/.X${n#:}-lock"
  if [ -n "$n" ] && [ -e "$lock" ]; then
    pid=$(tr -d ' \n' <"$lock" 2>/dev/null || true)
    # A lock naming a process that runs is another X server's, on the
    # number this one freed.
    running "$pid" || problems+=("$what left $lock: its Xvfb did not end by itself")
  fi
  if [ -s "$work/hostile" ]; then
    problems+=("$what went through the shell's aliases or functions: $(paste -sd " " "$work/hostile")")
    : >"$work/hostile"
  fi
}

# Waits until <file> holds more than <count> lines, <timeout_s> at most;
# where it does not, adds <problem> to the problems and fails.
wait_for_lines() {
  local file=$1 count=$2 timeout_s=$3 problem=$4 started=$SECONDS
  until [ "$(lines "$file")" -gt "$count" ]; do
    if [ "$((SECONDS - started))" -ge "$timeout_s" ]; then
      problems+=("$problem")
      return 1
    fi
    sleep 0.2
  done
}

# Types <command> and a line that records its exit status; the stand-in
# ends as <ending> says (close: it closes the window; quit: it starts none;
# none: the recipe must end before it starts kestrune, which the stand-in
# would close). Waits until the status is recorded, <timeout_s> at most.
# Sets status and took_s.
paste_to_end() {
  local block=$1 what=$2 ending=$3 timeout_s=$4 statuses started=$SECONDS
  echo "$ending" >"$work/ending"
  statuses=$(lines "$work/status")
  type_line "$block"
  type_line "builtin echo \$? >>\"$work/status\""
  wait_for_lines "$work/status" "$statuses" "$timeout_s" "$what did not end within $timeout_s s" \
    || return 1
  status=$(tail -n 1 "$work/status")
  took_s=$((SECONDS - started))
}

# Pastes <block> and closes its window: it must show the traces, close,
# and leave nothing.
paste_and_close() {
  local block=$1 what=$2 runs
  runs=$(lines "$work/runs")
  paste_to_end "$block" "$what" close "$PASTE_TIMEOUT_S" || return 1
  [ "$(lines "$work/runs")" -gt "$runs" ] \
    || problems+=("$what: the window did not show both traces and close")
  [ "$status" -eq 0 ] || problems+=("$what ended with status $status, after the window closed")
  check_left_nothing "$what"
  say "$what: window on $(tail -n 1 "$work/displays") closed, recipe ended with status $status"
}

# Pastes <block> and waits until its window shows the traces, the stand-in
# awaiting a Ctrl-C.
paste_until_ready() {
  local block=$1 what=$2 ready
  echo interrupt >"$work/ending"
  ready=$(lines "$work/ready")
  type_line "$block"
  wait_for_lines "$work/ready" "$ready" "$PASTE_TIMEOUT_S" \
    "$what: no window showed the traces within $PASTE_TIMEOUT_S s"
}

# Pastes <block> and, once its window shows the traces, types Ctrl-C at the
# terminal (its line discipline sends SIGINT to the foreground group, and
# drops what was typed and not yet read), <taps> times CTRL_C_GAP_S apart;
# then, with nothing more typed, the shell's prompt must come back and
# nothing be left. With <slow_server> set, the test's sound server answers
# nothing during the first half of the taps, as a busy one may be slow: a
# cleanup's pactl then waits for it while the Ctrl-C keep coming.
paste_and_interrupt() {
  local block=$1 what=$2 taps=$3 slow_server=${4:-} started
  paste_until_ready "$block" "$what" || return 1
  started=$SECONDS
  [ -z "$slow_server" ] || sound_server_pause
  for ((tap = 0; tap < taps; tap++)); do
    [ "$tap" -eq 0 ] || sleep "$CTRL_C_GAP_S"
    printf '\003' >&"$keys"
    [ -z "$slow_server" ] || [ "$tap" -ne $((taps / 2)) ] || sound_server_resume
  done
  [ -z "$slow_server" ] || sound_server_resume
  if ! wait_for_prompt; then
    problems+=("$what: $CLEANUP_TIMEOUT_S s after Ctrl-C the shell still had $children jobs")
  else
    say "$what: Ctrl-C ($taps in all), kestrune ended with status" \
      "$(tail -n 1 "$work/interrupted"), the prompt was back within $((SECONDS - started + 1)) s"
  fi
  check_left_nothing "$what, after Ctrl-C,"
}

# Writes <block> to a script and runs it with `bash -e` from the shell,
# the stand-in ending as <ending> says (see paste_to_end).
run_as_script() {
  local block=$1 what=$2 ending=$3 timeout_s=$4
  printf '%s\n' "$block" >"$work/script.sh"
  paste_to_end "command bash -e \"$work/script.sh\"" "$what" "$ending" "$timeout_s"
}

# The first block, four times into one shell, the last time closing its
# terminal.
recipe_stage() {
  shell_start recipe || return 1
  paste_and_close "$recipe" "the recipe's first paste" || return 1
  paste_and_interrupt "$recipe" "the recipe's second paste" 1 || return 1
  paste_and_close "$recipe" "the recipe's third paste" || return 1
  paste_and_close_terminal "$recipe" "the recipe's last paste"
}

# The first block, its player's loop starting paplay after paplay, ended
# as one of them is between fork and exec.
player_stage_1() {
  shell_start player_1 "PATH=$work/fast_bin:$PATH" || return 1
  player_ending_stage "$recipe" "the recipe" || return 1
  shell_end
}

# The first block where pulseaudio exits at once, pasted and then run as a
# script with `bash -e`: it must say so in a line of its own (not the typed
# command's echo), end with a failure and leave nothing.
no_server_stage() {
  local runs said what offset
  mkdir "$work/no_server"
  printf '#!/bin/sh\nexit 1\n' >"$work/no_server/pulseaudio"
  chmod +x "$work/no_server/pulseaudio"
  shell_start no_server "PATH=$work/no_server:$PATH" || return 1
  for what in "the recipe without a server" "the recipe without a server, run with bash -e,"; do
    runs=$(lines "$work/runs")
    # What this run says comes after what the terminal showed so far.
    offset=$(($(stat -c %s "$log") + 1))
    if [[ "$what" == *"bash -e"* ]]; then
      run_as_script "$recipe" "$what" none "$NO_SERVER_TIMEOUT_S" || return 1
    else
      paste_to_end "$recipe" "$what" none "$NO_SERVER_TIMEOUT_S" || return 1
    fi
    said=$(tail -c "+$offset" "$log" | tr -d '\r' | grep -xF "$NO_SERVER_LINE" || true)
    [ -n "$said" ] || problems+=("$what did not say: $NO_SERVER_LINE")
    [ "$status" -ne 0 ] || problems+=("$what ended with status 0")
    [ "$(lines "$work/runs")" -eq "$runs" ] || problems+=("$what ran kestrune")
    check_left_nothing "$what"
    say "$what ended in $took_s s with status $status, saying: $said"
  done
  shell_end
}

# The events of the test's server (pactl subscribe) read so far.
events_checked=0

# Adds to `problems` what the test's server has not got back after <what>:
# its default sink as the stand-in last set it (if it did), its default
# source, muted, its own modules alone, nothing playing; and what was
# wrong while the window ran: what the stand-in saw, and any event on a
# sink or source of the test's own (a stream, however short, a mute or a
# volume).
check_server_as_before() {
  local what=$1 sink source muted modules inputs events event kind index name line
  local expected_sink=$OTHER_SINK
  [ ! -s "$work/sinks_set" ] || expected_sink=$(tail -n 1 "$work/sinks_set")
  sink=$(pactl get-default-sink)
  source=$(pactl get-default-source)
  muted=$(LC_ALL=C pactl get-source-mute "$DEFAULT_SOURCE")
  modules=$(pactl list short modules | sort | comm -13 "$work/own_modules" - | paste -sd " ")
  inputs=$(pactl list short sink-inputs)
  [ "$sink" = "$expected_sink" ] \
    || problems+=("$what left the default sink at $sink, not $expected_sink")
  [ "$source" = "$DEFAULT_SOURCE" ] || problems+=("$what left the default source at $source")
  [ "$muted" = "Mute: yes" ] || problems+=("$what left the default source unmuted")
  [ -z "$modules" ] || problems+=("$what left loaded: $modules")
  [ -z "$inputs" ] || problems+=("$what left playing: $inputs")
  while IFS= read -r line; do
    problems+=("$what $line")
  done <"$work/while_running"
  : >"$work/while_running"
  events=$(cat "$work/server_events.log")
  while read -r _ event _ kind index; do
    name=$(awk -v i="${index#\#}" '$1 == i { print $2 }' "$work/own_${kind}s")
    [ -z "$name" ] || echo "$kind $name $event"
  done < <(tail -n +"$((events_checked + 1))" <<<"$events" \
    | grep -E "^Event '[a-z]*' on (sink|source) #") | sort -u >"$work/touched"
  while read -r kind name event; do
    problems+=("$what touched the server's $kind $name (event $event)")
  done <"$work/touched"
  events_checked=$(grep -c . <<<"$events" || true)
}

# Prints the lines to undo it by hand that the last paste into the shell
# printed (under UNDO_HEADER).
printed_undo_lines() {
  tr -d '\r' <"$log" | awk -v header="$UNDO_HEADER" '
    index($0, header) == 1 { found = 1; lines = ""; next }
    found && /^  / { lines = lines $0 "\n"; next }
    { found = 0 }
    END { printf "%s", lines }'
}

# Pastes <block>, kills the block's bash with SIGKILL once its window shows
# the traces, then pastes the lines it printed to undo it by hand.
paste_kill_and_undo() {
  local block=$1 what=$2 undo
  paste_until_ready "$block" "$what" || return 1
  scan_session
  if [ "$children" -ne 1 ]; then
    problems+=("$what: the shell ran $children jobs, not the block's bash alone")
    return 1
  fi
  kill -KILL "$child"
  if ! wait_for_prompt; then
    problems+=("$what: $CLEANUP_TIMEOUT_S s after the block's bash was killed, the prompt was not back")
    return 1
  fi
  undo=$(printed_undo_lines)
  if [ -z "$undo" ]; then
    problems+=("$what: the block printed no lines under \"$UNDO_HEADER\" to undo it by hand")
    return 0
  fi
  paste_to_end "$undo" "$what: the lines to undo it" none "$CLEANUP_TIMEOUT_S" || return 1
  check_left_nothing "$what, undone by hand,"
  say "$what: the block's bash killed, the lines it printed undid it:" "$(paste -sd ";" <<<"$undo")"
}

# Pastes <block> and, once its window shows the traces, closes the terminal
# (ends the process that holds its master side, as a terminal emulator's
# window closed); <gap_us> microseconds after the first hangup woke the
# block's bash, the job gets the second (hang_up.c), as the kernel sends it
# once the shell has ended. The shell, its job
# and what the recipe started must end, and the recipe's cleanup must run
# all the same. The shell is gone then.
close_terminal_at() {
  local block=$1 what=$2 gap_us=$3 deadline
  paste_until_ready "$block" "$what" || return 1
  scan_session
  if [ "$children" -ne 1 ]; then
    problems+=("$what: the shell ran $children jobs, not the block's bash alone")
    return 1
  fi
  # The shell's job control made the block's bash its job's group leader.
  "$work/hang_up" "$terminal_pid" "$child" "$gap_us" \
    || problems+=("$what: the terminal was not closed as the test meant")
  wait "$terminal_pid" 2>/dev/null || true
  exec {keys}>&-
  deadline=$((SECONDS + CLEANUP_TIMEOUT_S))
  scan_session
  while [ ${#left[@]} -gt 0 ] || running "$shell_pid"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      problems+=("$what: $CLEANUP_TIMEOUT_S s after the terminal closed, its shell's session still ran")
      break
    fi
    sleep 0.2
    scan_session
  done
  check_left_nothing "$what, its terminal closed,"
  check_home
}

# Pastes <block> into the shell last started and closes its terminal while
# the window runs, then does the same in a new shell like it for each
# further gap of HANGUP_GAPS_US.
paste_and_close_terminal() {
  local block=$1 what=$2 name=$shell_name env=("${shell_env[@]}") shell_command=$shell_kind
  local gap_us tried=()
  for gap_us in "${HANGUP_GAPS_US[@]}"; do
    if [ ${#tried[@]} -gt 0 ]; then shell_start "$name-$gap_us" "${env[@]}" || return 1; fi
    close_terminal_at "$block" "$what (the second hangup $gap_us µs after the first)" "$gap_us" \
      || return 1
    tried+=("$gap_us")
  done
  say "$what: the terminal closed while the window ran, the second hangup" \
    "${tried[*]} µs after the first; each time its session ended"
}

# <block> pasted into a shell whose paplay (fast_bin) ends at once, so that
# the recipe's player starts one paplay after another, kestrune's stand-in
# holding; then, once one of the player's paplays has been stopped between
# its fork and its exec (freeze_before_exec), the recipe is ended by
# <ending> (close: the stand-in ends as a closed window; interrupt: a
# Ctrl-C at the terminal), every paplay started from then on plays for
# LONG_PLAY_S, and the stopped one goes on once the recipe's cleanup has
# begun (its bash ignores hangups) and had half a second to end the
# player. Whatever the moment the end lands on, the player must end with
# it: the prompt back within CLEANUP_TIMEOUT_S, nothing of the recipe's
# left.
player_ending_stage() {
  local block=$1 what=$2 ending recipe_bash held player frozen child_pid ignored tries said
  for ending in close interrupt; do
    said="$what, ended ($ending) as its player's next paplay was between fork and exec,"
    local problems_before=${#problems[@]}
    echo hold >"$work/ending"
    local ready
    ready=$(lines "$work/ready")
    type_line "$block"
    wait_for_lines "$work/ready" "$ready" "$PASTE_TIMEOUT_S" \
      "$what: the recipe did not reach kestrune within $PASTE_TIMEOUT_S s" || return 1
    scan_session
    if [ "$children" -ne 1 ]; then
      problems+=("$what: the shell ran $children jobs, not the block's bash alone")
      return 1
    fi
    recipe_bash=$child
    held=$(cat "$work/held")
    player=""
    for child_pid in $(cat "/proc/$recipe_bash/task/$recipe_bash/children" 2>/dev/null); do
      if [ "$child_pid" != "$held" ] && [ "$(cat "/proc/$child_pid/comm" 2>/dev/null)" = bash ]; then
        player=$child_pid
      fi
    done
    if [ -z "$player" ]; then
      problems+=("$what: no player's loop (a bash) ran beside kestrune")
      return 1
    fi
    if ! frozen=$("$work/freeze_before_exec" "$player" 10); then
      problems+=("$what: none of the player's paplays was caught between fork and exec")
      return 1
    fi
    : >"$work/play_long"
    if [ "$ending" = close ]; then echo >"$work/release"; else printf '\003' >&"$keys"; fi
    for ((tries = 0; tries < 50; tries++)); do
      ignored=$(awk '$1 == "SigIgn:" { print $2 }' "/proc/$recipe_bash/status" 2>/dev/null) || break
      [ -n "$ignored" ] && (((0x$ignored & 1) == 0)) || break
      sleep 0.1
    done
    sleep 0.5
    kill -CONT "$frozen" 2>/dev/null || true
    wait_for_prompt \
      || problems+=("$said $CLEANUP_TIMEOUT_S s later the shell still had $children jobs")
    check_left_nothing "$said"
    rm -f "$work/play_long"
    [ "${#problems[@]}" -gt "$problems_before" ] || say "$said the prompt was back, nothing left"
  done
}

# The second block into one shell, against a server of the test's own with
# two sinks and two sources, with the test's display.
running_server_stage() {
  local variant real_paplay
  variant=$(readme_block "$DESKTOP_SECTION" 1)
  if [ -z "$variant" ] || ! grep -qF "$RECIPE_KESTRUNE" <<<"$variant"; then
    problems+=("README.md gives no second block that starts $RECIPE_KESTRUNE with a sound server that runs")
    return 0
  fi
  sound_server_start_idle "$work" "$OTHER_SINK" || fail "the test's sound server did not start"
  if ! {
    pactl load-module module-null-sink sink_name="$LATER_SINK" >/dev/null \
      && pactl load-module module-null-source source_name="$FIRST_SOURCE" >/dev/null \
      && pactl load-module module-null-source source_name="$DEFAULT_SOURCE" >/dev/null \
      && pactl set-default-source "$DEFAULT_SOURCE"
  }; then
    fail "cannot set up the test's sound server"
  fi
  # The default source muted, as a user leaves a microphone. From then
  # on, the server's events on its sources (each capture stream's start
  # and end, kestrune's short one at its start too, each mute and volume)
  # go to server_events.log, which check_server_as_before reads.
  pactl set-source-mute "$DEFAULT_SOURCE" 1 || fail "cannot mute the test's default source"
  pactl list short sinks >"$work/own_sinks"
  pactl list short sources >"$work/own_sources"
  pactl list short modules | sort >"$work/own_modules"
  LC_ALL=C pactl subscribe >"$work/server_events.log" &
  events_pid=$!
  # Connected once it reports a client (pactl's own) coming.
  until [ -s "$work/server_events.log" ]; do
    running "$events_pid" || fail "pactl subscribe ended"
    pactl info >/dev/null
    sleep 0.1
  done
  echo "$DEFAULT_SOURCE" >"$work/server_source"
  virtual_display_start "$work"
  # A desktop's clients leave a cookie in HOME.
  mkdir -p "$shell_home/.config/pulse"
  head -c 256 /dev/urandom >"$shell_home/.config/pulse/cookie"
  # A paplay that fails at once where $work/paplay_fails exists.
  real_paplay=$(command -v paplay)
  mkdir "$work/bin"
  printf '#!/bin/sh\nif [ -e %q ]; then echo failed >>%q; exit 1; fi\nexec %q "$@"\n' \
    "$work/paplay_fails" "$work/paplay_failed" "$real_paplay" >"$work/bin/paplay"
  chmod +x "$work/bin/paplay"
  shell_start running_server "PATH=$work/bin:$PATH" || return 1

  echo "$LATER_SINK" >"$work/sink_during"
  paste_and_close "$variant" "the second block's first paste" || return 1
  rm "$work/sink_during"
  check_server_as_before "the second block's first paste"

  paste_and_interrupt "$variant" "the second block's second paste" "$CTRL_C_TAPS" slow || return 1
  check_server_as_before "the second block's second paste, after Ctrl-C,"

  : >"$work/paplay_fails"
  run_as_script "$variant" "the second block run with bash -e, its player ended," quit \
    "$PASTE_TIMEOUT_S" || return 1
  rm "$work/paplay_fails"
  [ "$status" -eq 0 ] \
    || problems+=("the second block run with bash -e, its player ended, ended with status $status")
  check_left_nothing "the second block run with bash -e, its player ended,"
  check_server_as_before "the second block run with bash -e, its player ended,"
  say "the second block run with bash -e ended with status $status, its player having ended"

  paste_kill_and_undo "$variant" "the second block's fourth paste" || return 1
  check_server_as_before "the second block's fourth paste, undone by hand,"

  paste_and_close_terminal "$variant" "the second block's last paste" || return 1
  check_server_as_before "the second block's last paste, its terminal closed,"

  shell_start player_2 "PATH=$work/fast_bin:$PATH" || return 1
  player_ending_stage "$variant" "the second block" || return 1
  check_server_as_before "the second block, ended as its player's paplay was between fork and exec,"
  shell_end

  two_at_once_stage "$variant" || return 1
  alsa_config_stage "$variant"
}

# The shells started so far that a stage keeps for later, by slot: their
# terminal's keys, log, shell and terminal.
declare -A kept_keys=() kept_log=() kept_shell=() kept_terminal=()

# Keeps the shell last started under <slot>.
shell_keep() {
  kept_keys[$1]=$keys
  kept_log[$1]=$log
  kept_shell[$1]=$shell_pid
  kept_terminal[$1]=$terminal_pid
}

# Types into the shell kept under <slot> from then on.
shell_use() {
  keys=${kept_keys[$1]}
  log=${kept_log[$1]}
  shell_pid=${kept_shell[$1]}
  terminal_pid=${kept_terminal[$1]}
}

# Abandons each shell kept (see shell_abandon) and forgets them.
shell_abandon_kept() {
  local slot
  for slot in "${!kept_keys[@]}"; do
    shell_use "$slot"
    shell_abandon
  done
  kept_keys=() kept_log=() kept_shell=() kept_terminal=()
}

# <block> pasted into two shells, each on a terminal of its own, both
# windows running, then a Ctrl-C typed at the first. Once the first has
# ended, its sink unloaded, the one recipe's sink left must hold the
# second's streams: its player's (if one plays then) and its kestrune's
# capture, on its monitor. The server's events (check_server_as_before)
# show whether a stream of the recipe came onto the server's own sinks and
# sources, as the server moves what plays into a sink it unloads, or
# records from its monitor, onto its defaults. Then a Ctrl-C ends the
# second.
two_at_once_stage() {
  local block=$1 what="the second block pasted twice at once" sinks inputs captured folders
  local first_sink undo unload own_module tries
  shell_start at_once_first "PATH=$work/bin:$PATH" || return 1
  shell_keep first
  if ! paste_until_ready "$block" "$what, the first paste"; then
    shell_abandon_kept
    return 1
  fi
  first_sink=$(recipe_sinks)
  shell_start at_once_second "PATH=$work/bin:$PATH" || { shell_abandon_kept; return 1; }
  shell_keep second
  if ! paste_until_ready "$block" "$what, the second paste"; then
    shell_abandon_kept
    return 1
  fi
  shell_use first
  printf '\003' >&"$keys"
  if ! wait_for_prompt; then
    problems+=("$what: $CLEANUP_TIMEOUT_S s after Ctrl-C the first shell still had $children jobs")
    shell_abandon_kept
    return 1
  fi
  scan_session
  [ ${#left[@]} -eq 0 ] || problems+=("$what: the first paste left running: ${left[*]}")
  # The first paste's lines to undo it by hand, pasted after its cleanup
  # while the second runs: they must leave the second's sink, player and
  # capture alone, and a sink of the user's whose name starts with the
  # first's. Their unload names the first's sink: a module number alone
  # may, on a server that gives a freed number to the next module loaded,
  # name another's.
  undo=$(printed_undo_lines)
  unload=$(grep -F unload-module <<<"$undo" || true)
  if [ "$(grep -c . <<<"$first_sink")" -ne 1 ]; then
    problems+=("$what: with the first paste alone, the recipes' sinks were: $(paste -sd " " \
      <<<"${first_sink:-none}")")
  elif ! own_module=$(pactl load-module module-null-sink sink_name="${first_sink}_mine"); then
    problems+=("$what: cannot load the test's sink ${first_sink}_mine")
  else
    if [ -z "$unload" ] || grep -qvwF -- "$first_sink" <<<"$unload"; then
      problems+=("$what: the first paste's line to unload its sink does not name $first_sink: $unload")
    fi
    paste_to_end "$undo" "$what: the first paste's lines to undo it, after its cleanup," none \
      "$CLEANUP_TIMEOUT_S" || { shell_abandon_kept; return 1; }
    pactl list short sinks | awk '{ print $2 }' | grep -qxF -- "${first_sink}_mine" \
      || problems+=("$what: the first paste's lines to undo it unloaded the sink ${first_sink}_mine")
    pactl unload-module "$own_module" 2>/dev/null || true
  fi
  # The second's player, a paplay at a time, plays into its sink.
  for ((tries = 0; tries < 30; tries++)); do
    inputs=$(pactl list short sink-inputs)
    [ -z "$inputs" ] || break
    sleep 0.1
  done
  [ -n "$inputs" ] \
    || problems+=("$what: after the first paste's lines to undo it, the second's player played nothing")
  folders=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -printf '%f\n')
  [ "$(grep -c . <<<"$folders")" -eq 1 ] \
    || problems+=("$what: with the second running, TMPDIR held: $(paste -sd " " <<<"$folders")")
  sinks=$(recipe_sinks)
  inputs=$(pactl list short sinks | awk 'NR == FNR { sink[$1] = $2; next } { print sink[$2] }' \
    - <(pactl list short sink-inputs) | sort -u)
  captured=$(captured_sources | sort -u)
  if [ "$(grep -c . <<<"$sinks")" -ne 1 ]; then
    problems+=("$what: with the first ended, the recipes' sinks were: $(paste -sd " " <<<"$sinks")")
  else
    [ -z "$inputs" ] || [ "$inputs" = "$sinks" ] \
      || problems+=("$what: with the first ended, the second's tone played into $(paste -sd " " \
        <<<"$inputs"), not $sinks alone")
    [ "$captured" = "$sinks.monitor" ] \
      || problems+=("$what: with the first ended, the second's kestrune captured $(paste -sd " " \
        <<<"${captured:-nothing}"), not $sinks.monitor")
  fi
  shell_end
  shell_use second
  printf '\003' >&"$keys"
  if ! wait_for_prompt; then
    problems+=("$what: $CLEANUP_TIMEOUT_S s after Ctrl-C the second shell still had $children jobs")
    shell_abandon_kept
    return 1
  fi
  check_left_nothing "$what, both ended,"
  check_server_as_before "$what"
  shell_end
  kept_keys=() kept_log=() kept_shell=() kept_terminal=()
  say "$what: the first ended with a Ctrl-C while the second ran, then the second"
}

# <block> pasted into shells that point ALSA at a configuration of the
# test's own that reads no asoundrc from XDG_CONFIG_HOME (as an alsa-lib
# older than that file): the system's alsa.conf but for that, named by
# ALSA_CONFIG_PATH in one shell and, its other files the system's, in the
# folder named by ALSA_CONFIG_DIR in the other. Its window closed, the
# recipe's devices must have been read all the same: its "Capture" line
# otherwise switches on the server's default source.
alsa_config_stage() {
  local block=$1 system=/usr/share/alsa top="$work/alsa_top" entry assignment n=0
  if ! grep -q XDG_CONFIG_HOME "$system/alsa.conf"; then
    problems+=("$system/alsa.conf does not read XDG_CONFIG_HOME's alsa/asoundrc")
    return 0
  fi
  mkdir "$top"
  for entry in "$system"/*; do
    [ "$entry" = "$system/alsa.conf" ] || ln -s "$entry" "$top/"
  done
  sed 's/XDG_CONFIG_HOME/KESTRUNE_TEST_UNSET/g' "$system/alsa.conf" >"$top/alsa.conf"
  for assignment in "ALSA_CONFIG_PATH=$top/alsa.conf" "ALSA_CONFIG_DIR=$top"; do
    n=$((n + 1))
    shell_start "alsa_config_$n" "$assignment" "PATH=$work/bin:$PATH" || return 1
    paste_and_close "$block" "the second block pasted where ${assignment%%=*} is exported" \
      || return 1
    check_server_as_before "the second block pasted where ${assignment%%=*} is exported"
    shell_end
  done
}

# The README's <n>th block pasted into zsh, its window closed; the
# environment assignments given go to zsh.
zsh_stage() {
  local n=$1 block what shell_command="zsh -i"
  shift
  what="the README's block $n pasted into zsh"
  if [ "$n" -eq 1 ]; then block=$(readme_block "$SECTION" 1); else
    block=$(readme_block "$DESKTOP_SECTION" 1)
  fi
  [ -n "$block" ] || return 0
  shell_start "zsh_block_$n" "ZDOTDIR=$work/zsh" "$@" || return 1
  paste_and_close "$block" "$what" || return 1
  [ "$n" -eq 1 ] || check_server_as_before "$what"
  shell_end
}

recipe_stage || shell_abandon
player_stage_1 || shell_abandon
no_server_stage || shell_abandon
zsh_stage 1 || shell_abandon
running_server_stage || shell_abandon
# The second block against the server and display running_server_stage
# started, if it got that far.
if [ -n "${sound_server_kind:-}" ]; then
  zsh_stage 2 "PATH=$work/bin:$PATH" || shell_abandon
fi

(cd "$tree" && find . | sort) >"$work/tree_after"
added=$(comm -13 "$work/tree_before" "$work/tree_after")
removed=$(comm -23 "$work/tree_before" "$work/tree_after")
[ -z "$added" ] || problems+=("the recipes left in the source tree: $(paste -sd " " <<<"$added")")
[ -z "$removed" ] \
  || problems+=("the recipes removed from the source tree: $(paste -sd " " <<<"$removed")")
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'readme_recipe: FAIL: %s\n' "${problems[@]}" >&2
  for log in "$work"/*.log; do
    echo "--- $(basename "$log") ---" >&2
    tr -d '\r' <"$log" >&2
  done
  exit 1
fi
say "each window showed both traces; after each close, each Ctrl-C, the undo by hand and the" \
  "terminal's close nothing was left, the server had its defaults back, and the source tree and" \
  "HOME stayed as they were"
