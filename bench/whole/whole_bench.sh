#!/usr/bin/env bash
# Whole-program benchmark: the CPU kestrune needs to show the live input,
# side by side with xoscope, the comparison oscilloscope (a Debian package,
# run here as a black box with its defaults).
#
# Usage: whole_bench.sh <path of the kestrune binary> [<seconds> [<warm-up seconds>]]
#
# Runs in turn under one virtual X server, each program with a home of
# its own: kestrune and xoscope on the whole-program test's server input (a
# private PulseAudio server whose null sink's monitor is the default capture
# source, fed with the stereo tone 997 Hz / 443 Hz), then kestrune alone on
# the whole-program test's FIFO device (ALSA's default device reading raw
# frames from a FIFO that the tone maker feeds at real time: no sound server
# between the tone and kestrune). After the warm-up (3 s) the script counts,
# over <seconds> (20): each program's CPU time and the X server's (from
# /proc), and the frames each window shows (damage rectangles coalesced per
# frame by frame_counter.c, the same count for both). It prints them side by
# side with the ratio of the two programs' CPU on the server input.
#
# For each kestrune run it also prints every thread of the process, by its
# name (/proc/PID/task/*/comm), with its CPU per wall second and its
# voluntary context switches per second over the same window
# (/proc/PID/task/*/stat and status): a voluntary switch is the thread going
# to sleep, so each one is a wakeup. For the two capture threads, kn-wavein
# (reads the device) and kn-capture (runs the processing graph), it prints
# the wakeups per captured block (1024 frames at 44100 Hz: 43.07 blocks a
# second). A capture thread that is not found by its name is said so, and
# its target counts as missed.
#
# Targets: kestrune at most 0.15 x xoscope's CPU per wall second, at 10
# frames per second or more (server input; the window's two ends may cut
# one frame, so one frame less than 10 x its length still counts); on the FIFO device the whole
# program at most 0.01375 CPU s per wall s (1.375 % of a core) and each
# capture thread at most 1.5 wakeups per block. Where no sound server can
# start, the two server runs are left out and the script says so.
#
# Every run starts with the pointer outside every window (the screen's
# centre, where the pointer starts, lies inside a centred window). The run
# on the FIFO device then measures, back to back in the same process and
# over the same length, what a user's hand costs: "outside" is the window
# above; "button" the pointer resting on the "Oscilloscope" mode button after
# a click on it (the mode shown stays the same); "scope" the pointer resting
# over the middle of the scope after moving there; "outside again" the
# pointer back outside. The reference is the mean of the two "outside"
# windows (the machine's speed drifts over a run). For each window it prints
# the CPU per wall second and its ratio to the reference, and the window
# thread's (the main thread's) wakeups per second and how many more than the
# reference.
# Targets: "button" and "scope" each at most 1.25 x the CPU of "outside",
# and their window thread at most 110 wakeups per second more.
#
# Last it runs design_floor.cpp on the same FIFO: the fixed work of the
# design (two threads handing each block over, a 100 ms refresh of a picture
# the scope's size, a level post every 100 ms of input) done in the plainest
# way, without the program. Its CPU is the floor under kestrune's FIFO
# figure on this machine; the script says when the FIFO target lies below
# it.
#
# Run by `make bench`, never by the tests. Needs what the whole-program test
# needs, plus xoscope and libxdamage-dev (scripts/install-deps.sh).
set -euo pipefail

readonly TARGET_RATIO=0.15
readonly TARGET_FPS=10
readonly TARGET_FIFO_CPU=0.01375
readonly TARGET_WAKEUPS_PER_BLOCK=1.5
readonly CAPTURE_THREADS="kn-wavein kn-capture"
readonly TARGET_HAND_CPU_RATIO=1.25
readonly TARGET_HAND_WAKEUPS=110
# The main window's client area, and in it the "Oscilloscope" button's
# centre and the scope's middle (the stored description's places).
readonly CLIENT_H=385
readonly SCOPE_BUTTON="464 52"
readonly SCOPE_MIDDLE="204 204"
# Time given to the window after the pointer moved, before a measurement.
readonly HAND_SETTLE_S=2

