#!/usr/bin/env bash
# The Makefile run as root in a tree that another user owns, as with
# `sudo make install` for the first command in a fresh clone: the
# configure and build steps run as the tree's owner, so that nothing under
# build/ is root's, and the owner's own commands work after it.
#
# On a stand-in tree (stand_in_tree.sh) that the user nobody owns, in a
# folder nobody can reach: root's make install into a DESTDIR, which builds
# the tree first; then, as nobody, make install PREFIX=<nobody's home>/.local,
# make uninstall with that PREFIX, make run and make test; then root's
# make build, make test-asan and make bench. After each of root's, nothing
# under build/ is root's, also what root's tests and CTest wrote there (the
# tests themselves run as whoever runs make). Where a folder or file deep
# in nobody's build is out of nobody's reach (root's, or closed), root's
# make program runs nothing and gives the command that mends it; after it,
# root's and nobody's make program work; so also with build/, then
# build/default, a link to a folder elsewhere, where root's make test
# leaves nothing root's either. Where it is a colleague's (a third user's),
# root's make program says whose it is and hands it to nobody in no command
# it gives; and no command root's make runs or gives changes a file of the
# colleague's that lies in nobody's build. Where build/, or build/default,
# is a link to a folder that is not nobody's (a colleague's group-shared
# build, a folder all may write), root's make test and make program run
# nothing, name the link and where it leads, and change nothing there, also
# where what they print is pasted. And root's make check-format
# checks nobody's tree (git refuses root a tree of another user's): a file
# not formatted fails it.
#
# Then a table of trees whose owner root's make must find for itself, each a
# git checkout that the real format check reads: in a folder of root's that
# its owner cannot reach (nobody's, and a uid without an account, as root's
# `cp -a` or tar leaves them), root builds as root, as the owner cannot, and
# the whole build stays root's; entered through a link of root's own, root
# builds as the tree's owner, not the link's. Each runs every Makefile entry
# that reaches the owner's steps: make install (so make program), make run,
# make test (so make check-format and make build), make test-asan and make
# bench, from the folder root entered (the shell's PWD the link's path),
# and last make check-format on a tree holding an unformatted file. A build
# folder of root's that the owner cannot write keeps root's make building
# as root too. Through the link, the owner's cache names the tree by its
# physical path, and the owner's own make from the tree builds nothing.
#
#   tree_owner_test.sh
# Needs root, the user nobody, setpriv, cmake, ninja and a C compiler;
# without root or nobody it says so and ends with status 77.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=stand_in_tree.sh
. "$here/stand_in_tree.sh"
# shellcheck source=as_nobody.sh
. "$here/as_nobody.sh"
as_nobody_test_start "make run by root in a tree of another user's"
tree="$work/a tree"
stand_in_tree "$tree" "$source_dir"
mkdir -p "$home"
chown -R "$user_id:$user_group" "$tree" "$home"
as_nobody test -w "$tree" || fail "nobody cannot reach $tree (is $work's folder closed to others?)"
# A uid without an account here (nor a group of that number): a colleague
# of nobody's, who shares nobody's group, and, in the trees' table below, a
# tree's owner.
stray=$(unused_id)
colleague=$stray

# The files under the tree's build/ that are root's, also where build/ or
# a folder in it is a link to a folder elsewhere.
roots_in_build() {
  [ ! -e "$tree/build" ] || find -L "$tree/build" -user 0 -print
}
# A file of a colleague's in nobody's build, once it is there (below).
shared_file="$tree/build/default/shared notes"
# root_make <target> [<variable>...]: make as root, nothing left root's,
# and the colleague's file left as it was.
root_make() {
  local status=0 roots
  make -C "$tree" JOBS=2 "$@" >"$work/make.log" 2>&1 || status=$?
  [ ! -e "$shared_file" ] || shared_file_kept "root's make $*"
  [ "$status" -eq 0 ] || fail "make $* as root failed: $(cat "$work/make.log")"
  roots=$(roots_in_build | head -n 5)
  [ -z "$roots" ] || fail "make $* as root left root's under build/, as: $(echo $roots)"
}
# user_make <target> [<variable>...]: make as nobody, which must succeed.
user_make() {
  as_nobody make -C "$tree" JOBS=2 "$@" >"$work/make.log" 2>&1 \
    || fail "make $* as nobody, after root's, failed: $(cat "$work/make.log")"
}

stage="$work/stage"
root_make install DESTDIR="$stage"
[ -x "$stage/usr/local/bin/kestrune" ] && [ -f "$stage/usr/local/share/applications/kestrune.desktop" ] \
  || fail "root's make install into $stage did not install both files"
owners=$(stat -c %U "$tree/build/default" "$tree/build/default/app/ProgramVersion.c" \
  "$tree/build/default/app/kestrune" | sort -u)
