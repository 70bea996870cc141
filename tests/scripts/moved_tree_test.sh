#!/usr/bin/env bash
# The Makefile in a built tree that now lies in another place, and in one
# that does not, on stand-in trees (stand_in_tree.sh) of the user nobody,
# each built and installed by nobody (make install PREFIX=<a folder>):
#
# - Carried elsewhere with its three build folders (moved with mv by
#   nobody, copied with cp -a by root into a folder of root's that nobody
#   cannot reach, packed with tar by nobody and unpacked by root in a
#   folder nobody reaches): make program works, says in one line that
#   build/default is configured afresh, naming the tree it was configured
#   for and the tree now, and that the settings made in its cache by hand
#   are dropped, and leaves the list of installed files and its note as
#   they were; the cache then names the new place. make test and make
#   test-asan each say so once for the build folder they add (build/tsan,
#   build/asan), make bench for none, and the next make builds nothing.
# - Two clones whose build/ is one folder, each through a link to it: each
#   one's make configures it afresh from the other's, and says so naming
#   both trees.
# - Not moved, made through a link to it and then from the tree (by the
#   make, or by a cmake of the user's own that configured and built it
#   through the link): the make from the tree configures nothing afresh and
#   builds nothing.
#
#   moved_tree_test.sh
# Needs root, the user nobody, setpriv, tar, cmake, ninja and a C compiler;
# without root or nobody it says so and ends with status 77.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=stand_in_tree.sh
. "$here/stand_in_tree.sh"
# shellcheck source=as_nobody.sh
. "$here/as_nobody.sh"
as_nobody_test_start "trees of another user's, carried by root"
mkdir -p "$home" "$work/closed" "$work/unpacked"
chmod 0700 "$work/closed"
chown "$user_id:$user_group" "$home"

# make_as <who> <folder> <target>: make <target> as <who> (root or nobody)
# from <folder>, entered as a shell enters it (PWD that path), which must
# succeed; its output is in $work/make.log.
make_as() {
  local who=$1 dir=$2 target=$3 run=()
  [ "$who" = root ] || run=(as_nobody)
  (cd "$dir" && "${run[@]}" make JOBS=2 "$target") >"$work/make.log" 2>&1 \
    || fail "$name: make $target as $who in $dir failed: $(cat "$work/make.log")"
}
# afresh_lines: how many lines of the last make say it configures afresh.
afresh_lines() {
  grep -ci 'afresh' "$work/make.log" || true
}
# afresh_once <build folder> <old tree> <new tree>: the last make said
# once that it configures afresh, of <build folder> (build/<preset>),
# naming the source tree it was configured for and the one it is now (each
# on its own, not as the path to its build folder), and that the settings
# made in its cache by hand are dropped.
afresh_once() {
  local line trees
  line=$(grep -i 'afresh' "$work/make.log") || true
  trees=${line//"$2/build"/}
  trees=${trees//"$3/build"/}
  [ "$(afresh_lines)" -eq 1 ] && [[ $line == *"$1"* && $trees == *"$2"* && $trees == *"$3"* ]] \
    && grep -qi 'by hand' "$work/make.log" \
    || fail "$name: make did not say in one line that it configures $1 afresh, for $3 in place" \
      "of $2, and that what was set by hand is dropped: $(cat "$work/make.log")"
}
# nothing_built <what>: the last make configured nothing afresh and built
# nothing.
nothing_built() {
  [ "$(afresh_lines)" -eq 0 ] || fail "$name: $1 configured afresh: $(cat "$work/make.log")"
  grep -q '^ninja: no work to do' "$work/make.log" \
    || fail "$name: $1 built again: $(cat "$work/make.log")"
}
# built_tree <folder>: a stand-in tree of nobody's there, installed by
# nobody under <folder>.prefix, and tested (so all three presets built).
built_tree() {
  stand_in_tree "$1" "$source_dir"
  mkdir -p "$1.prefix"
  chown -R "$user_id:$user_group" "$1" "$1.prefix"
  as_nobody make -C "$1" JOBS=2 install PREFIX="$1.prefix" test test-asan >"$work/make.log" 2>&1 \
    || fail "$name: nobody's make install, test and test-asan in $1 failed: $(cat "$work/make.log")"
  [ -f "$1/build/default/install_manifest.txt" ] && [ -f "$1/build/default/install_manifest.destdir" ] \
    || fail "$name: nobody's make install left no list and note in $1/build/default"
}

# The table: name, how the tree is carried (mv: by nobody, within nobody's
# home; cp: cp -a by root into a folder of root's that nobody cannot reach;
# tar: packed by nobody, unpacked by root into a folder nobody reaches),
# and who then runs make there.
cases=(
  "moved with mv by its owner|mv|nobody"
  "copied with cp -a by root into a folder of root's|cp|root"
  "packed with tar by its owner and unpacked by root elsewhere|tar|root"
)
number=0
for case in "${cases[@]}"; do
  IFS='|' read -r name carry who <<<"$case"
  number=$((number + 1))
  from="$home/tree $number"
  built_tree "$from"
  cp -- "$from/build/default/install_manifest.txt" "$work/list"
  cp -- "$from/build/default/install_manifest.destdir" "$work/note"
  case $carry in
    mv)
      to="$home/moved $number/tree $number"
      as_nobody mkdir -- "$home/moved $number"
      as_nobody mv -- "$from" "$to" ;;
    cp)
      to="$work/closed/tree $number"
      cp -a -- "$from" "$to" ;;
    tar)
      to="$work/unpacked/tree $number"
      as_nobody tar -C "$home" -cf "$home/tree $number.tar" "tree $number"
      tar -C "$work/unpacked" -xf "$home/tree $number.tar" ;;
  esac

  make_as "$who" "$to" program
  afresh_once build/default "$from" "$to"
  cmp -s "$work/list" "$to/build/default/install_manifest.txt" \
    || fail "$name: the list of installed files changed or went away"
  cmp -s "$work/note" "$to/build/default/install_manifest.destdir" \
    || fail "$name: the list's note changed or went away"
  grep -qxF "CMAKE_CACHEFILE_DIR:INTERNAL=$to/build/default" "$to/build/default/CMakeCache.txt" \
    || fail "$name: the cache does not name $to/build/default"
  make_as "$who" "$to" test
  afresh_once build/tsan "$from" "$to"
  make_as "$who" "$to" test-asan
  afresh_once build/asan "$from" "$to"
  make_as "$who" "$to" bench
  [ "$(afresh_lines)" -eq 0 ] || fail "$name: make bench configured afresh again: $(cat "$work/make.log")"
  make_as "$who" "$to" run
  grep -q '^stand-in' "$work/make.log" || fail "$name: make run did not run the program: $(cat "$work/make.log")"
  nothing_built "make run after them"
  say "a built tree $name: each build folder is configured afresh once, saying so, the" \
    "list and its note stay, and the next make builds nothing"