exe=${1:?usage: whole_bench.sh <path of the kestrune binary> [<seconds> [<warm-up seconds>]]}
measure_s=${2:-20}
warmup_s=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
whole="$here/../../tests/whole"
# shellcheck source=../../tests/whole/private_sound_server.sh
. "$whole/private_sound_server.sh"
# shellcheck source=../../tests/whole/virtual_display.sh
. "$whole/virtual_display.sh"
# shellcheck source=../../tests/whole/fifo_input.sh
. "$whole/fifo_input.sh"
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
feeder_pid=""

cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  if [ -n "$feeder_pid" ]; then
    kill "$feeder_pid" 2>/dev/null || true
    wait "$feeder_pid" 2>/dev/null || true
  fi
  sound_server_stop
  virtual_display_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "whole_bench: FAIL: $*" >&2
  exit 1
}

# User plus system CPU time of a process (or a thread: /proc/PID/task/TID),
# in clock ticks.
cpu_ticks() {
  # The command name (field 2) may hold spaces: count from after its ')'.
  sed 's/^.*) //' "$1/stat" | awk '{print $12 + $13}'
}

# One line per thread of process $1: "<tid> <CPU ticks> <voluntary context
# switches> <name>" (the name last: it may hold spaces). A thread that ends
# while it is read is left out.
thread_stats() {
  local task ticks switches name
  for task in /proc/"$1"/task/*; do
    ticks=$(cpu_ticks "$task" 2>/dev/null) || continue
    switches=$(awk '/^voluntary_ctxt_switches:/ {print $2}' "$task/status" 2>/dev/null) \
      || continue
    name=$(cat "$task/comm" 2>/dev/null) || continue
    if [ -n "$ticks" ] && [ -n "$switches" ]; then
      echo "${task##*/} $ticks $switches $name"
    fi
  done
}

[ -x "$exe" ] || fail "no executable at '$exe'"
command -v xoscope >/dev/null || fail "xoscope is not installed (scripts/install-deps.sh)"
cc -std=c11 -O2 -Wall -Wextra -Werror -o "$work/frame_counter" "$here/frame_counter.c" \
  -lX11 -lXdamage || fail "cannot build the frame counter"
# shellcheck disable=SC2046  # pkg-config's flags are words
c++ -std=c++20 -O2 -fPIC -Wall -Wextra -Werror -o "$work/design_floor" "$here/design_floor.cpp" \
  $(pkg-config --cflags --libs Qt6Widgets) -pthread || fail "cannot build the design floor"
for helper in wm_delete_window stereo_tone; do
  cc -std=c11 -O1 -Wall -Wextra -Werror -o "$work/$helper" "$whole/$helper.c" -lX11 -lm \
    || fail "cannot build the helper $helper"
done
ticks_per_s=$(getconf CLK_TCK)

export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$HOME" "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="disabled:"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE ALSA_CONFIG_PATH
have_server=yes
if ! sound_server_start "$work" kestrune_bench "$work/stereo_tone"; then
  have_server=""
  echo "whole_bench: no sound server could start, so only kestrune on the FIFO device is" \
    "measured: $(cat "$work/pulse.log" 2>/dev/null)" >&2
fi

# The whole-program test's FIFO device. Only the run given its
# configuration uses it.
fifo_input_start "$work" "$work/stereo_tone"
feeder_pid=$fifo_feeder_pid

virtual_display_start "$work"
# The pointer starts at the screen's centre, inside a centred window.
xdotool mousemove 0 0