[ "$owners" = nobody ] || fail "the build is not nobody's: owners $(echo $owners)"
say "root's make install, the first command in nobody's tree, left build/ nobody's"

user_prefix="$home/.local"
user_make install PREFIX="$user_prefix"
[ -x "$user_prefix/bin/kestrune" ] && [ -f "$user_prefix/share/applications/kestrune.desktop" ] \
  || fail "nobody's make install did not install both files"
user_make uninstall PREFIX="$user_prefix"
left=$(find "$user_prefix" ! -type d)
[ -z "$left" ] || fail "nobody's make uninstall left: $(echo $left)"
user_make run
grep -q '^stand-in' "$work/make.log" || fail "nobody's make run did not run the program: $(cat "$work/make.log")"
user_make test
say "then nobody's make install, make uninstall, make run and make test worked"

for target in build test-asan bench; do
  root_make "$target"
done
say "root's make build, make test-asan and make bench left build/ nobody's"

# Something deep in nobody's build out of nobody's reach, as a step of
# root's outside make leaves it (a folder or a file of root's), or closed
# to nobody, with a source changed since: root's make program runs
# nothing, names it, and gives the command that mends the build; after
# that command, pasted, root's make program builds as nobody, and nobody's
# own make program works. So with the build where it was made, then with
# nobody's build/ a link of nobody's to a folder elsewhere (as on another
# disk), then with build/ in the tree again and build/default such a link;
# with each link, also root's make test, whose tests and CTest write in
# build/default as root: nothing is left root's, and nobody's make test
# works after it. A file of the colleague's in nobody's build, which
# nobody may write through the group (mode 0464), stays the colleague's and
# keeps its mode throughout: after each command root's make gives is
# pasted, and after each of root's make.
elsewhere="$work/elsewhere"
mkdir "$elsewhere"
echo notes >"$shared_file"
chown "$colleague:$user_group" "$shared_file"
chmod 0464 "$shared_file"
# shared_file_kept <after what>
shared_file_kept() {
  local now
  now=$(stat -c '%u %a' -- "$shared_file")
  [ "$now" = "$colleague 464" ] || fail "$1 changed the colleague's file in nobody's build:" \
    "owner and mode now $now, not $colleague 464"
}
for layout in "|in place" "build|a link elsewhere" "build/default|a link elsewhere"; do
  IFS='|' read -r link where <<<"$layout"
  case $link in
    build)
      mv -- "$tree/build" "$elsewhere/build"
      as_nobody ln -s -- "$elsewhere/build" "$tree/build" ;;
    build/default)
      rm -- "$tree/build"
      mv -- "$elsewhere/build" "$tree/build"
      mv -- "$tree/build/default" "$elsewhere/default"
      as_nobody ln -s -- "$elsewhere/default" "$tree/build/default" ;;
  esac
  for deep in "build/default/app|root's" "build/default/.ninja_deps|root's" \
    "build/default/bench|0555" "build/default/app|the colleague's"; do
    IFS='|' read -r path how <<<"$deep"
    case $how in
      "root's") chown -R 0:0 "$tree/$path" ;;
      "the colleague's") chown -R "$colleague:$user_group" "$tree/$path" ;;
      *) chmod "$how" "$tree/$path" ;;
    esac
    # A source changed since, so that the build has work to do.
    touch "$tree/app/kestrune.c"
    if make -C "$tree" JOBS=2 program >"$work/make.log" 2>&1; then
      fail "root's make program passed a build where $path is $how (${link:-build} $where):" \
        "$(cat "$work/make.log")"
    fi
    grep -qF "$tree/$path" "$work/make.log" \
      || fail "root's make program did not name $path ($how, ${link:-build} $where): $(cat "$work/make.log")"
    mend=$(grep -E '^ *(\(cd|chown|chmod|find) ' "$work/make.log") || mend=""
    if [ "$how" = "the colleague's" ]; then
      # Not root's to give: nothing that gives it away, and whose it is.
      [ -z "$mend" ] || bash -c "$mend" || fail "the command root's make program gave failed: $mend"
      others=$(find "$tree/$path" ! -user "$colleague" | head -n 5)
      [ -z "$others" ] || fail "the command root's make program gave for $path, the colleague's" \
        "(${link:-build} $where), handed some of it to another: ${others//$'\n'/ } ($mend)"
      grep -qw "$colleague" "$work/make.log" \
        || fail "root's make program did not say whose $path is (uid $colleague, ${link:-build}" \
          "$where): $(cat "$work/make.log")"
      # The colleague gives it to nobody.
      chown -R "$user_id:$user_group" "$tree/$path"
    else
      [ -n "$mend" ] || fail "root's make program gave no command that mends $path ($how, ${link:-build}" \
        "$where): $(cat "$work/make.log")"
      bash -c "$mend" || fail "the command root's make program gave failed: $mend"
    fi
    shared_file_kept "the command root's make program gave for $path ($how, ${link:-build} $where)"
    root_make program
    user_make program
    if [ "$how" = "the colleague's" ]; then
      say "$path $how in nobody's build, ${link:-build} $where: root's make program names it and" \
        "whose it is, gives it to nobody in no command, and after the colleague gives it, root's and" \
        "nobody's make program work"
    else
      say "$path $how in nobody's build, ${link:-build} $where: root's make program names it and" \
        "the command that mends it, and after it, root's and nobody's make program work"
    fi
  done
  if [ -n "$link" ]; then
    root_make test
    user_make test
    say "$link $where: root's make test left nothing root's, and nobody's make test works after it"
  fi
