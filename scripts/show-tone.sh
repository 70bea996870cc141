#!/bin/bash -p
# Shows the test tone (997 Hz on the left channel, 443 Hz on the right) in
# Kestrune's window, with no sound server and no sound card (`make tone`
# builds both programs and runs it):
#
#   show-tone.sh <kestrune binary> <stereo_tone binary>
#
# Everything it makes goes into a folder of its own, kestrune-tone.XXXXXXXX
# in TMPDIR (or /tmp): a FIFO that the tone maker (tests/whole/stereo_tone.c)
# fills at real time, and an ALSA configuration of its own, the only one
# Kestrune reads, whose default capture device reads that FIFO and names
# itself in a hint ("Signal de test 997 Hz / 443 Hz"), so that Kestrune's
# device list shows it. That configuration defines nothing else: no sound server's
# plug-in, no card, no mixer, so nothing reaches a sound server or a sound
# card of the user's. Kestrune's settings and caches (the XDG folders) go
# into the folder too, not into HOME.
#
# The window opens on the display that DISPLAY or WAYLAND_DISPLAY names;
# where neither names one (a text console, ssh), on a virtual X server of its
# own (Xvfb), whose display it names in a line.
#
# However it ends (the window closed, Ctrl-C, the terminal closed, SIGTERM,
# its parent killed), Kestrune, the tone maker and the virtual X server end
# and the folder is removed; its status is Kestrune's where the window was
# closed, 128 + the signal's number where a signal ended it. Each program it
# starts is bound to it (PR_SET_PDEATHSIG, through setpriv), and it to its
# parent (make): after a `kill -9` of this script they end all the same, and
# only the folder is left. Run as `#!/bin/bash -p`: none of the caller's
# exported functions, BASH_ENV or SHELLOPTS reach it.
set -u

# Binds this script to its parent: run again through setpriv, it gets
# SIGTERM when the parent dies. Where the parent died before setpriv set
# that up, the script finds another parent than the one noted, and ends.
if [ -z "${KESTRUNE_TONE_PARENT-}" ]; then
  KESTRUNE_TONE_PARENT=$PPID exec setpriv --pdeathsig TERM -- /bin/bash -p "$0" "$@"
fi
[ "$KESTRUNE_TONE_PARENT" = "$PPID" ] || exit 1
unset KESTRUNE_TONE_PARENT

me=show-tone
if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
  echo "usage: $me.sh <kestrune binary> <stereo_tone binary> (make tone gives both)" >&2
  exit 2
fi
kestrune=$1
tone=$2

# A signal sets `ending` (128 + its number) and ends Kestrune where it
# runs, and does no more: the script looks at `ending` between its steps,
# and its wait for Kestrune ends with Kestrune (where the signal came just
# before that wait began, too). So a second signal (a closed terminal sends
# two hangups, a user may press Ctrl-C again) never cuts the end short.
ending=""
kestrune_pid=""
on_signal() {
  ending=${ending:-$1}
  [ -z "$kestrune_pid" ] || ! running "$kestrune_pid" || kill -TERM "$kestrune_pid" 2>/dev/null
}
trap 'on_signal 130' INT
trap 'on_signal 131' QUIT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

dir=""
started=()