# Measures the running program $app_pid over <seconds> as the window
# <window> shows it: prints "cpu_s frames wall_s xcpu_s" and writes its
# threads' counts at the start and the end to $work/<name>.threads0 and
# $work/<name>.threads1.
measure_window() {
  local name=$1 window=$2
  local cpu0 x0 t0 cpu1 x1 t1 counted frames
  thread_stats "$app_pid" >"$work/$name.threads0"
  cpu0=$(cpu_ticks "/proc/$app_pid")
  x0=$(cpu_ticks "/proc/$xvfb_pid")
  t0=$(date +%s%N)
  counted=$("$work/frame_counter" "$window" "$measure_s") || fail "cannot count $name's frames"
  cpu1=$(cpu_ticks "/proc/$app_pid")
  x1=$(cpu_ticks "/proc/$xvfb_pid")
  t1=$(date +%s%N)
  thread_stats "$app_pid" >"$work/$name.threads1"
  running "$app_pid" || fail "$name ended during the measurement"
  frames=$(echo "$counted" | sed 's/.*frames=\([0-9]*\).*/\1/')
  awk -v c=$((cpu1 - cpu0)) -v x=$((x1 - x0)) -v hz="$ticks_per_s" -v f="$frames" \
    -v w=$((t1 - t0)) 'BEGIN { printf "%.3f %d %.3f %.3f\n", c / hz, f, w / 1e9, x / hz }'
}

# Moves the pointer to the client point "x y" of the window (the client
# area is the window's bottom part: the menu bar lies above it).
pointer_to_client() {
  local window=$1 x y height
  read -r x y <<<"$2"
  height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
  xdotool mousemove --window "$window" "$x" $((height - CLIENT_H + y))
}

# Runs one program and measures it with the pointer outside (measure_window,
# one line, <name>). With hand set to "hand", it then measures the same
# process with the pointer resting on the scope's mode button after a click
# (<name>-button), over the scope (<name>-scope) and outside again
# (<name>-again), one line each. The
# main thread's id goes to $work/<name>.pid. An ALSA configuration other
# than "-" is given to the program, without the sound server's address.
measure() {
  local name=$1 alsa_conf=$2 hand=$3
  shift 3
  local home="$work/home-$name"
  mkdir -p -m 0700 "$home" "$home/runtime"
  local -a input_env=()
  if [ "$alsa_conf" != - ]; then
    input_env=(-u PULSE_SERVER "ALSA_CONFIG_PATH=$alsa_conf")
  fi
  env "${input_env[@]}" \
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config" \
    XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=xcb \
    "$@" >"$work/$name.log" 2>&1 &
  app_pid=$!
  echo "$app_pid" >"$work/$name.pid"
  local window="" deadline=$((SECONDS + 20))
  while [ -z "$window" ]; do
    running "$app_pid" || fail "$name ended before its window appeared: $(cat "$work/$name.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail "$name showed no window within 20 s"
    window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || sleep 0.2
  done
  sleep "$warmup_s"
  measure_window "$name" "$window"
  if [ "$hand" = hand ]; then
    pointer_to_client "$window" "$SCOPE_BUTTON"
    xdotool click 1
    sleep "$HAND_SETTLE_S"
    measure_window "$name-button" "$window"
    pointer_to_client "$window" "$SCOPE_MIDDLE"
    sleep "$HAND_SETTLE_S"
    measure_window "$name-scope" "$window"
    xdotool mousemove 0 0
    sleep "$HAND_SETTLE_S"
    measure_window "$name-again" "$window"
  fi
  # Closed as a window manager asks; a program that does not take part in
  # the protocol is ended.
  "$work/wm_delete_window" "$window" >/dev/null 2>&1 || kill "$app_pid" 2>/dev/null || true
  deadline=$((SECONDS + 10))
  while running "$app_pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# Prints the threads of a measured run (name, wall seconds, and the names of
# its capture threads, kestrune's by default): one line per thread found at
# both ends of the window, then one per capture thread, with its wakeups per
# block and the target, or that it was not found. The last line is
# "capture: met" or "capture: MISSED".
thread_report() {
  local name=$1 wall=$2 capture=${3:-$CAPTURE_THREADS}
  awk -v wall="$wall" -v hz="$ticks_per_s" -v capture="$capture" \
    -v target="$TARGET_WAKEUPS_PER_BLOCK" '
    function thread_name(   i, s) {
      s = $4
      for (i = 5; i <= NF; ++i) s = s " " $i
      return s
    }
    BEGIN { printf "  %-16s %7s %14s %12s\n", "thread", "id", "CPU s/wall s", "wakeups/s" }
    FNR == NR { ticks0[$1] = $2; switches0[$1] = $3; next }
    ($1 in ticks0) {
      n = thread_name()
      cpu = ($2 - ticks0[$1]) / hz / wall
      wakeups = ($3 - switches0[$1]) / wall
      printf "  %-16s %7s %14.4f %12.1f\n", n, $1, cpu, wakeups
      count[n] += 1
      rate[n] += wakeups
    }
    END {
      blocks = 44100 / 1024
      verdict = "met"
      k = split(capture, names, " ")
      for (i = 1; i <= k; ++i) {
        n = names[i]
        if (!(n in count)) {
          printf "  %s: no thread of this name (target %.1f wakeups per block not shown)\n", n, target
          verdict = "MISSED"
          continue
        }
        per_block = rate[n] / count[n] / blocks
        printf "  %s: %.2f wakeups per block (%.1f per s over %.2f blocks per s; target <= %.1f)\n",
               n, per_block, rate[n] / count[n], blocks, target
        if (per_block > target) verdict = "MISSED"
      }
      print "capture: " verdict
    }' "$work/$name.threads0" "$work/$name.threads1"
}

if [ -n "$have_server" ]; then
  read -r k_cpu k_frames k_wall k_x < <(measure kestrune - - "$exe")
  read -r x_cpu x_frames x_wall x_x < <(measure xoscope - - xoscope)
fi
measure kestrune-fifo "$fifo_alsa_conf" hand "$exe" >"$work/fifo.runs"
{
  read -r f_cpu f_frames f_wall f_x
  read -r b_cpu b_frames b_wall b_x
  read -r s_cpu s_frames s_wall s_x
  read -r a_cpu a_frames a_wall a_x
} <"$work/fifo.runs"
read -r d_cpu d_frames d_wall d_x < <(measure design-floor - - "$work/design_floor" \
  "$work/input.fifo")

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "whole_bench: ${measure_s} s after ${warmup_s} s of warm-up, on $(nproc) CPUs (${cpu_model:-unknown}),"
echo "whole_bench: load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
row() {
  awk -v p="$1" -v i="$2" -v c="$3" -v f="$4" -v w="$5" -v x="$6" 'BEGIN {
    printf "%-10s %-7s %14.4f %10.1f %16.2f %16.3f\n", p, i, c / w, f / w, f ? 1000 * c / f : 0, x / w
  }'
}
printf "%-10s %-7s %14s %10s %16s %16s\n" program input "CPU s/wall s" frames/s "CPU ms/frame" \
  "X CPU s/wall s"