done

# build/ or build/default a link to a folder that is not nobody's: a
# colleague's build, shared with nobody's group (2775), holding a CMake
# cache of this tree and a file of the colleague's (both 0664), or a folder
# of root's that all may write (1777), holding a file of root's and a
# private one of the colleague's.
# Root's make test and make program each run nothing, and name the link,
# where it leads and whose that is; nothing there changes, also where what
# they print is pasted. Left with build/ in the tree and build/default a
# link to nobody's folder elsewhere, as before.
colleague_build="$work/colleague's build"
mkdir -m 2775 "$colleague_build"
cp -- "$elsewhere/default/CMakeCache.txt" "$colleague_build/"
echo notes >"$colleague_build/notes"
chmod 0664 "$colleague_build/CMakeCache.txt" "$colleague_build/notes"
chown -R "$colleague:$user_group" "$colleague_build"
shared="$work/shared"
mkdir -m 1777 "$shared"
echo root >"$shared/root's"
echo private >"$shared/colleague's"
chown "$colleague:$user_group" "$shared/colleague's"
chmod 0600 "$shared/colleague's"
nobody_build="$work/nobody's build"
# owners <folder> <link>: the owner, group and mode of all that is in
# <folder>, and the link.
owners() {
  find "$1" -printf '%P %u %g %m\n' | sort
  stat -c '%N %u' -- "$2"
}
# Each: the link, the folder it leads to, whose that is, and the word that
# names them.
for layout in "build/default|$colleague_build|the colleague's (uid $colleague)|$colleague" \
  "build|$shared|root's|root"; do
  IFS='|' read -r link target whose word <<<"$layout"
  case $link in
    build/default)
      rm -- "$tree/build/default"
      as_nobody ln -s -- "$target" "$tree/build/default" ;;
    build)
      mv -- "$tree/build" "$nobody_build"
      as_nobody ln -s -- "$target" "$tree/build" ;;
  esac
  before=$(owners "$target" "$tree/$link")
  for target_name in test program; do
    make -C "$tree" JOBS=2 "$target_name" >"$work/make.log" 2>&1 && status=0 || status=$?
    printed=$(grep -E '^ *(\(cd|chown|chmod|find) ' "$work/make.log") || printed=""
    [ -z "$printed" ] || bash -c "$printed" \
      || fail "the command root's make $target_name gave ($link a link to $target) failed: $printed"
    after=$(owners "$target" "$tree/$link")
    [ "$after" = "$before" ] || fail "root's make $target_name, with $link a link to $target" \
      "($whose), changed it${printed:+ (its command pasted: $printed)}:" \
      "$(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head -n 8)"
    [ "$status" -ne 0 ] || fail "root's make $target_name passed with $link a link to $target" \
      "($whose): $(cat "$work/make.log")"
    grep -F "$tree/$link" "$work/make.log" | grep -F "$target" | grep -qw "$word" \
      || fail "root's make $target_name did not name $link, $target where it leads, and whose" \
        "it is ($whose): $(cat "$work/make.log")"
  done
  case $link in
    build/default)
      rm -- "$tree/build/default"
      as_nobody ln -s -- "$elsewhere/default" "$tree/build/default" ;;
    build)
      rm -- "$tree/build"
      mv -- "$nobody_build" "$tree/build" ;;
  esac
  say "$link a link to $target, $whose: root's make test and make program run nothing," \
    "name it, and change nothing there"
done

# The real format check, on nobody's tree as a git checkout holding one C
# file that is not formatted.
cp -- "$source_dir/scripts/check-format.sh" "$tree/scripts/"
cp -- "$source_dir/.clang-format" "$tree/"
printf 'int  unformatted( ){return 0;}\n' >"$tree/unformatted.c"
chown -R "$user_id:$user_group" "$tree"
as_nobody git -C "$tree" init -q
as_nobody git -C "$tree" add unformatted.c
if make -C "$tree" check-format >"$work/make.log" 2>&1; then
  fail "root's make check-format passed nobody's tree, which holds unformatted.c: $(cat "$work/make.log")"
fi
grep -qF unformatted.c "$work/make.log" \
  || fail "root's make check-format did not name unformatted.c: $(cat "$work/make.log")"
