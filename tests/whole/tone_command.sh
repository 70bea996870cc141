#!/usr/bin/env bash
# The README's command for the test tone (the indented line under "Seeing the
# test tone", `make tone`), taken from README.md as it stands and typed into
# interactive shells, each on a terminal of its own (script), as a user types
# it at a prompt, with that shell's job control. The shells run in a scratch
# copy of the source tree (its Makefile and scripts, under a folder whose
# name holds a space) whose build steps are stand-ins: install-deps.sh notes
# its purpose, cmake does nothing, or builds for a minute while build_slow
# exists; the build folder holds the real kestrune and stereo_tone. Endings:
#
#   - the window closed (status 0), on the display the shell names, and on
#     the command's own virtual X server where the shell names none (the
#     line it prints must name that display: the window is sought there),
#     where Ctrl-C and SIGTERM to the job's group while the window runs
#     must also end it;
#   - Ctrl-C at the terminal while the window runs (once, and five times
#     in a row), and during the build;
#   - SIGTERM to make, to show-tone.sh and to the job's process group, and
#     SIGKILL to make and to show-tone.sh, while the window runs;
#   - RANDOM_ROUNDS endings at a random moment of the command's start (from
#     the typed line to the window's first picture), with and without a
#     display named: Ctrl-C (once, or three times), SIGTERM to the job's
#     group, or SIGKILL to show-tone.sh;
#   - the terminal closed while the window runs, the second hangup a closing
#     terminal sends coming HANGUP_GAPS_US after the first;
#   - two at once, the first ended by Ctrl-C while the second runs on (its
#     traces must still move, its window then closed);
#   - from zsh as it comes, and from a script run with `bash -e`.
#
# Each window must show both traces, its device list a name and its line
# list none. After each ending the prompt must be back within
# PROMPT_LIMIT_MS, and by then nothing the command started may run; TMPDIR
# (the test's own, its name holding a space) must hold nothing, but after a
# SIGKILL to show-tone.sh its folder (kestrune-tone.*); no line the command
# printed may name one of its processes by number, and Kestrune may not say
# that its display went; a virtual X server of its own must have removed its
# lock file. A stand-in user's PulseAudio server
# (its socket in the runtime folder the shells name) must see no client
# connect while the command runs, and keep its modules, its default sink
# and source and its muted source; where PulseAudio's server is not
# installed, these checks are left out. The shells' HOME and the scratch
# tree must stay as they were.
#
# Each shell is hostile to a script that goes through it: commands the
# script uses are aliases, or exported functions that say so loudly and
# fail, and BASH_ENV defines them for the bashes it starts. Its terminal
# starts with SIGINT at its default, as a terminal emulator's.
#
# Usage: tone_command.sh <kestrune binary> <stereo_tone binary>
# On failure every terminal's log is printed whole; with KESTRUNE_WHOLE_KEEP
# set to a folder, the logs and pictures are also copied there.
# Needs what live_window.sh needs, script and setsid (util-linux) and zsh;
# scripts/install-deps.sh installs it all.
set -euo pipefail

readonly SECTION='### Seeing the test tone'
# The README's promise: the prompt is back within two seconds of the ending.
readonly PROMPT_LIMIT_MS=2000
# From the typed line to the window showing both traces.
readonly START_TIMEOUT_S=40
readonly TRACES_FROM_MS=1500
readonly RANDOM_ROUNDS=12
readonly HANGUP_GAPS_US=(50 300)
readonly FOLDER_PATTERN='kestrune-tone.*'
# A list showing a name has far more marks than this; an empty one none.
readonly MAX_EMPTY_MARKS=2
readonly EXPECTED_COMMAND='make tone'

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=virtual_display.sh
. "$here/virtual_display.sh"
# shellcheck source=kestrune_window.sh
. "$here/kestrune_window.sh"
# shellcheck source=private_sound_server.sh
. "$here/private_sound_server.sh"