if [ -n "$have_server" ]; then
  row kestrune server "$k_cpu" "$k_frames" "$k_wall" "$k_x"
  row xoscope server "$x_cpu" "$x_frames" "$x_wall" "$x_x"
fi
row kestrune FIFO "$f_cpu" "$f_frames" "$f_wall" "$f_x"
row floor FIFO "$d_cpu" "$d_frames" "$d_wall" "$d_x"
echo "kestrune on the FIFO device, one run, where the pointer rests (outside: as above; button: on"
echo "the \"Oscilloscope\" button after a click; scope: over the scope's middle; again: outside);"
echo "x reference and more: against the mean of the two windows with the pointer outside:"
printf "  %-8s %14s %12s %10s %16s %10s\n" pointer "CPU s/wall s" "x reference" frames/s \
  "window wakeups/s" "more"
main_tid=$(cat "$work/kestrune-fifo.pid")
# The window thread's wakeups per second over a measured window of <name>.
window_wakeups() {
  awk -v tid="$main_tid" -v wall="$2" 'FNR == NR { if ($1 == tid) s0 = $3; next }
    $1 == tid { printf "%.1f\n", ($3 - s0) / wall }' "$work/$1.threads0" "$work/$1.threads1"
}
w_out=$(window_wakeups kestrune-fifo "$f_wall")
w_button=$(window_wakeups kestrune-fifo-button "$b_wall")
w_scope=$(window_wakeups kestrune-fifo-scope "$s_wall")
w_again=$(window_wakeups kestrune-fifo-again "$a_wall")
# The reference: CPU per wall second and window wakeups per second.
ref_cpu=$(awk -v c1="$f_cpu" -v w1="$f_wall" -v c2="$a_cpu" -v w2="$a_wall" \
  'BEGIN { printf "%.6f", (c1 / w1 + c2 / w2) / 2 }')
