#!/usr/bin/env bash
# The README's recipe for a machine without a desktop or a sound card (the
# indented block under "Without a desktop or a sound card"), taken from
# README.md as it stands and typed RUNS times in a row into one interactive
# bash on a terminal of its own (script), as a user pastes it at a prompt,
# with that shell's job control and job numbers. Each paste must show the
# window on the recipe's virtual X server with both channels' traces moving
# (the recipe's tone, through its sound server), close it with status 0,
# and leave no job of the shell running; after the last, the source tree
# holds the files it held before, and the recipe's temporary folders are
# gone.
#
# Usage: readme_recipe.sh <path of the kestrune binary>
# The recipe runs from the top of a scratch source tree that holds what it
# uses (tests/whole), where ./build/default/app/kestrune is this script as a
# stand-in: it starts the real binary on the recipe's DISPLAY, finds its
# window, judges the traces (kestrune_window.sh) and closes it as a window
# manager does. The terminal and the shell are sessions of their own, ended
# with everything in them at the end. The recipe's sound server is
# PulseAudio's: where it is not installed (a PipeWire desktop), the test
# exits 77 (skipped).
#
# Needs what live_window.sh needs, and script (util-linux);
# scripts/install-deps.sh installs it all.
set -euo pipefail

readonly SECTION='### Without a desktop or a sound card'
readonly RUNS=2
# Room for each paste: building the tone maker, starting both servers, the
# window and its traces (TRACES_TIMEOUT_S at most) and the close.
readonly PASTE_TIMEOUT_S=60
readonly TRACES_FROM_MS=2000
readonly RECIPE_KESTRUNE=./build/default/app/kestrune

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=virtual_display.sh
. "$here/virtual_display.sh"
# shellcheck source=kestrune_window.sh
. "$here/kestrune_window.sh"

# As the recipe's kestrune: readme_recipe.sh --stand-in <binary> <work folder>
# (the folder holding the helpers; each paste's display and, when its window
# showed the traces and closed, a line go to its displays and runs files).
if [ "${1:-}" = --stand-in ]; then
  exe=$2
  work=$3
  echo "${DISPLAY:-}" >>"$work/displays"
  kestrune_start "$exe"
  kestrune_find_window
  wait_for_traces "$TRACES_FROM_MS"
  kestrune_close
  echo "window on $DISPLAY showed both traces and closed" >>"$work/runs"
  exit 0
fi

exe=${1:?usage: readme_recipe.sh <path of the kestrune binary>}
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
sessions=()

