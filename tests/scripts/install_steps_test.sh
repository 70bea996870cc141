#!/usr/bin/env bash
# make install and make uninstall where the user does the unexpected, on a
# stand-in tree (stand_in_tree.sh) that installs bin/kestrune and
# share/applications/kestrune.desktop:
#
# - An uninstall whose DESTDIR is not the last install's (DESTDIR
#   forgotten, given where the install had none, or another) removes
#   nothing, even files that lie where it looks, names the install's
#   DESTDIR and fails; the same DESTDIR with a trailing slash is the same.
# - Odd DESTDIR and PREFIX words (spaces, &, |, quotes, $, ;, a backslash,
#   a relative DESTDIR, a .. in PREFIX): the install puts the two files
#   where cmake --install puts them for those words as they are, and the
#   uninstall removes them, not look-alikes where a mangled word would
#   lead. A PREFIX that cmake's list cannot hold (';', a line break), an
#   empty one and a DESTDIR that cmake reads as a home folder are refused,
#   nothing installed.
# - A list whose line goes through a . or .. folder: the uninstall removes
#   nothing and fails.
# - An install interrupted (SIGINT to make's process group, as Ctrl-C
#   sends it) while cmake installs and at sudo's password prompt
#   (stand-ins for cmake and sudo that wait there): the last install's
#   list stays where make uninstall reads it, and make uninstall removes
#   that install's files.
#
# Runs make as the user nobody when run as root (through setpriv: root
# needs no sudo, so no prompt would come), as the caller otherwise; as root
# without that user, the prompt is not tried, and the test ends with status
# 77 after checking the rest.
#
#   install_steps_test.sh
# Needs make, cmake, ninja and a C compiler (and setpriv as root).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=stand_in_tree.sh
. "$here/stand_in_tree.sh"
# shellcheck source=as_nobody.sh
. "$here/as_nobody.sh"
fail() {
  echo "install_steps_test: FAIL: $*" >&2
  exit 1
}
say() { echo "install_steps_test: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
tree="$work/tree"
space="$work/space"
stand_in_tree "$tree" "$source_dir"
mkdir -p "$space" "$work/home" "$work/bin"

as_tester() { env HOME="$work/home" "$@"; }
prompt=yes
if as_nobody_ready "$work/home"; then
  as_tester() { as_nobody "$@"; }
  chown -R "$user_id:$user_group" "$tree" "$space" "$work/home"
elif [ "$(id -u)" -eq 0 ]; then
  prompt=""
fi
tree_make() { as_tester make -s -C "$tree" "$@"; }
tree_make program >"$work/make.log" 2>&1 || fail "make program failed: $(cat "$work/make.log")"
# From here on the stand-in is built: make install does not build again.
install() { tree_make -o program install "$@"; }
uninstall() { tree_make uninstall "$@"; }

readonly PROGRAM=bin/kestrune ENTRY=share/applications/kestrune.desktop
# Every file under <folder>, one a line.
files_in() { find "$1" ! -type d | sort; }
# plant <folder>...: a look-alike of each installed file under each folder.
plant() {
  local at
  for at in "$@"; do
    as_tester mkdir -p "$at/bin" "$at/share/applications"
    as_tester sh -c 'echo "not this install" | tee "$1" >"$2"' sh "$at/$PROGRAM" "$at/$ENTRY"
  done
}
# both_there <folder>: the two installed files are under <folder>.
both_there() { [ -f "$1/$PROGRAM" ] && [ -f "$1/$ENTRY" ]; }

# uninstall_refused <what> <text> <make uninstall's variables>...: make
# uninstall fails, its error names <text> and says that nothing was
# removed, and every file under the scratch folder is still there.
uninstall_refused() {
  local what=$1 text=$2 everything
  shift 2
  everything=$(files_in "$space")
  if uninstall "$@" >"$work/uninstall.log" 2>&1; then
    fail "$what: make uninstall succeeded: $(cat "$work/uninstall.log")"
  fi
  grep -qF -- "$text" "$work/uninstall.log" && grep -q 'nothing removed' "$work/uninstall.log" \
    || fail "$what: make uninstall does not name $text: $(cat "$work/uninstall.log")"
  [ "$(files_in "$space")" = "$everything" ] || fail "$what: make uninstall removed files"
  say "$what: refused: $(head -n 1 "$work/uninstall.log")"
}

# An uninstall with another DESTDIR than the install's, where files lie
# that it would take: (what, the install's DESTDIR, the uninstall's, the
# install's named).
prefix="$space/usr/local"
stage="$space/stage"
other_destdir=(
  "DESTDIR forgotten|$stage||DESTDIR=\"$stage\""
  "DESTDIR given where the install had none||$stage|no DESTDIR"
  "another DESTDIR|$stage|$space/other|DESTDIR=\"$stage\""
)
for entry in "${other_destdir[@]}"; do
  IFS='|' read -r what installed_to removing_from named <<<"$entry"
  as_tester find "$space" -mindepth 1 -delete
  plant "$removing_from$prefix"
  install DESTDIR="$installed_to" PREFIX="$prefix" >"$work/install.log" 2>&1 \
    || fail "$what: make install failed: $(cat "$work/install.log")"
  uninstall_refused "$what" "$named" DESTDIR="$removing_from" PREFIX="$prefix"
done
uninstall DESTDIR="$stage/" PREFIX="$prefix" >"$work/uninstall.log" 2>&1 \
  || fail "make uninstall with the install's DESTDIR and a trailing slash failed: $(cat "$work/uninstall.log")"
! [ -e "$stage$prefix/$PROGRAM" ] && ! [ -e "$stage$prefix/$ENTRY" ] \
  || fail "make uninstall with the install's DESTDIR and a trailing slash left its files"
say "the install's DESTDIR with a trailing slash: removed"

# odd_words <what> <DESTDIR> <PREFIX> <the folder the files go to>
#   [<a folder where a mangled word would lead>]: each word taken as it is.
odd="$space/odd"
odd_words() {
  local what=$1 destdir=$2 at_prefix=$3 at=$4 mangled=${5:-}
  as_tester find "$space" -mindepth 1 -delete
  as_tester mkdir -p "$odd/x"
  [ -z "$mangled" ] || plant "$mangled"
  install DESTDIR="$destdir" PREFIX="$at_prefix" >"$work/install.log" 2>&1 \
    || fail "$what: make install failed: $(cat "$work/install.log")"
  both_there "$at" || fail "$what: make install did not put both files in $at: $(files_in "$space")"
  uninstall DESTDIR="$destdir" PREFIX="$at_prefix" >"$work/uninstall.log" 2>&1 \
    || fail "$what: make uninstall failed: $(cat "$work/uninstall.log")"
  ! [ -e "$at/$PROGRAM" ] && ! [ -e "$at/$ENTRY" ] \
    || fail "$what: make uninstall left files in $at: $(cat "$work/uninstall.log")"
  [ -z "$mangled" ] || both_there "$mangled" \
    || fail "$what: make uninstall removed the look-alikes in $mangled"
  say "$what: installed in $at and removed"
}
odd_words "&" "$odd/a&b" /usr/local "$odd/a&b/usr/local" "$odd/ab/usr/local"
odd_words "| and spaces" "$odd/a|b c" "/opt/x&y|z w" "$odd/a|b c/opt/x&y|z w"
odd_words "quotes and \$" "$odd/q\"u'o\`t\$e" "/usr/lo\$cal'\"" "$odd/q\"u'o\`t\$e/usr/lo\$cal'\""
odd_words "; in DESTDIR" "$odd/semi;colon" /usr/local "$odd/semi;colon/usr/local"
# cmake reads a backslash as a folder separator.
odd_words "a backslash in DESTDIR" "$odd/back\\slash" /usr/local "$odd/back/slash/usr/local"
# A relative DESTDIR is taken from the tree, where make runs.
odd_words "a relative DESTDIR" "rel stage" /usr/local "$tree/rel stage/usr/local"
odd_words ".. in PREFIX" "" "$odd/x/../p" "$odd/p"

# refused_words <what> <DESTDIR> <PREFIX> <text the error holds>: refused
# before anything is installed.
refused_words() {
  local what=$1 destdir=$2 at_prefix=$3 text=$4 installed
  as_tester find "$space" "$work/home" -mindepth 1 -delete
  if install DESTDIR="$destdir" PREFIX="$at_prefix" >"$work/install.log" 2>&1; then
    fail "$what: make install succeeded: $(cat "$work/install.log")"
  fi
  grep -qF -- "$text" "$work/install.log" && grep -q 'nothing installed' "$work/install.log" \
    || fail "$what: make install does not say why: $(cat "$work/install.log")"
  installed=$(files_in "$space"; files_in "$work/home")
  [ -z "$installed" ] || fail "$what: make install installed: $installed"
  say "$what: refused: $(head -n 1 "$work/install.log")"
}
refused_words "; in PREFIX" "" "$odd/a;b" "holds a ';'"
refused_words "a line break in PREFIX" "" "$odd/a"$'\n'"b" "line break"
refused_words "an empty PREFIX" "$odd/stage" "" "PREFIX is empty"
# shellcheck disable=SC2088 # the word as the user typed it, quoted
refused_words "DESTDIR starting with ~" '~/stage' /usr/local "starts with ~"

# A list whose line goes through a . or .. folder, beside one that lies
# under PREFIX: (what, the line).
dots="$space/dots"
prefix="$dots/usr/local"
dot_lines=(
  "a .. out of PREFIX|$prefix/bin/../../../victim"
  "a . folder|$prefix/./bin/kestrune"
)
manifest="$tree/build/default/install_manifest.txt"
for entry in "${dot_lines[@]}"; do
  IFS='|' read -r what line <<<"$entry"
  as_tester find "$space" -mindepth 1 -delete
  plant "$prefix"
  as_tester sh -c 'echo victim >"$1"' sh "$dots/victim"
  as_tester sh -c 'printf "%s\n" "$2" "$3" >"$1"' sh "$manifest" "$prefix/$ENTRY" "$line"
  uninstall_refused "$what" "$line" PREFIX="$prefix"
done

# Installs interrupted while cmake installs (into a folder the tester may
# write) and at sudo's prompt (a folder it may not: root's for nobody, one
# without write permission for the caller). The stand-ins note make's
# process group in $mark and wait.
mark="$space/mark"
for stand_in in cmake sudo; do
  cat >"$work/bin/$stand_in" <<STUB
#!/usr/bin/env bash
if [ "$stand_in" = sudo ] || [ "\$1" = --install ]; then
  cut -d ' ' -f 5 /proc/\$\$/stat >"\$STAND_IN_MARK.new" && mv "\$STAND_IN_MARK.new" "\$STAND_IN_MARK"
  exec sleep 30
fi
exec "$(command -v cmake)" "\$@"
STUB
  chmod 0755 "$work/bin/$stand_in"
done
locked="$work/locked"
mkdir -p "$locked"
[ "$(id -u)" -eq 0 ] || chmod 0555 "$locked"
prefix=/usr/local
earlier="$space/earlier"
# interrupted <what> <DESTDIR>: make install interrupted at the stand-in.
interrupted() {
  local what=$1 pid listed
  as_tester find "$space" -mindepth 1 -delete
  install DESTDIR="$earlier" PREFIX="$prefix" >"$work/install.log" 2>&1 \
    || fail "$what: the install before failed: $(cat "$work/install.log")"
  listed=$(cat "$manifest")
  as_tester env PATH="$work/bin:$PATH" STAND_IN_MARK="$mark" \
    setsid make -s -C "$tree" -o program install DESTDIR="$2" PREFIX="$prefix" \
    >"$work/install.log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    [ ! -s "$mark" ] && kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$mark" ] || fail "$what: make install did not reach the stand-in: $(cat "$work/install.log")"
  kill -INT -- "-$(cat "$mark")"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL -- "-$(cat "$mark")"
    fail "$what: make install did not end on SIGINT"
  fi
  if wait "$pid"; then fail "$what: the interrupted make install succeeded"; fi
  [ "$(cat "$manifest" 2>/dev/null)" = "$listed" ] \
    || fail "$what: the last install's list is not where make uninstall reads it:" \
      "$(ls -A "$tree/build/default")"
  uninstall DESTDIR="$earlier" PREFIX="$prefix" >"$work/uninstall.log" 2>&1 \
    || fail "$what: make uninstall after it failed: $(cat "$work/uninstall.log")"
  [ -z "$(files_in "$earlier")" ] || fail "$what: make uninstall after it left: $(files_in "$earlier")"
  say "$what: the last install's list kept, and make uninstall removed its files"
}
interrupted "interrupted while cmake installs" "$space/next"
if [ -z "$prompt" ]; then
  say "SKIPPED: an install interrupted at sudo's prompt needs a user other than root (nobody)"
  exit 77
fi
interrupted "interrupted at sudo's prompt" "$locked"