say "root's make check-format checked nobody's tree and found its unformatted file"

# The trees' table: name, owner (nobody, or stray: a uid without an account
# here), the folder the tree lies in (open: $work, which all can reach;
# closed: a 0700 folder of root's), how root's shell enters it (tree: cd to
# the tree; link: cd through a link of root's own to it), the build folder
# the tree holds before (none, or root's: build/default made by root, which
# the owner may read but not write, as root's build of the tree left it
# before the tree was moved where its owner reaches it), and whose the build
# must be (root, or owner).
closed="$work/closed"
mkdir -m 0700 "$closed"
cases=(
  "in a folder nobody cannot reach|nobody|closed|tree|none|root"
  "of a uid without an account, in a folder it cannot reach|stray|closed|tree|none|root"
  "with a build folder of root's that nobody cannot write|nobody|open|tree|root's|root"
  "entered through a link of root's|nobody|open|link|none|owner"
)
# The real format check, with a formatted C file that git tracks.
cp -- "$source_dir/.clang-format" "$work/"
printf 'int formatted(void) {\n  return 0;\n}\n' >"$work/formatted.c"
clang-format --dry-run -Werror "$work/formatted.c" || fail "formatted.c is not formatted"
# case_make <target> [<variable>...]: make as root from $dir, which must
# succeed and leave every file under $case_tree/build the builder's
# ($builder_id).
case_make() {
  (cd "$dir" && make JOBS=2 "$@") >"$work/make.log" 2>&1 \
    || fail "$name: make $* as root failed: $(cat "$work/make.log")"
  local others
  others=$(find "$case_tree/build" ! -user "$builder_id" -print | head -n 5)
  [ -z "$others" ] || fail "$name: make $* as root left files under build/ not uid" \
    "$builder_id's ($builder), as: ${others//$'\n'/ }"
}
number=0
for case in "${cases[@]}"; do
  IFS='|' read -r name owner place entry build builder <<<"$case"
  number=$((number + 1))
  case $owner in
    nobody) uid=$user_id gid=$user_group ;;
    stray) uid=$stray gid=$stray ;;
  esac
  case $place in
    open) case_tree="$work/tree $number" ;;
    closed) case_tree="$closed/tree $number" ;;
  esac
  stand_in_tree "$case_tree" "$source_dir"
  cp -- "$source_dir/scripts/check-format.sh" "$case_tree/scripts/"
  cp -- "$work/.clang-format" "$work/formatted.c" "$case_tree/"
  git -C "$case_tree" init -q
  git -C "$case_tree" add formatted.c
  chown -R "$uid:$gid" "$case_tree"
  [ "$build" = none ] || mkdir -p -m 0755 "$case_tree/build/default"
  case $entry in
    tree) dir=$case_tree ;;
    link) dir="$work/link $number" && ln -s "$case_tree" "$dir" ;;
  esac
  case $builder in
    root) builder_id=0 ;;
    owner) builder_id=$uid ;;
  esac
  case_make install DESTDIR="$work/stage $number"
  [ -x "$work/stage $number/usr/local/bin/kestrune" ] \
    || fail "$name: make install did not install the program"
  if [ "$entry" = link ]; then
    # The owner's build names the tree by its physical path, which the
    # owner's own make enters: it builds nothing again.
    grep -qxF "CMAKE_CACHEFILE_DIR:INTERNAL=$case_tree/build/default" \
      "$case_tree/build/default/CMakeCache.txt" \
      || fail "$name: the owner's cache does not name $case_tree/build/default"
    (cd "$case_tree" && as_nobody make JOBS=2 program) >"$work/make.log" 2>&1 \
      || fail "$name: nobody's make program failed: $(cat "$work/make.log")"
    grep -q '^ninja: no work to do' "$work/make.log" \
      || fail "$name: nobody's make program, after root's, built again: $(cat "$work/make.log")"
  fi
  case_make run
  grep -q '^stand-in' "$work/make.log" || fail "$name: make run did not run the program: $(cat "$work/make.log")"
  for target in test test-asan bench; do
    case_make "$target"
  done
  printf 'int  unformatted( ){return 0;}\n' >"$case_tree/unformatted.c"
  git -c safe.directory="$case_tree" -C "$case_tree" add unformatted.c
  chown -R "$uid:$gid" "$case_tree"
  if (cd "$dir" && make check-format) >"$work/make.log" 2>&1; then
    fail "$name: make check-format passed a tree that holds unformatted.c: $(cat "$work/make.log")"
  fi
  grep -qF unformatted.c "$work/make.log" \
    || fail "$name: make check-format did not name unformatted.c: $(cat "$work/make.log")"
  say "a tree $name: root's make install, run, test, test-asan, bench and check-format" \
    "work, and the build is $builder's"
done
