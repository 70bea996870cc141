#!/usr/bin/env bash
# The install script's choice of packages, run against stand-ins for
# dpkg-query (answering from a list of installed packages) and apt-get
# (recording its arguments): each purpose (run, test, bench) asks for its
# own list and what it builds on, no more (the test tone's, a virtual X
# server and xwd only where no display is named); it never lets apt remove a
# package, and asks for the PulseAudio server only for the tests and
# benchmarks, and only where no other sound server is installed.
#
#   install_deps_test.sh <scripts/install-deps.sh>
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# No display named, but where a case names one.
unset DISPLAY WAYLAND_DISPLAY

# dpkg-query -W -f='${Status}' <package>: installed when listed in
# $work/installed ("*" there: every package but PipeWire's).
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
package=${!#}
while read -r listed; do
  if [ "$listed" = "$package" ] || { [ "$listed" = '*' ] && [[ $package != pipewire* ]]; }; then
    printf 'install ok installed'
    exit 0
  fi
done <"$FAKE_WORK/installed"
exit 1
STUB
# apt-get: one line of arguments per call; `install` exits with
# $work/apt-status (apt's 100 when it refuses).
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$FAKE_WORK/apt-calls"
[ "$1" = update ] && exit 0
exit "$(cat "$FAKE_WORK/apt-status")"
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

failures=0
fail() {
  echo "FAIL ($case_name): $*" >&2
  failures=$((failures + 1))
}

# Runs the script for `purpose` (none when empty) with `installed` (one
# package per line) on the machine and apt answering `apt_status`; sets
# status, calls (apt-get's argument lines), installs (the install lines) and
# stderr.
run_script() {
  local purpose=$1
  printf '%s\n' "$2" | tr ' ' '\n' >"$work/installed"
  echo "$3" >"$work/apt-status"
  : >"$work/apt-calls"
  set +e
  FAKE_WORK=$work PATH="$work/bin:$PATH" bash "$script" ${purpose:+"$purpose"} \
    2>"$work/stderr" >/dev/null
  status=$?
  set -e
  calls=$(cat "$work/apt-calls")
  installs=$(grep '^install ' "$work/apt-calls" || true)
  stderr=$(cat "$work/stderr")
}

# Whether the install lines ask for package $1 (a whole word, so that
# pulseaudio-utils is not pulseaudio).
asks_for() { grep -qE "(^| )$1( |$)" <<<"$installs"; }

every_install_keeps_packages() {
  [ -n "$installs" ] || fail "no install"
  while read -r line; do
    [[ " $line " == *" --no-remove "* ]] || fail "an install that may remove packages: $line"
  done <<<"$installs"
}

# What each purpose asks for on a bare machine: a package of each list (the
# program's, the tests', the benchmarks') is asked for exactly where the
# purpose builds on that list.
# case name | purpose | asked for | not asked for
purposes=(
  "run|run|cmake qt6-base-dev libasound2-dev libasound2-plugins|clang-format libgtest-dev xvfb pulseaudio-utils desktop-file-utils libbenchmark-dev xoscope"
  "tone|tone|cmake qt6-base-dev libasound2-dev libasound2-plugins xvfb x11-apps|clang-format libgtest-dev pulseaudio-utils pulseaudio desktop-file-utils libbenchmark-dev xoscope"
  "test|test|cmake qt6-base-dev clang-format libgtest-dev xvfb pulseaudio-utils desktop-file-utils|libbenchmark-dev xoscope libfftw3-dev"
  "bench|bench|cmake qt6-base-dev libgtest-dev xvfb pulseaudio-utils libbenchmark-dev xoscope libfftw3-dev|"
)
for entry in "${purposes[@]}"; do
  IFS='|' read -r case_name purpose wanted unwanted <<<"$entry"
  run_script "$purpose" libc6 0
  [ "$status" -eq 0 ] || fail "status $status: $stderr"
  every_install_keeps_packages
  for p in $wanted; do asks_for "$p" || fail "$p not asked for: $installs"; done
  for p in $unwanted; do ! asks_for "$p" || fail "$p asked for: $installs"; done
done

# On a desktop the tone's window opens on its display: no virtual X server.
for display in DISPLAY WAYLAND_DISPLAY; do
  case_name="tone where $display names a display"
  export "$display=desktop-0"
  run_script tone libc6 0
  unset "$display"
  [ "$status" -eq 0 ] || fail "status $status: $stderr"
  asks_for qt6-base-dev || fail "qt6-base-dev not asked for: $installs"
  ! asks_for xvfb || fail "xvfb asked for: $installs"
  ! asks_for x11-apps || fail "x11-apps asked for: $installs"
done

case_name="no purpose"
run_script bench libc6 0
bench_installs=$installs
run_script "" libc6 0
[ "$status" -eq 0 ] || fail "status $status: $stderr"
[ "$installs" = "$bench_installs" ] || fail "not the benchmarks' list: $installs"

# The sound server beside the tests' tools, for the purposes that run them.
# case name | purpose | installed | wants pulseaudio
cases=(
  "PipeWire desktop|test|pipewire-audio pipewire-alsa pipewire-pulse wireplumber|no"
  "PipeWire with its pulse server only|bench|pipewire pipewire-pulse|no"
  "PipeWire's ALSA device only|test|pipewire pipewire-alsa|no"
  "no sound server|test|libc6|yes"
  "no sound server, benchmarks|bench|libc6|yes"
  "no sound server, the program only|run|libc6|no"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name purpose installed wants <<<"$entry"
  run_script "$purpose" "$installed" 0
  [ "$status" -eq 0 ] || fail "status $status: $stderr"
  every_install_keeps_packages
  asks_for libasound2-plugins || fail "libasound2-plugins not asked for: $installs"
  if [ "$purpose" != run ]; then
    asks_for pulseaudio-utils || fail "pulseaudio-utils not asked for: $installs"
  fi
  if [ "$wants" = yes ]; then
    asks_for pulseaudio || fail "pulseaudio not asked for: $installs"
  else
    asks_for pulseaudio && fail "pulseaudio asked for: $installs"
  fi
done

for purpose in run tone test bench; do
  case_name="everything there ($purpose)"
  run_script "$purpose" "*" 0
  [ "$status" -eq 0 ] || fail "status $status: $stderr"
  [ -z "$calls" ] || fail "apt-get called: $calls"
done

case_name="an unknown purpose"
run_script tests libc6 0
[ "$status" -ne 0 ] || fail "an unknown purpose reported as success"
[ -z "$calls" ] || fail "apt-get called: $calls"
grep -q "run, tone, test or bench" <<<"$stderr" || fail "no clear message: $stderr"

case_name="a conflict stops the install"
run_script test "pipewire-audio" 100
[ "$status" -ne 0 ] || fail "a refused install reported as success"
every_install_keeps_packages
grep -q "nothing was removed" <<<"$stderr" || fail "no clear message: $stderr"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "install-deps: all cases pass"