# running <pid>: true while that child of the script runs (an ended one not
# reaped yet is a zombie). A signal goes to a child only while it runs: the
# number of one that was reaped may be another process's by then, and that
# one is no child of the script.
running() {
  local stat state
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  state=${stat%% *}
  stat=${stat#* }
  [ "$state" != Z ] && [ "${stat%% *}" = "$$" ]
}

# The clock in microseconds.
clock_us() { clock=${EPOCHREALTIME//[!0-9]/}; }

# Ends what the script started, Kestrune first and alone (so that it does
# not see its display go), within 0.8 s, then the rest within 1.5 s of the
# start (what still runs then gets SIGKILL), removes the folder and exits
# with <status>, or with the signal's where one came.
finish() {
  local status=${ending:-$1} pid clock limit start
  trap '' INT QUIT TERM HUP
  clock_us
  start=$clock
  limit=$((start + 800000))
  # bash reports a child that SIGKILL ended, by its process number, as it
  # reaps it: within this group, which reaps them all, that goes nowhere.
  {
    for pid in "${started[@]}"; do
      ! running "$pid" || kill -TERM "$pid"
      while running "$pid" && clock_us && [ "$clock" -lt "$limit" ]; do
        sleep 0.02
      done
      ! running "$pid" || kill -KILL "$pid"
      limit=$((start + 1500000))
    done
    wait
  } 2>/dev/null
  [ -z "$dir" ] || rm -rf -- "$dir"
  exit "$status"
}

# bound [-KILL] <command>...: starts a command in the background, bound to
# this script: it gets SIGTERM (SIGKILL with -KILL) when the script dies,
# also by SIGKILL. Where the script died before the binding was set up, the
# command finds another parent and does not start. As a background command
# of a script, it ignores the terminal's Ctrl-C, which the script answers
# for it. Its process goes first in `started`.
bound() {
  local death=TERM
  if [ "$1" = -KILL ]; then
    death=KILL
    shift
  fi
  setpriv --pdeathsig "$death" -- /bin/sh -c '[ "$PPID" = "$0" ] && exec "$@"' "$$" "$@" &
  started=("$!" "${started[@]}")
}

# The folder: mktemp ignores the signals, so that it never ends between
# making the folder and naming it. The ALSA configuration names the FIFO in
# it in double quotes, which cannot hold a double quote or a backslash.
case ${TMPDIR:-/tmp} in
  *[\"\\]*)
    echo "$me: TMPDIR ($TMPDIR) holds a double quote or a backslash, which ALSA's" \
      "configuration cannot name; nothing was started. Set TMPDIR to another folder." >&2
    exit 2
    ;;
esac
dir=$(
  trap '' INT QUIT TERM HUP
  exec mktemp -d "${TMPDIR:-/tmp}/kestrune-tone.XXXXXXXX"
) || dir=""
if [ -z "$dir" ]; then
  echo "$me: cannot make a folder in ${TMPDIR:-/tmp}" >&2
  finish 1
fi
[ -z "$ending" ] || finish

# The default capture device reads raw frames (16-bit stereo at 44100 Hz,
# as the tone maker writes them and Kestrune reads them) from the FIFO; the
# tone maker paces them at real time. The hint names it in the device list.
mkfifo "$dir/tone.fifo" && mkdir "$dir/config" "$dir/cache" "$dir/data" "$dir/state" \
  && mkdir -m 0700 "$dir/runtime" && cat >"$dir/alsa.conf" <<ALSA_CONFIGURATION || finish 1
pcm.!default {
  type file
  slave.pcm {
    type null
  }
  file "/dev/null"
  infile "$dir/tone.fifo"
  format "raw"
  hint {
    show on
    description "Signal de test 997 Hz / 443 Hz"
  }
}
ALSA_CONFIGURATION
[ -z "$ending" ] || finish

bound "$tone" fifo "$dir/tone.fifo"

if [ -z "${DISPLAY-}" ] && [ -z "${WAYLAND_DISPLAY-}" ]; then
  # Xvfb writes its display's number once it takes connections. In a process
  # group of its own, it gets none of the signals that the terminal or a
  # `kill` send to the command's group (an X server ends on Ctrl-C): it ends
  # after Kestrune, which would otherwise see its display go and say so.
  bound perl -e 'setpgrp(0, 0); exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n"' \
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 \
    3>"$dir/display" 2>"$dir/xvfb.log" </dev/null
  deadline=$((SECONDS + 20))
  until [ -s "$dir/display" ]; do
    [ -z "$ending" ] || finish
    if ! running "${started[0]}" || [ "$SECONDS" -ge "$deadline" ]; then
      echo "$me: the virtual X server (Xvfb) did not start:" >&2
      cat "$dir/xvfb.log" >&2
      finish 1
    fi
    sleep 0.02
  done
  read -r number <"$dir/display"
  export DISPLAY=:$number
  echo "$me: no display is named, so Kestrune's window is on a virtual X server of its own," \
    "display $DISPLAY (a picture of it: xwd -root -display $DISPLAY -out window.xwd)"
fi
[ -z "$ending" ] || finish

# ALSA splits ALSA_CONFIG_PATH at spaces and colons, which TMPDIR may hold:
# Kestrune reads the configuration through a descriptor of its own (fd 9).
# Where no runtime folder is named (a text console), the toolkit would make
# one in TMPDIR, and leave it: it gets the folder's. Where the script dies
# unawares, Kestrune ends at once, with nothing to put back (its
# configuration has no mixer): its orderly end on SIGTERM would outlast
# the virtual X server, which ends at the same moment, and say so.
bound -KILL env -u ALSA_CONFIG_DIR ALSA_CONFIG_PATH=/proc/self/fd/9 XDG_CONFIG_HOME="$dir/config" \
  XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
  XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$dir/runtime}" "$kestrune" 9<"$dir/alsa.conf"
kestrune_pid=$!
[ -z "$ending" ] || finish
# The wait returns when Kestrune ends, or at once when a signal comes.
status=0
wait "$kestrune_pid" || status=$?
while [ -z "$ending" ] && running "$kestrune_pid"; do
  status=0
  wait "$kestrune_pid" || status=$?
done
finish "$status"
