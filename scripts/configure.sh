#!/usr/bin/env bash
# Configures one of the presets' builds (build/<preset>) of the source tree
# above this script's folder; the Makefile's configure steps all go through
# it:
#
#   configure.sh <preset>
#
# A build folder that was configured in another place (the tree moved with
# mv, copied with cp -a, or packed with tar and unpacked elsewhere), or for
# another source tree (two clones whose build is one folder, each through a
# link), is configured afresh here (cmake --fresh), where CMake would stop
# at its cache made elsewhere, with two lines that say so: the source trees
# (or, for the same tree, the build folders) before and now, and that the
# settings made in the cache by hand (-D options, a compiler) are dropped,
# as --fresh starts a new cache from the presets. It removes the cache and
# CMake's own files alone: the rest of the folder stays, with the list of
# the files an install put and its note (scripts/install.sh). Two clones
# that share one build folder take it from each other, configured afresh
# and built whole, at each make of either.
#
# A folder is the same where CMake takes it as the same: the paths the
# cache recorded, for its build folder and for its source tree, reach this
# build folder and this tree, through links or not. Such a build is
# configured again from the path it was configured from, whatever path the
# caller came in by (a link, or the physical path): the paths written in
# the build stay as they are, and nothing is built again for them. A build
# configured for the first time, or afresh, is configured from the tree's
# physical path, which every way in reaches.
#
# CMake's own messages, and its errors, go to the error output as they
# are; its report of the configure is not shown.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: configure.sh <preset>" >&2
  exit 2
fi
preset=$1
tree=$(CDPATH='' cd -P "$(dirname "$0")/.." && pwd -P)
# The presets build each in build/<preset> (CMakePresets.json).
build=$tree/build/$preset
cache=$build/CMakeCache.txt

# recorded <name>: the value the cache holds for CMake's variable <name>.
recorded() {
  sed -n "s/^$1:INTERNAL=//p" "$cache" | head -n 1
}

from=$tree
fresh=()
if [ -r "$cache" ]; then
  cache_dir=$(recorded CMAKE_CACHEFILE_DIR)
  home_dir=$(recorded CMAKE_HOME_DIRECTORY)
  # A cache without its folders is left to CMake, which says what is wrong.
  if [ -n "$cache_dir" ] && [ -n "$home_dir" ]; then
    if [ "$home_dir/CMakeLists.txt" -ef "$tree/CMakeLists.txt" ]; then
      same_tree=yes
    else
      same_tree=no
    fi
    if [ "$cache_dir/CMakeCache.txt" -ef "$cache" ] && [ "$same_tree" = yes ]; then
      # The last configure's source path, which the preset put above its
      # build folder.
      last=${cache_dir%/build/"$preset"}
      if [ "$last" != "$cache_dir" ] && [ "$last" -ef "$tree" ]; then
        from=$last
      fi
    else
      # Named by what differs: where two clones share the build folder
      # through links, it is the same folder, configured for the other tree.
      if [ "$same_tree" = yes ]; then
        echo "build/$preset was configured in $cache_dir: configuring it afresh in $build;"
      else
        echo "build/$preset was configured for the source tree $home_dir: configuring it afresh for $tree;"
      fi
      echo "  the settings made in its cache by hand (-D options, a compiler) are dropped"
      fresh=(--fresh)
    fi
  fi
fi

# cmake takes its source folder from the logical PWD that cd sets.
cd -- "$from"
exec cmake --preset "$preset" "${fresh[@]}" >/dev/null