exe=${1:?usage: tone_command.sh <kestrune binary> <stereo_tone binary>}
tone=${2:?usage: tone_command.sh <kestrune binary> <stereo_tone binary>}
exe=$(realpath "$exe")
tone=$(realpath "$tone")
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
sessions=()
problems=()
keys=""
shell_pid=""
terminal_pid=""
events_pid=""
server=""

# Ends every process of the sessions given (the terminals', and the shells'
# with their jobs and what they started), politely first.
end_sessions() {
  local signal stat line session pids ids=" $* "
  for signal in TERM KILL; do
    pids=()
    for stat in /proc/[0-9]*/stat; do
      read -r line 2>/dev/null <"$stat" || continue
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
  local status=$? log
  [ ${#sessions[@]} -eq 0 ] || end_sessions "${sessions[@]}"
  [ -z "$events_pid" ] || kill "$events_pid" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    # What was found before a check that stopped the test.
    [ "${#problems[@]}" -eq 0 ] || printf 'tone_command: FAIL: %s\n' "${problems[@]}" >&2
    for log in "$work"/*.log; do
      [ -e "$log" ] || continue
      echo "--- $(basename "$log") ---" >&2
      tr -d '\r' <"$log" >&2
    done
  fi
  if [ -n "${KESTRUNE_WHOLE_KEEP:-}" ]; then
    mkdir -p "$KESTRUNE_WHOLE_KEEP" \
      && { cp "$work"/*.log "$work"/*.ppm "$KESTRUNE_WHOLE_KEEP"/ 2>/dev/null || true; }
  fi
  sound_server_stop
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

[ -x "$exe" ] || fail "no executable at '$exe'"
[ -x "$tone" ] || fail "no executable at '$tone'"

# Prints the first indented block under SECTION, without its indent.
readme_block() {
  awk -v section="$SECTION" '
    $0 == section { inside = 1; next }
    !inside || /^$/ { next }
    /^#/ { exit }
    /^    / { found = 1; sub(/^    /, ""); print; next }
    found { exit }
  ' "$source_dir/README.md"
}
command_line=$(readme_block)
[ -n "$command_line" ] || fail "README.md gives no command under '$SECTION'"
[ "$command_line" = "$EXPECTED_COMMAND" ] \
  || fail "the README's command under '$SECTION' is not '$EXPECTED_COMMAND': $command_line"

build_helpers
cc -std=c11 -O1 -Wall -Wextra -Werror -o "$work/hang_up" "$here/hang_up.c" \
  || fail "cannot build the helper hang_up"
isolate_environment

# The scratch source tree, its build steps stood in for.
tree="$work/a folder/kestrune"
mkdir -p "$tree/build/default/app" "$work/bin"
cp -- "$source_dir/Makefile" "$tree/"
cp -R -- "$source_dir/scripts" "$tree/"
printf '#!/bin/sh\necho "$1" >>%q\n' "$work/installs" >"$tree/scripts/install-deps.sh"
ln -s "$exe" "$tree/build/default/app/kestrune"
ln -s "$tone" "$tree/build/default/app/stereo_tone"
cat >"$work/bin/cmake" <<STAND_IN
#!/bin/sh
# The build's stand-in: builds for a minute while build_slow exists.
case " \$* " in
  *" --build "*) [ ! -e $(printf %q "$work/build_slow") ] || { echo building >>$(printf %q "$work/building"); exec sleep 60; } ;;
esac
exit 0
STAND_IN
chmod +x "$tree/scripts/install-deps.sh" "$work/bin/cmake"
(cd "$tree" && find . | sort) >"$work/tree_before"

# The command's temporary folders go here, to be checked and removed.
tmp="$work/tmp dir"
mkdir -p "$tmp"
: >"$work/status"
: >"$work/hostile"
: >"$work/installs"
: >"$work/building"

# The shells' HOME, and what makes them hostile (also their BASH_ENV, so
# that a bash they start is alike, where it reads it).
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
  for name in setpriv mktemp mkfifo mkdir Xvfb kill sleep cat env bash; do
    printf '%s() { hostile %s; }\nexport -f %s\n' "$name" "$name" "$name"
  done
  echo 'shopt -s expand_aliases'
  echo "alias rm='rm -i'"
  for name in kill mktemp cat wait trap; do
    printf "alias %s='hostile %s'\n" "$name" "$name"
  done
} >"$work/hostile.bash"
shell_command="bash --rcfile $(printf %q "$work/hostile.bash") --noprofile -i"
# zsh as it comes: its defaults and the system's zshrc, an empty .zshrc.
mkdir "$work/zsh"
: >"$work/zsh/.zshrc"

lines() { grep -c . "$1" || true; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- The stand-in user's sound server -------------------------------------

# Each pactl call of the test's is counted: the server's client events are
# those calls', and any other is the command's.
own_pactl() {
  echo pactl >>"$work/own_clients"
  pactl "$@"
}
new_clients() { grep -c "^Event 'new' on client" "$work/server_events.log" || true; }
# What the test keeps of the server: modules, defaults, each source's mute.
server_state() {
  local source
  own_pactl list short modules | awk '{ print $2, $3 }' | sort
  echo "default sink: $(own_pactl get-default-sink)"
  echo "default source: $(own_pactl get-default-source)"
  for source in $(own_pactl list short sources | awk '{ print $2 }'); do
    echo "$source: $(LC_ALL=C own_pactl get-source-mute "$source")"
  done
}
if command -v pulseaudio >/dev/null && sound_server_start_idle "$work" speakers; then
  server=pulseaudio
  pactl load-module module-null-source source_name=mic >/dev/null \
    && pactl set-default-source mic && pactl set-source-mute mic 1 \
    || fail "cannot set up the test's sound server"
  LC_ALL=C pactl subscribe >"$work/server_events.log" &
  events_pid=$!
  until [ -s "$work/server_events.log" ]; do
    running "$events_pid" || fail "pactl subscribe ended"
    pactl info >/dev/null
    sleep 0.1
  done
  sleep 0.5
  : >"$work/own_clients"
  clients_before=$(new_clients)
  server_state >"$work/server_before"
  grep -qx 'mic: Mute: yes' "$work/server_before" || fail "the test's source is not muted"
else
  say "PulseAudio's server is not installed or does not start here: the sound server's checks are left out"
fi

# Adds to `problems` what <what> did to the server: a client other than the
# test's own connected, or its state changed.
check_server() {
  local what=$1 expected count deadline
  [ -n "$server" ] || return 0
  expected=$((clients_before + $(lines "$work/own_clients")))
  deadline=$((SECONDS + 5))
  count=$(new_clients)
  while [ "$count" -lt "$expected" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    count=$(new_clients)
  done
  sleep 0.3
  count=$(new_clients)
  if [ "$count" -gt "$expected" ]; then
    problems+=("$what: $((count - expected)) client(s) connected to the user's sound server")
    clients_before=$((clients_before + count - expected))
  fi
  server_state >"$work/server_now"
  diff -q "$work/server_before" "$work/server_now" >/dev/null \
    || problems+=("$what changed the user's sound server: $(diff "$work/server_before" \
      "$work/server_now" | grep '^[<>]' | paste -sd ' ')")
}

# --- Shells on terminals of their own --------------------------------------

declare -A seen_pids=()

# Starts an interactive shell (the hostile bash, or what shell_command
# says) in the scratch tree, on a terminal of its own (script) that reads
# its keys from a FIFO this script holds open (fd keys), with SIGINT at its
# default, the scratch HOME and TMPDIR, and the environment assignments
# given (`-u NAME` unsets NAME); its output goes to $work/<name>.log. Sets
# terminal_pid, shell_pid and log. setsid makes the terminal's session in
# the same process: its id is the terminal's. The shell leads a session of
# its own with its jobs.
shell_start() {
  local name=$1
  shift
  shell_name=$name
  shell_env=("$@")
  log="$work/$name.log"
  shell_pid=""
  home_listing >"$work/home_before"
  mkfifo "$work/$name.keys"
  exec {keys}<>"$work/$name.keys"
  (cd "$tree" && exec env --default-signal=INT -u XDG_CONFIG_HOME -u XDG_STATE_HOME \
    -u XDG_CACHE_HOME -u XDG_DATA_HOME -u PULSE_SERVER "$@" HOME="$shell_home" TMPDIR="$tmp" \
    BASH_ENV="$work/hostile.bash" PATH="$work/bin:$PATH" TERM=dumb setsid script -qfec "stty cols 500; exec $shell_command" /dev/null \
    <"$work/$name.keys" >"$log" 2>&1) &
  terminal_pid=$!
  sessions+=("$terminal_pid")
  type_line "builtin echo \$\$ >\"$work/$name.pid\""
  local deadline=$((SECONDS + 10))
  until [ -s "$work/$name.pid" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the shell for $name did not start"
    sleep 0.1
  done
  shell_pid=$(cat "$work/$name.pid")
  sessions+=("$shell_pid")
}

type_line() { printf '%s\n' "$1" >&"$keys"; }

home_listing() { find "$shell_home" -mindepth 1 -printf '%P %s %T@\n' | sort; }

check_home() {
  local changed
  changed=$(home_listing | diff "$work/home_before" - | grep '^[<>]' || true)
  [ -z "$changed" ] \
    || problems+=("the commands in $shell_name changed its HOME: $(paste -sd " " <<<"$changed")")
}

shell_end() {
  type_line exit
  local deadline=$((SECONDS + 10))
  while running "$terminal_pid"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the shell $shell_name did not end on exit"
    sleep 0.1
  done
  wait "$terminal_pid" || true
  exec {keys}>&-
  check_home
}

# The kept shells, by slot: their terminal's keys, log, shell, terminal, name.
declare -A kept=()
shell_keep() { kept[$1]="$keys $terminal_pid $shell_pid $shell_name"; }
shell_use() {
  read -r keys terminal_pid shell_pid shell_name <<<"${kept[$1]}"
  log="$work/$shell_name.log"
}

# Sets `left` to the processes of the shell's session other than the shell
# (pid and name), `children` to how many the shell runs (its jobs), and
# make_pid, script_pid (make's child) and kestrune_pid to those of the
# command's, where they run. Every process seen goes into seen_pids.
scan_session() {
  local stat line state parent session name pid
  left=()
  children=0
  make_pid="" script_pid="" kestrune_pid=""
  local -A parent_of=()
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    read -r state parent _ session _ <<<"${line##*) }"
    if [ "$session" != "$shell_pid" ] || [ "$state" = Z ]; then continue; fi
    pid=${line%% *}
    name=${line#*(}
    name=${name%)*}
    [ "$pid" = "$shell_pid" ] && continue
    left+=("$pid ($name)")
    seen_pids[$pid]=1
    parent_of[$pid]=$parent
    [ "$parent" != "$shell_pid" ] || children=$((children + 1))
    case $name in
      make) make_pid=$pid ;;
      kestrune) kestrune_pid=$pid ;;
    esac
  done
  for pid in "${!parent_of[@]}"; do
    if [ -n "$make_pid" ] && [ "${parent_of[$pid]}" = "$make_pid" ] \
      && grep -qa 'show-tone\.sh' "/proc/$pid/cmdline" 2>/dev/null; then
      script_pid=$pid
    fi
  done
}

# --- One run of the command -------------------------------------------------

# Types the command (or <line>) into the shell; notes where its output
# starts and when it was typed.
run_command() {
  local line=${1:-$command_line}
  output_from=$(($(stat -c %s "$log") + 1))
  seen_pids=()
  typed_ms=$(now_ms)
  started_ns=$(date +%s%N)
  type_line "$line"
}

# The display the command's window is on: the one it names in its line
# where it started a virtual X server of its own, else the shell's.
command_display() {
  tr -d '\r' < <(tail -c "+$output_from" "$log") \
    | sed -n 's/^show-tone: .* display \(:[0-9]*\) .*/\1/p' | tail -n 1
}

# Waits until the command's window shows both traces, its device list a
# name and its line list none: sets app_pid and window, and start_ms (from
# the typed line to the window found). <own_display>: the command starts a
# virtual X server of its own.
await_window() {
  local what=$1 own_display=${2:-} deadline=$((SECONDS + START_TIMEOUT_S))
  app_pid=""
  shown_display=$DISPLAY
  while :; do
    scan_session
    if [ -n "$kestrune_pid" ]; then
      if [ -z "$own_display" ]; then break; fi
      shown_display=$(command_display)
      [ -z "$shown_display" ] || break
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: no kestrune (and display line) within $START_TIMEOUT_S s"
    sleep 0.05
  done
  app_pid=$kestrune_pid
  DISPLAY=$shown_display kestrune_find_window
  start_ms=$(($(now_ms) - typed_ms))
  DISPLAY=$shown_display wait_for_traces "$TRACES_FROM_MS"
  local devices lines_shown
  # shellcheck disable=SC2086 # the rectangles are four numbers
  devices=$("$work/window_image" marks "$work/b.ppm" $DEVICES_TEXT_RECT | sed 's/marks=//')
  # shellcheck disable=SC2086
  lines_shown=$("$work/window_image" marks "$work/b.ppm" $LINES_TEXT_RECT | sed 's/marks=//')
  [ "$devices" -ge "$MIN_TEXT_MARKS" ] \
    || problems+=("$what: the device list names no device ($devices marks)")
  [ "$lines_shown" -le "$MAX_EMPTY_MARKS" ] \
    || problems+=("$what: the line list shows a line ($lines_shown marks)")
}

# Waits, from <since_ms>, until the shell's prompt is back (no job left);
# adds a problem where that took longer than PROMPT_LIMIT_MS. Then nothing
# of the command's may be left running, TMPDIR must be empty (<folders>
# "one": hold at most the command's folder, which is removed; "others":
# not looked at, another command runs), no Xvfb of the command's may have
# left its lock file, and its output must name none of its processes; the
# status is read (sets status) and the server checked.
check_ending() {
  local what=$1 since_ms=$2 folder_left=${3:-} took_ms deadline folders pid said lock
  deadline=$((SECONDS + 20))
  scan_session
  while [ "$children" -gt 0 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.02
    scan_session
  done
  took_ms=$(($(now_ms) - since_ms))
  [ "$children" -eq 0 ] || fail "$what: the prompt was not back after 20 s"
  [ "$took_ms" -le "$PROMPT_LIMIT_MS" ] \
    || problems+=("$what: the prompt was back $took_ms ms after the ending, not within $PROMPT_LIMIT_MS ms")
  # What is left must end by itself within the limit too (after a SIGKILL
  # to show-tone.sh, by its binding to it).
  while [ ${#left[@]} -gt 0 ] && [ $(($(now_ms) - since_ms)) -le "$PROMPT_LIMIT_MS" ]; do
    sleep 0.02
    scan_session
  done
  [ ${#left[@]} -eq 0 ] || problems+=("$what left running: ${left[*]}")
  folders=$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n')
  if [ "$folder_left" = others ]; then
    :
  elif [ "$folder_left" = one ]; then
    # shellcheck disable=SC2254 # the pattern
    case $folders in
      "" | $FOLDER_PATTERN) ;;
      *) problems+=("$what left in TMPDIR: $(paste -sd ' ' <<<"$folders")") ;;
    esac
    [ "$(grep -c . <<<"$folders")" -le 1 ] \
      || problems+=("$what left in TMPDIR: $(paste -sd ' ' <<<"$folders")")
    find "$tmp" -mindepth 1 -delete
  else
    [ -z "$folders" ] || problems+=("$what left in TMPDIR: $(paste -sd ' ' <<<"$folders")")
  fi
  for lock in /tmp/.X*-lock; do
    [ -e "$lock" ] || continue
    pid=$(tr -d ' \n' <"$lock" 2>/dev/null || true)
    if [ -n "$pid" ] && [ -n "${seen_pids[$pid]:-}" ] && ! running "$pid"; then
      problems+=("$what left $lock: its Xvfb did not end")
    fi
  done
  said=$(tail -c "+$output_from" "$log" | tr -d '\r')
  # Kestrune ends before its display does: it never sees the display go.
  if grep -q "X11 connection broke" <<<"$said"; then
    problems+=("$what: kestrune saw its display go: $(grep "X11 connection broke" <<<"$said")")
  fi
  for pid in "${!seen_pids[@]}"; do
    if grep -qw -- "$pid" <<<"$said"; then
      problems+=("$what printed a line naming its process $pid: $(grep -w -- "$pid" <<<"$said" | head -n 1)")
    fi
  done
  if [ -s "$work/hostile" ]; then
    problems+=("$what went through the shell's aliases or functions: $(paste -sd " " "$work/hostile")")
    : >"$work/hostile"
  fi
  local statuses
  statuses=$(lines "$work/status")
  type_line "builtin echo \$? >>\"$work/status\""
  deadline=$((SECONDS + 10))
  until [ "$(lines "$work/status")" -gt "$statuses" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: the shell did not answer"
    sleep 0.05
  done
  status=$(tail -n 1 "$work/status")
  check_server "$what"
  say "$what: prompt back in $took_ms ms, status $status"
}

# Asks the window to close (on <display>) and waits until kestrune has
# ended (its own end, a sanitizer's report included, may take a moment):
# the command's end is timed from then (sets since).
close_and_wait() {
  local display=$1 deadline=$((SECONDS + EXIT_TIMEOUT_S))
  DISPLAY=$display "$work/wm_delete_window" "$window" \
    || fail "could not ask window $window to close"
  while running "$app_pid"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "kestrune still ran $EXIT_TIMEOUT_S s after its window was asked to close"
    sleep 0.02
  done
  since=$(now_ms)
}

# Runs the command and closes its window once it shows the traces: the
# command must end with status 0.
close_window() {
  local what=$1 own_display=${2:-} since
  run_command
  await_window "$what" "$own_display"
  close_and_wait "$shown_display"
  check_ending "$what, its window closed," "$since"
  [ "$status" -eq 0 ] || problems+=("$what ended with status $status after its window was closed")
}

# Runs the command and, once the window shows the traces, ends it by
# <ending>: ctrl-c[:<taps>], term-make, term-script, term-group, kill-make,
# kill-script (<own_display>: as for await_window).
end_running() {
  local what=$1 ending=$2 own_display=${3:-} since
  run_command
  await_window "$what" "$own_display"
  scan_session
  since=$(now_ms)
  send_ending "$ending"
  check_ending "$what, ended by $ending while its window ran," "$since" \
    "$([ "$ending" != kill-script ] || echo one)"
  [ "$status" -ne 0 ] || problems+=("$what, ended by $ending, ended with status 0")
}

# Sends <ending> to the command as scan_session last saw it.
send_ending() {
  local taps tap
  case $1 in
    ctrl-c*)
      taps=${1#ctrl-c}
      taps=${taps#:}
      for ((tap = 0; tap < ${taps:-1}; tap++)); do
        [ "$tap" -eq 0 ] || sleep 0.02
        printf '\003' >&"$keys"
      done
      ;;
    term-make) kill -TERM "$make_pid" ;;
    term-script) kill -TERM "$script_pid" ;;
    term-group) kill -TERM -- "-$make_pid" ;;
    kill-make) kill -KILL "$make_pid" ;;
    kill-script) kill -KILL "$script_pid" ;;
  esac
}

# The command ended at a random moment of its start, from the typed line to
# the window's first pictures (start_ms, as the first run took): by Ctrl-C,
# by SIGTERM to the job's group (once make runs) or by SIGKILL to
# show-tone.sh (a random moment after it started).
random_endings() {
  local what=$1 own_display=${2:-} round ending delay_ms since deadline
  local -a endings=(ctrl-c ctrl-c:3 term-group kill-script)
  for ((round = 0; round < RANDOM_ROUNDS / 2; round++)); do
    ending=${endings[$((RANDOM % ${#endings[@]}))]}
    delay_ms=$((RANDOM % (start_ms + 1)))
    run_command
    case $ending in
      kill-script | term-group)
        deadline=$((SECONDS + START_TIMEOUT_S))
        scan_session
        until [ -n "$script_pid" ] || [ "$SECONDS" -ge "$deadline" ]; do
          sleep 0.005
          scan_session
        done
        [ -n "$script_pid" ] || fail "$what: show-tone.sh did not start"
        ;;
    esac
    sleep "$((delay_ms / 1000)).$(printf %03d $((delay_ms % 1000)))"
    scan_session
    since=$(now_ms)
    if [ -z "$make_pid" ] && [ "$ending" != ctrl-c ] && [ "$ending" != ctrl-c:3 ]; then
      ending=ctrl-c
    fi
    if [ "$ending" = kill-script ] && [ -z "$script_pid" ]; then ending=kill-make; fi
    send_ending "$ending"
    check_ending "$what, ended by $ending ${delay_ms} ms into its start," "$since" \
      "$([ "$ending" != kill-script ] || echo one)"
  done
}

# The command's terminal closed while the window runs (a new shell like the
# last for each gap of HANGUP_GAPS_US).
close_terminal() {
  local what=$1 gap_us since name=$shell_name env=("${shell_env[@]}")
  for gap_us in "${HANGUP_GAPS_US[@]}"; do
    shell_start "$name-hangup-$gap_us" "${env[@]}"
    run_command
    await_window "$what"
    scan_session
    since=$(now_ms)
    "$work/hang_up" "$terminal_pid" "$make_pid" "$gap_us" \
      || problems+=("$what: the terminal was not closed as the test meant")
    wait "$terminal_pid" 2>/dev/null || true
    exec {keys}>&-
    scan_session
    while [ ${#left[@]} -gt 0 ] && [ $(($(now_ms) - since)) -le "$PROMPT_LIMIT_MS" ]; do
      sleep 0.02
      scan_session
    done
    [ ${#left[@]} -eq 0 ] \
      || problems+=("$what, its terminal closed (second hangup ${gap_us} µs after the first), left running: ${left[*]}")
    [ -z "$(ls -A "$tmp")" ] || problems+=("$what, its terminal closed, left in TMPDIR: $(ls -A "$tmp")")
    find "$tmp" -mindepth 1 -delete
    check_home
    check_server "$what, its terminal closed,"
    say "$what: terminal closed, the second hangup ${gap_us} µs after the first; all ended"
  done
}

# --- The stages ---------------------------------------------------------------

# A TMPDIR that ALSA's configuration cannot name: a clear error, nothing made.
for odd in 'quote"d' 'back\\slash'; do
  mkdir -p "$work/odd/$odd"
  status=0
  said=$(cd "$tree" && TMPDIR="$work/odd/$odd" ./scripts/show-tone.sh "$exe" "$tone" 2>&1) || status=$?
  [ "$status" -eq 2 ] && grep -q "holds a double quote or a backslash" <<<"$said" \
    || problems+=("with TMPDIR $work/odd/$odd the command ended with status $status, saying: $said")
  [ -z "$(ls -A "$work/odd/$odd")" ] || problems+=("with TMPDIR $work/odd/$odd the command made: $(ls -A "$work/odd/$odd")")
done

virtual_display_start "$work"

# On the display the shell names (the test's).
shell_start display
close_window "make tone on a display"
end_running "make tone on a display" ctrl-c
end_running "make tone on a display" ctrl-c:5
for ending in term-make term-script term-group kill-make kill-script; do
  end_running "make tone on a display" "$ending"
done
: >"$work/build_slow"
run_command
building=$(lines "$work/building")
deadline=$((SECONDS + 20))
until [ "$(lines "$work/building")" -gt "$building" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the stand-in build did not start"
  sleep 0.05
done
since=$(now_ms)
printf '\003' >&"$keys"
check_ending "make tone, Ctrl-C during the build," "$since"
rm "$work/build_slow"
[ "$status" -ne 0 ] || problems+=("make tone, Ctrl-C during the build, ended with status 0")
random_endings "make tone on a display"
grep -qx tone "$work/installs" || problems+=("make tone did not install the tone's set: $(paste -sd ' ' "$work/installs")")
shell_end
close_terminal "make tone on a display"

# Without a display named, nor a runtime folder (a text console).
shell_start console -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR
close_window "make tone without a display" own
for ending in ctrl-c term-group; do
  end_running "make tone without a display" "$ending" own
done
random_endings "make tone without a display" own
shell_end

# Two at once, each in a shell of its own: the first ended while the second
# runs on.
shell_start first
shell_keep first
run_command
await_window "the first of two at once"
first_window=$window
shell_start second
shell_keep second
run_command
await_window "the second of two at once"
second_pid=$app_pid second_window=$window
shell_use first
scan_session
since=$(now_ms)
printf '\003' >&"$keys"
check_ending "the first of two at once, ended by Ctrl-C," "$since" others
[ "$first_window" != "$second_window" ] || problems+=("two at once shared a window")
shell_end
shell_use second
app_pid=$second_pid window=$second_window
take_pair || problems+=("the second of two at once: its traces stopped when the first ended ($measured)")
[ "$(find "$tmp" -mindepth 1 -maxdepth 1 | wc -l)" -eq 1 ] \
  || problems+=("with the second of two at once running, TMPDIR held: $(ls -A "$tmp")")
close_and_wait "$DISPLAY"
check_ending "the second of two at once, its window closed," "$since"
[ "$status" -eq 0 ] || problems+=("the second of two at once ended with status $status")
shell_end

# From zsh as it comes, and from a script run with bash -e.
shell_command="zsh -i"
shell_start zsh "ZDOTDIR=$work/zsh"
close_window "make tone from zsh"
end_running "make tone from zsh" ctrl-c
shell_end
shell_command="bash --rcfile $(printf %q "$work/hostile.bash") --noprofile -i"
shell_start bash_e
printf '%s\n' "$command_line" >"$work/tone script.sh"
for ending in close ctrl-c; do
  what="make tone in a script run with bash -e"
  run_command "command bash -e \"$work/tone script.sh\""
  await_window "$what"
  since=$(now_ms)
  if [ "$ending" = close ]; then
    close_and_wait "$DISPLAY"
    check_ending "$what, its window closed," "$since"
    [ "$status" -eq 0 ] || problems+=("$what ended with status $status after its window was closed")
  else
    printf '\003' >&"$keys"
    check_ending "$what, ended by Ctrl-C," "$since"
    [ "$status" -ne 0 ] || problems+=("$what, ended by Ctrl-C, ended with status 0")
  fi
done
shell_end

(cd "$tree" && find . | sort) >"$work/tree_after"
changed=$(diff "$work/tree_before" "$work/tree_after" | grep '^[<>]' || true)
[ -z "$changed" ] || problems+=("the commands changed the source tree: $(paste -sd ' ' <<<"$changed")")
[ "${#problems[@]}" -eq 0 ] || exit 1
say "each window showed both traces and named its device; after each ending the prompt was back" \
  "within $PROMPT_LIMIT_MS ms with nothing left, the sound server saw no client, and the source" \
  "tree and HOME stayed as they were"
