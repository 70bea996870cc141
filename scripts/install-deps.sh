#!/usr/bin/env bash
# Installs the Debian packages Kestrune needs for one purpose:
#
#   install-deps.sh run     building and running the program
#   install-deps.sh tone    that, and where no display is named a virtual X
#                           server and xwd, which takes a picture of it
#                           (`make tone`, scripts/show-tone.sh)
#   install-deps.sh test    that, and the tests' tools (`make test`)
#   install-deps.sh bench   that, and the benchmarks' (`make bench`)
#
# Without a purpose it installs for every one (bench). Idempotent: does
# nothing (quietly) when everything is already there, and runs `apt-get
# update` only when something must be installed. It never removes a package:
# where installing one would remove another, it stops and says so.
set -euo pipefail

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Building and running the program.
run_packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # windows, painting, printing
  qt6-base-dev qt6-base-dev-tools libqt6opengl6 qt6-qpa-plugins libgl-dev libxkbcommon-dev
  # audio capture, and ALSA's devices of the sound server (pulse, pipewire)
  libasound2-dev libasound2-plugins
  # JPEG
  libjpeg62-turbo-dev
  # fonts
  fonts-liberation2 fontconfig
)

# The tests, beside what the program needs.
test_packages=(
  # the format check (it follows includes with a small script)
  clang-format python3
  libgtest-dev libgmock-dev googletest
  # whole-program tests: X server, window control (xdotool finds windows; the
  # close request is sent by a small helper of ours built against libx11-dev),
  # paced audio and the server's capture switch
  xvfb xauth x11-utils xdotool libx11-dev
  pulseaudio-utils alsa-utils
  # the README's recipes pasted into zsh as well as into bash
  zsh
  # the installed desktop entry's check
  desktop-file-utils
)

# The benchmarks, beside what the tests need (they share the tests' fixtures
# and the whole-program tests' display and sound).
bench_packages=(
  libbenchmark-dev
  # peers measured beside our own code
  libfftw3-dev libgstreamer1.0-dev gstreamer1.0-plugins-base
  # whole-program benchmark: the comparison program, run as a black box,
  # and the X damage extension our frame counter listens to
  xoscope libxdamage-dev
)

purpose=${1:-bench}
case $purpose in
  run) packages=("${run_packages[@]}") ;;
  tone)
    packages=("${run_packages[@]}")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then packages+=(xvfb x11-apps); fi
    ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *)
    echo "install-deps: unknown purpose \"$purpose\": give run, tone, test or bench" >&2
    exit 2
    ;;
esac

# The whole-program tests' private sound server, only where the desktop has
# no other: PipeWire's packages conflict with PulseAudio's server, and apt
# would remove the desktop's sound to make room. Without it the tests use an
# ALSA device reading a FIFO.
pipewire_installed() {
  local p
  for p in pipewire-audio pipewire-pulse pipewire-alsa; do
    installed "$p" && return 0
  done
  return 1
}
if [ "$purpose" != run ] && [ "$purpose" != tone ] && ! pipewire_installed; then
  packages+=(pulseaudio)
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if ! $SUDO apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" >/dev/null; then
  echo "install-deps: apt-get did not install ${missing[*]} (its message above says why)." \
    "It may not remove any package: where one conflicts, nothing was removed; install" \
    "by hand once you have chosen what may go." >&2
  exit 1
fi