done

# Trees that did not move, each built through a link of nobody's to it,
# then made from the tree: by make, or by nobody's own cmake, which records
# the link's path.
name="made through a link to it, then from the tree"
tree="$home/still"
stand_in_tree "$tree" "$source_dir"
chown -R "$user_id:$user_group" "$tree"
as_nobody ln -s "$tree" "$home/link"
make_as nobody "$home/link" program
make_as nobody "$tree" program
nothing_built "make from the tree"
make_as nobody "$home/link" program
nothing_built "make through the link again"
say "a tree $name: neither make configures it afresh or builds it again"

name="configured and built through a link by cmake, then made from the tree"
rm -rf -- "$tree/build"
# shellcheck disable=SC2016 # expanded by nobody's shell
as_nobody sh -c 'cd "$1" && cmake --preset default && cmake --build --preset default' \
  sh "$home/link" >"$work/make.log" 2>&1 || fail "$name: nobody's cmake failed: $(cat "$work/make.log")"
make_as nobody "$tree" program
nothing_built "make from the tree"
say "a tree $name: make configures nothing afresh and builds nothing"

# Two clones whose build/ is one folder, each through a link of nobody's to
# it: the build is the other clone's at each make, and is configured
# afresh for this one, saying so with both trees' names.
name="two clones whose build is one folder"
one="$home/clone one"
two="$home/clone two"
shared="$home/shared build"
stand_in_tree "$one" "$source_dir"
stand_in_tree "$two" "$source_dir"
mkdir -- "$shared"
chown -R "$user_id:$user_group" "$one" "$two" "$shared"
as_nobody ln -s -- "$shared" "$one/build"
as_nobody ln -s -- "$shared" "$two/build"
make_as nobody "$one" program
[ "$(afresh_lines)" -eq 0 ] || fail "$name: the first make configured afresh: $(cat "$work/make.log")"
make_as nobody "$two" program
afresh_once build/default "$one" "$two"
make_as nobody "$one" program
afresh_once build/default "$two" "$one"
say "$name: each make configures it afresh for its own tree, naming both trees"