ref_wakeups=$(awk -v a="$w_out" -v b="$w_again" 'BEGIN { printf "%.1f", (a + b) / 2 }')
hand_row() {
  awk -v p="$1" -v c="$2" -v f="$3" -v w="$4" -v wk="$5" -v rc="$ref_cpu" -v rw="$ref_wakeups" \
    'BEGIN {
    printf "  %-8s %14.4f %12.2f %10.1f %16.1f %+10.1f\n", p, c / w, (rc > 0 ? (c / w) / rc : 0),
           f / w, wk, wk - rw
  }'
}
hand_row outside "$f_cpu" "$f_frames" "$f_wall" "$w_out"
hand_row button "$b_cpu" "$b_frames" "$b_wall" "$w_button"
hand_row scope "$s_cpu" "$s_frames" "$s_wall" "$w_scope"
hand_row again "$a_cpu" "$a_frames" "$a_wall" "$w_again"

verdicts=()
if [ -n "$have_server" ]; then
  echo "kestrune's threads, server input:"
  thread_report kestrune "$k_wall" | sed '$d'
  verdicts+=("$(awk -v kc="$k_cpu" -v kf="$k_frames" -v kw="$k_wall" -v xc="$x_cpu" -v xw="$x_wall" \
    -v tr="$TARGET_RATIO" -v tf="$TARGET_FPS" 'BEGIN {
    ratio = (xc / xw) > 0 ? (kc / kw) / (xc / xw) : 0
    printf "CPU ratio kestrune / xoscope: %.3f (target <= %.2f); kestrune %.1f frames/s (target >= %d): %s",
           ratio, tr, kf / kw, tf, (ratio <= tr && kf >= tf * kw - 1) ? "met" : "MISSED"
  }')")
else
  verdicts+=("CPU ratio kestrune / xoscope: not measured (no sound server)")
fi
echo "kestrune's threads, FIFO device:"
fifo_threads=$(thread_report kestrune-fifo "$f_wall")
echo "$fifo_threads" | sed '$d'
verdicts+=("$(awk -v c="$f_cpu" -v w="$f_wall" -v t="$TARGET_FIFO_CPU" 'BEGIN {
  printf "kestrune on the FIFO device: %.4f CPU s/wall s (target <= %.5f): %s",
         c / w, t, c / w <= t ? "met" : "MISSED"
}')")
echo "the design floor's threads, FIFO device:"
thread_report design-floor "$d_wall" "fl-read fl-process" | sed '$d'
verdicts+=("$(awk -v c="$d_cpu" -v w="$d_wall" -v t="$TARGET_FIFO_CPU" 'BEGIN {
  printf "the design floor on the FIFO device: %.4f CPU s/wall s%s",
         c / w, (c / w > t) ? ", above the FIFO target" : ""
}')")
verdicts+=("capture threads on the FIFO device, at most $TARGET_WAKEUPS_PER_BLOCK wakeups per block each: $(echo "$fifo_threads" | tail -n 1 | sed 's/^capture: //')")
hand_verdict() {
  awk -v what="$1" -v c="$2" -v w="$3" -v wk="$4" -v rc="$ref_cpu" -v rw="$ref_wakeups" \
    -v tr="$TARGET_HAND_CPU_RATIO" -v tw="$TARGET_HAND_WAKEUPS" 'BEGIN {
    ratio = rc > 0 ? (c / w) / rc : 0
    printf "pointer %s: %.2f x the CPU with the pointer outside (target <= %.2f), window thread %+.1f wakeups/s (target <= %d more): %s",
           what, ratio, tr, wk - rw, tw, (ratio <= tr && wk - rw <= tw) ? "met" : "MISSED"
  }'
}
verdicts+=("$(hand_verdict "resting on a mode button after a click" "$b_cpu" "$b_wall" "$w_button")")
verdicts+=("$(hand_verdict "resting over the scope" "$s_cpu" "$s_wall" "$w_scope")")
printf '%s\n' "${verdicts[@]}"