# Ends every process of the sessions listed in `sessions` (the terminal's,
# and the shell's with its jobs and what they started), politely first:
# Xvfb then removes its lock file. The interactive shell ignores SIGTERM.
end_sessions() {
  local signal stat line session pids
  for signal in TERM KILL; do
    pids=()
    for stat in /proc/[0-9]*/stat; do
      line=$(cat "$stat" 2>/dev/null) || continue
      # After the name in parentheses: state, parent, group, session.
      read -r _ _ _ session _ <<<"${line##*) }"
      if [[ " ${sessions[*]} " == *" $session "* ]]; then
        pids+=("$(basename "$(dirname "$stat")")")
      fi
    done
    [ "${#pids[@]}" -gt 0 ] || break
    kill -"$signal" "${pids[@]}" 2>/dev/null || true
    sleep 0.5
  done
}
cleanup() {
  if [ -s "$work/shell.pid" ]; then sessions+=("$(cat "$work/shell.pid")"); fi
  [ ${#sessions[@]} -eq 0 ] || end_sessions
  rm -rf "$work"
}
trap cleanup EXIT

[ -x "$exe" ] || fail "no executable at '$exe'"
if ! command -v pulseaudio >/dev/null; then
  say "SKIPPED: the recipe runs PulseAudio's server, which is not installed here"
  exit 77
fi

recipe=$(awk -v section="$SECTION" '
  $0 == section { inside = 1; next }
  inside && /^#/ { exit }
  inside && /^    / { sub(/^    /, ""); print; block = 1; next }
  inside && block { exit }
' "$source_dir/README.md")
[ -n "$recipe" ] || fail "README.md has no indented block under '$SECTION'"
grep -qF "$RECIPE_KESTRUNE" <<<"$recipe" \
  || fail "the recipe does not start $RECIPE_KESTRUNE: $recipe"

# The scratch source tree, and the stand-in where the build's kestrune lies.
tree="$work/tree"
mkdir -p "$tree/tests" "$tree/$(dirname "$RECIPE_KESTRUNE")"
cp -r "$source_dir/tests/whole" "$tree/tests/"
printf '#!/bin/sh\nexec "%s" --stand-in "%s" "%s"\n' "$here/readme_recipe.sh" "$exe" "$work" \
  >"$tree/$RECIPE_KESTRUNE"
chmod +x "$tree/$RECIPE_KESTRUNE"
(cd "$tree" && find . | sort) >"$work/tree_before"

build_helpers
isolate_environment
# The recipe's temporary folders go here, to be checked and removed.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
: >"$work/runs"
: >"$work/displays"

# The shell: an interactive bash on a terminal of its own (script), so that
# job control and job numbers are those of a user's prompt; the pastes are
# typed into it. After each, the jobs it left running are listed, then ended
# as a user would end them.
{
  echo "echo \$\$ >\"$work/shell.pid\""
  for n in $(seq "$RUNS"); do
    printf '%s\n' "$recipe"
    echo "jobs -r >\"$work/jobs.$n\"; if [ -s \"$work/jobs.$n\" ]; then" \
      "kill -- \$(jobs -rp | sed 's/^/-/'); wait; fi"
  done
  echo exit
} >"$work/typed"
(cd "$tree" && TERM=dumb exec setsid script -qfec "bash --norc --noprofile -i" /dev/null \
  <"$work/typed" >"$work/shell.log" 2>&1) &
terminal_pid=$!
# Started in the background of this script (so not a group leader), setsid
# makes the new session in the same process: its id is the terminal's. The
# shell, in the scratch tree, leads a session of its own with the recipe's
# jobs.
sessions=("$terminal_pid")
deadline=$((SECONDS + RUNS * PASTE_TIMEOUT_S))
while running "$terminal_pid"; do
  if [ ${#sessions[@]} -eq 1 ] && [ -s "$work/shell.pid" ]; then
    sessions+=("$(cat "$work/shell.pid")")
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    fail "the recipe, pasted $RUNS times, did not end within $((RUNS * PASTE_TIMEOUT_S)) s;" \
      "the shell wrote: $(cat "$work/shell.log")"
  fi
  sleep 0.2
done
wait "$terminal_pid" || true

problems=()
runs=$(grep -c . "$work/runs" || true)
displays=$(paste -sd " " "$work/displays")
[ "$runs" -eq "$RUNS" ] \
  || problems+=("$runs of $RUNS pastes showed the window with its traces (displays: $displays)")
for n in $(seq "$RUNS"); do
  if [ -s "$work/jobs.$n" ]; then
    problems+=("paste $n left jobs running: $(paste -sd " " "$work/jobs.$n")")
  fi
done
(cd "$tree" && find . | sort) >"$work/tree_after"
added=$(comm -13 "$work/tree_before" "$work/tree_after")
removed=$(comm -23 "$work/tree_before" "$work/tree_after")
left=$(ls -A "$TMPDIR")
[ -z "$added" ] || problems+=("the recipe left in the source tree: $(paste -sd " " <<<"$added")")
[ -z "$removed" ] \
  || problems+=("the recipe removed from the source tree: $(paste -sd " " <<<"$removed")")
[ -z "$left" ] \
  || problems+=("the recipe left in the temporary folder: $(paste -sd " " <<<"$left")")
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'readme_recipe: FAIL: %s\n' "${problems[@]}" >&2
  echo "--- the shell's output ---" >&2
  cat "$work/shell.log" >&2
  exit 1
fi
say "pasted $RUNS times in a row (displays: $displays): each window showed both traces and" \
  "closed, no job was left and the source tree stayed as it was"
