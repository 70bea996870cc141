# shellcheck shell=bash
# Sourced by the tests of the Makefile's build, install and uninstall steps
# (bash): a stand-in for the source tree that builds in a moment.
#
#   stand_in_tree <folder> <source tree>
#     Makes <folder> a source tree of its own: the real Makefile and
#     scripts/ of <source tree> (install-deps.sh and check-format.sh
#     replaced by stubs that succeed, so that the Makefile's steps run as
#     they do, from the tree, without apt), and, in place of the program, a
#     small C project with the real presets' names and build folders
#     (default, asan, tsan: build/<name>). As the real one, it writes a
#     source file when configured (as app/ProgramVersion.cpp) and builds
#     app/kestrune, here from a file it also generates when built; the
#     program prints "stand-in" and ends with status 0. It installs
#     bin/kestrune and share/applications/kestrune.desktop, nothing else.
#     Its one test carries the threaded label (the tsan preset runs only
#     those), and bench/ holds the two programs `make bench` runs.

# The start every test of the stand-in tree shares: fail and say, which
# speak in the test script's name, and `work`, a scratch folder that other
# users may enter (the steps run as nobody too), removed when the test ends.
stand_in_test_start() {
  stand_in_test_name=$(basename "$0" .sh)
  work=$(mktemp -d)
  # shellcheck disable=SC2064 # the folder as it is now
  trap "rm -rf $(printf %q "$work")" EXIT
  chmod 0755 "$work"
}
fail() {
  echo "$stand_in_test_name: FAIL: $*" >&2
  exit 1
}
say() { echo "$stand_in_test_name: $*"; }

stand_in_tree() {
  local tree=$1 source=$2
  mkdir -p "$tree/app" "$tree/bench/whole"
  cp -- "$source/Makefile" "$tree/"
  cp -R -- "$source/scripts" "$tree/"
  printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps.sh"
  printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/check-format.sh"
  printf '#!/bin/sh\nexit 0\n' >"$tree/bench/whole/whole_bench.sh"
  chmod +x "$tree/scripts/install-deps.sh" "$tree/scripts/check-format.sh" \
    "$tree/bench/whole/whole_bench.sh"

  cat >"$tree/CMakePresets.json" <<'JSON'
{
  "version": 6,
  "configurePresets": [
    { "name": "default", "generator": "Ninja", "binaryDir": "${sourceDir}/build/default" },
    { "name": "asan", "generator": "Ninja", "binaryDir": "${sourceDir}/build/asan" },
    { "name": "tsan", "generator": "Ninja", "binaryDir": "${sourceDir}/build/tsan" }
  ],
  "buildPresets": [
    { "name": "default", "configurePreset": "default" },
    { "name": "asan", "configurePreset": "asan" },
    { "name": "tsan", "configurePreset": "tsan" }
  ],
  "testPresets": [
    { "name": "default", "configurePreset": "default" },
    { "name": "asan", "configurePreset": "asan" },
    { "name": "tsan", "configurePreset": "tsan",
      "filter": { "include": { "label": "threaded" } } }
  ]
}
JSON
  cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(stand_in VERSION 1.2 LANGUAGES C)
include(GNUInstallDirs)
enable_testing()
add_subdirectory(app)
add_subdirectory(bench)
CMAKE
  cat >"$tree/app/CMakeLists.txt" <<'CMAKE'
configure_file(ProgramVersion.c.in ${CMAKE_CURRENT_BINARY_DIR}/ProgramVersion.c @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/Built.c
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/Built.c.in
                           ${CMAKE_CURRENT_BINARY_DIR}/Built.c
                   DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Built.c.in)
add_executable(kestrune kestrune.c ${CMAKE_CURRENT_BINARY_DIR}/ProgramVersion.c
                        ${CMAKE_CURRENT_BINARY_DIR}/Built.c)
configure_file(kestrune.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/kestrune.desktop @ONLY)
install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrune.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
add_test(NAME stand_in.runs COMMAND kestrune)
set_tests_properties(stand_in.runs PROPERTIES LABELS threaded)
CMAKE
  echo 'const char *version = "@PROJECT_VERSION@";' >"$tree/app/ProgramVersion.c.in"
  echo 'const char *built = "built";' >"$tree/app/Built.c.in"
  cat >"$tree/app/kestrune.c" <<'C'
#include <stdio.h>
extern const char *version, *built;
int main(void) {
  printf("stand-in %s, %s\n", version, built);
  return 0;
}
C
  printf '[Desktop Entry]\nType=Application\nName=Kestrune\nExec=kestrune\n' \
    >"$tree/app/kestrune.desktop.in"
  echo 'add_executable(kestrune_bench bench.c)' >"$tree/bench/CMakeLists.txt"
  echo 'int main(void) { return 0; }' >"$tree/bench/bench.c"
}
