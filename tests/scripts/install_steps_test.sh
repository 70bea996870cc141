#!/usr/bin/env bash
# make install and make uninstall where the user does the unexpected, on a
# stand-in tree (stand_in_tree.sh) that installs bin/kestrune and
# share/applications/kestrune.desktop:
#
# - An uninstall whose DESTDIR is not the last install's (DESTDIR
#   forgotten, given where the install had none, or another) removes
#   nothing, even files that lie where it looks, names the install's
#   DESTDIR and fails; the same DESTDIR with a trailing slash is the same.
#   So too after the list was copied back in place, touched, edited (an
#   editor's save, a line break appended, a line deleted, its line breaks
#   made CR LF), or copied or moved to another disk with its tree, also
#   with a note of the form make install wrote before it noted the list's
#   checksum and PREFIX; the make uninstall line the error gives, pasted
#   into a shell, removes the files with the install's DESTDIR, a folder
#   whose name holds $, " and '. A plain cmake --install to the same
#   PREFIX with another DESTDIR writes a list that cannot be told from the
#   noted one: its DESTDIR removes nothing until the make install line the
#   error gives notes it. One to another PREFIX writes a list of its own,
#   whose files the DESTDIR given removes.
# - An uninstall with the install's DESTDIR and PREFIX says of each file
#   the list names (also where its lines end in CR LF) whether it removed
#   it, did not find it, or could not remove it (sudo refusing), and fails
#   where it removed nothing or could not remove one. With the list in CR
#   LF and the PREFIX forgotten, it gives the make uninstall line with it.
# - An uninstall with the install's DESTDIR whose PREFIX (holding $ and ")
#   was forgotten leads with the make uninstall line with that PREFIX,
#   which pasted removes the files, and speaks of no earlier install.
# - The README's steps: an install as root to /usr/local (here a folder
#   standing for it), one as the user to ~/.local, the user's uninstall of
#   it, then root's uninstall of /usr/local. The tree keeps the last
#   install's list alone: root's uninstall removes nothing, names the
#   PREFIX of that install and gives the command that removes
#   /usr/local's files by hand.
# - Odd DESTDIR and PREFIX words (spaces, &, |, quotes, $, ;, a backslash,
#   a relative DESTDIR, a .. in PREFIX): the install puts the two files
#   where cmake --install puts them for those words as they are, and the
#   uninstall removes them, not look-alikes where a mangled word would
#   lead. A PREFIX that cmake's list cannot hold (';', a line break), an
#   empty one, and a DESTDIR or PREFIX that starts with ~ (~, ~/..., or
#   ~user/..., which cmake reads as a home folder in some steps) are
#   refused, nothing installed; the ~ ones by make uninstall too, nothing
#   removed.
# - A list whose line goes through a . or .. folder: the uninstall removes
#   nothing, fails and says what to do.
# - As nobody, an install that cannot make root's list its own installs
#   nothing and gives the command that makes the build folder the user's
#   again; after it, the install works.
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
stand_in_test_start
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
# make runs in $in_tree: the tree, or a copy of it.
in_tree=$tree
tree_make() { as_tester make -s -C "$in_tree" "$@"; }
tree_make program >"$work/make.log" 2>&1 || fail "make program failed: $(cat "$work/make.log")"
# From here on the stand-in is built: make install does not build again.
install() { tree_make -o program install "$@"; }
uninstall() { tree_make uninstall "$@"; }
manifest="$tree/build/default/install_manifest.txt"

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

# paste_line <what> <command>: runs the first line of make uninstall's
# error that gives <command> (`make uninstall`, `make install`, `rm`, on a
# line of its own after two spaces) as it runs pasted into bash in the tree.
paste_line() {
  local what=$1 log=${3:-$work/uninstall.log} line
  line=$(grep -m 1 "^  $2 " "$log") || fail "$what: it gives no line with $2: $(cat "$log")"
  as_tester bash -c 'cd -- "$1" && eval "$2"' sh "$in_tree" "$line" >"$work/pasted.log" 2>&1 \
    || fail "$what: the line it gives failed: $line: $(cat "$work/pasted.log")"
}

# An uninstall with another DESTDIR than the install's, where files lie
# that it would take: (what, the install's DESTDIR, the uninstall's, the
# install's named).
prefix="$space/usr/local"
stage="$space/stage"
other_destdir=(
  "DESTDIR forgotten|$stage||DESTDIR=$stage"
  "DESTDIR given where the install had none||$stage|no DESTDIR"
  "another DESTDIR|$stage|$space/other|DESTDIR=$stage"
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

# The list copied, moved, touched or edited after make install noted its
# DESTDIR (a folder whose name holds $, " and '), look-alikes of its files
# where a forgotten DESTDIR leads. Each function breaks what tied the note
# to the list (its device, inode, time or content), and may set in_tree to
# the tree that now holds the list. The error gives first the make
# uninstall line with the install's DESTDIR, which pasted removes the files
# the list names; where the list's time or content changed, so that a plain
# cmake --install may have written it, then on a line of its own the make
# install line for that case, saying that it overwrites.
odd_stage="$space/st\$age \"x\" 'y'"
list_copied_back() { as_tester sh -c 'cp -p "$1" "$1.copy" && mv "$1.copy" "$1"' sh "$manifest"; }
list_touched() { as_tester touch "$manifest"; }
# An editor's save: the list with the line break at its end that cmake
# leaves out, written anew and moved in place.
list_saved() {
  as_tester sh -c '{ cat "$1" && echo; } >"$1.new" && mv "$1.new" "$1"' sh "$manifest"
}
list_line_break_appended() { as_tester sh -c 'printf "\n" >>"$1"' sh "$manifest"; }
list_line_deleted() { as_tester sed -i 1d "$manifest"; }
# The list's line breaks made CR LF, as unix2dos makes them (the last line,
# which ends without one, stays as it is), and as an editor saves the list
# with CR LF line ends (a line break, CR LF, after the last line too).
list_unix2dos() { as_tester sed -i '$!s/$/\r/' "$manifest"; }
list_saved_crlf() {
  as_tester sh -c '{ sed "s/\$/\r/" "$1" && printf "\n"; } >"$1.new" && mv "$1.new" "$1"' \
    sh "$manifest"
}
tree_copied() {
  cp -a "$tree" "$work/copy"
  in_tree="$work/copy"
}
tree_moved() {
  mv "$tree" "$other_disk/tree"
  in_tree="$other_disk/tree"
}
# The note as make install wrote it before it noted the list's checksum
# and PREFIX: the list's device, inode, size and time, then the DESTDIR.
earlier_note() {
  as_tester sh -c 'printf "%s\0%s\0" "$(stat -c %d:%i:%s:%y "$1")" "$2" >"$3"' \
    sh "$manifest" "$odd_stage" "${manifest%.txt}.destdir"
}
# (what, how the list is broken, "earlier" for a note of the earlier form,
# the command given after make uninstall: none where the list's time is
# kept, make install where it changed)
changed="make install"
broken=(
  "the list copied back in place (cp -p, mv)|list_copied_back||"
  "the list touched|list_touched||$changed"
  "the tree copied (cp -a)|tree_copied||"
  "a note of the earlier form, the list touched|list_touched|earlier|$changed"
)
for edit in "saved by an editor|list_saved" \
  "with a line break appended (printf '\n' >>)|list_line_break_appended" \
  "with a line deleted|list_line_deleted" \
  "converted to CR LF line ends (unix2dos)|list_unix2dos"; do
  broken+=("the list $edit||$changed" "a note of the earlier form, the list $edit|earlier|$changed")
done
other_disk=$(mktemp -d -p /dev/shm 2>/dev/null) || other_disk=""
trap 'rm -rf "$work" ${other_disk:+"$other_disk"}' EXIT
if [ -n "$other_disk" ] && [ "$(stat -c %d "$other_disk")" != "$(stat -c %d "$work")" ]; then
  chmod 0755 "$other_disk"
  broken+=("the tree moved to another disk|tree_moved||")
else
  say "SKIPPED: the tree moved to another disk: /dev/shm is not another file system here"
fi
for entry in "${broken[@]}"; do
  IFS='|' read -r what break_it form second <<<"$entry"
  as_tester find "$space" -mindepth 1 -delete
  plant "$prefix"
  install DESTDIR="$odd_stage" PREFIX="$prefix" >"$work/install.log" 2>&1 \
    || fail "$what: make install failed: $(cat "$work/install.log")"
  [ -z "$form" ] || earlier_note
  "$break_it"
  uninstall_refused "$what" "make install from this tree had DESTDIR=" PREFIX="$prefix"
  lines_given=$(grep '^  ' "$work/uninstall.log" | cut -d ' ' -f 3,4) || true
  [ "$lines_given" = "make uninstall${second:+$'\n'$second}" ] \
    || fail "$what: make uninstall does not give the make uninstall line" \
      "${second:+then the $second line}: $(cat "$work/uninstall.log")"
  [ -z "$second" ] \
    || grep -B 1 '^  make install ' "$work/uninstall.log" | head -n 1 | grep -q overwrites \
    || fail "$what: make uninstall does not say that make install overwrites:" \
      "$(cat "$work/uninstall.log")"
  listed=$(cat "$in_tree/build/default/install_manifest.txt")
  paste_line "$what" "make uninstall"
  # Each file the list names, without the CR of a CR LF line end.
  while IFS= read -r line; do
    line=${line%$'\r'}
    [ ! -e "$odd_stage$line" ] || fail "$what: the make uninstall line given left $odd_stage$line"
  done <<<"$listed"
  both_there "$prefix" \
    || fail "$what: the make uninstall line given removed the look-alikes in $prefix"
  say "$what: the make uninstall line given removed the install's files"
  if [ "$in_tree" != "$tree" ]; then
    if [ -e "$tree" ]; then rm -rf "$in_tree"; else mv "$in_tree" "$tree"; fi
    in_tree=$tree
  fi
done

# What make uninstall with the install's DESTDIR says of each file the list
# names: (what, what is done after the install, what becomes of the
# program, and of its entry). Each file has a line of its own that says
# "Removed" where rm took it, "Not found" where it was not there, and "Not
# removed" where rm failed (a folder the tester may not write, and a sudo
# that refuses); the uninstall succeeds where it removed files and none
# failed, else it fails; no file is told removed that is still there.
prefix="$space/usr/local"
# Files deleted by hand.
program_deleted() { as_tester rm "$stage$prefix/$PROGRAM"; }
both_deleted() { as_tester rm "$stage$prefix/$PROGRAM" "$stage$prefix/$ENTRY"; }
# A sudo that refuses, as after three wrong passwords, ahead on PATH.
mkdir -p "$work/refusing"
printf '#!/bin/sh\necho "sudo: 3 incorrect password attempts" >&2\nexit 1\n' >"$work/refusing/sudo"
chmod 0755 "$work/refusing/sudo"
sudo_refused() {
  as_tester chmod 0555 "$stage$prefix/bin"
  path="$work/refusing:"
}
fates=(
  "the list in CR LF|list_saved_crlf|Removed|Removed"
  "the list in CR LF (unix2dos), the program deleted|list_unix2dos program_deleted|Not found|Removed"
  "the list in CR LF, both files deleted|list_saved_crlf both_deleted|Not found|Not found"
  "both files deleted|both_deleted|Not found|Not found"
)
if [ -n "$prompt" ]; then
  fates+=("a folder not the tester's, sudo refusing|sudo_refused|Not removed|Not removed")
else
  say "SKIPPED: a sudo that refuses needs a user other than root (nobody)"
fi
for entry in "${fates[@]}"; do
  IFS='|' read -r what changes program_fate entry_fate <<<"$entry"
  as_tester find "$space" -mindepth 1 -delete
  install DESTDIR="$stage" PREFIX="$prefix" >"$work/install.log" 2>&1 \
    || fail "$what: make install failed: $(cat "$work/install.log")"
  path=""
  for change in $changes; do "$change"; done
  if as_tester env PATH="$path$PATH" make -s -C "$in_tree" uninstall DESTDIR="$stage" \
    PREFIX="$prefix" >"$work/uninstall.log" 2>&1; then
    status=succeeded
  else
    status=failed
  fi
  expected=failed
  [[ "$program_fate$entry_fate" != *Removed* || "$program_fate$entry_fate" == *"Not removed"* ]] \
    || expected=succeeded
  [ "$status" = "$expected" ] || fail "$what: make uninstall $status: $(cat "$work/uninstall.log")"
  for file_fate in "$PROGRAM|$program_fate" "$ENTRY|$entry_fate"; do
    IFS='|' read -r file fate <<<"$file_fate"
    file="$stage$prefix/$file"
    told=$(grep -F -- ": $file" "$work/uninstall.log" | grep '^-- ') || true
    [ "$told" = "-- $fate: $file" ] \
      || fail "$what: make uninstall does not say \"-- $fate: $file\" alone of it:" \
        "$(cat "$work/uninstall.log")"
    if [ "$fate" = "Not removed" ]; then
      [ -e "$file" ] || fail "$what: $file is gone, though rm failed"
    else
      [ ! -e "$file" ] || fail "$what: make uninstall left $file"
    fi
  done
  as_tester chmod 0755 "$stage$prefix/bin"
  say "$what: make uninstall $status: $(grep "^uninstall:" "$work/uninstall.log" | tail -n 1)"
done

# The list in CR LF, the PREFIX forgotten, the files there: the error gives
# the make uninstall line with the install's PREFIX, which pasted removes
# them.
as_tester find "$space" -mindepth 1 -delete
what="the list in CR LF, its PREFIX forgotten"
install DESTDIR="$stage" PREFIX="$prefix" >"$work/install.log" 2>&1 \
  || fail "$what: make install failed: $(cat "$work/install.log")"
list_saved_crlf
uninstall_refused "$what" "give make uninstall $(printf %q "PREFIX=$prefix")" DESTDIR="$stage"
paste_line "$what" "make uninstall"
[ -z "$(files_in "$stage")" ] \
  || fail "$what: the make uninstall line given left: $(files_in "$stage")"
say "$what: the make uninstall line given removed the install's files"

# A plain cmake --install to the same PREFIX with another DESTDIR, after
# make install: the same list, written again. Its DESTDIR removes nothing
# until the make install line that the uninstall gives, pasted, notes it.
plain="$space/plain"
as_tester find "$space" -mindepth 1 -delete
install DESTDIR="$stage" PREFIX="$prefix" >"$work/install.log" 2>&1 \
  || fail "make install before a plain cmake --install failed: $(cat "$work/install.log")"
as_tester env DESTDIR="$plain" cmake --install "$tree/build/default" --prefix "$prefix" \
  >"$work/install.log" 2>&1 || fail "cmake --install failed: $(cat "$work/install.log")"
what="a plain cmake --install to the same PREFIX with another DESTDIR"
uninstall_refused "$what" "DESTDIR=$stage" DESTDIR="$plain" PREFIX="$prefix"
paste_line "$what" "make install"
uninstall DESTDIR="$plain" PREFIX="$prefix" >"$work/uninstall.log" 2>&1 \
  || fail "$what: make uninstall after the make install line given failed:" \
    "$(cat "$work/uninstall.log")"
[ -z "$(files_in "$plain")" ] || fail "$what: make uninstall left: $(files_in "$plain")"
say "$what: refused, then removed after the make install line given"

# A plain cmake --install to another PREFIX, without DESTDIR, after make
# install: its list, of other content and files outside the noted PREFIX,
# is that install's, and the DESTDIR given (none) removes its files.
elsewhere="$space/elsewhere"
as_tester find "$space" -mindepth 1 -delete
install DESTDIR="$stage" PREFIX="$prefix" >"$work/install.log" 2>&1 \
  || fail "make install before a plain cmake --install failed: $(cat "$work/install.log")"
as_tester cmake --install "$tree/build/default" --prefix "$elsewhere" >"$work/install.log" 2>&1 \
  || fail "cmake --install failed: $(cat "$work/install.log")"
what="a plain cmake --install to another PREFIX"
uninstall PREFIX="$elsewhere" >"$work/uninstall.log" 2>&1 \
  || fail "$what: make uninstall with its PREFIX failed: $(cat "$work/uninstall.log")"
[ -z "$(files_in "$elsewhere")" ] || fail "$what: make uninstall left: $(files_in "$elsewhere")"
both_there "$stage$prefix" || fail "$what: make uninstall removed make install's files"
say "$what: its files removed"

# make uninstall with the install's DESTDIR, its PREFIX (a folder whose
# name holds $ and ") forgotten, where no earlier install put files under
# the PREFIX it looks in: the error leads with the PREFIX to give and
# speaks of no earlier install; the make uninstall line it gives, pasted,
# removes the files.
odd_prefix="$space/pre\$fix \"x\""
as_tester find "$space" -mindepth 1 -delete
what="PREFIX forgotten"
install DESTDIR="$stage" PREFIX="$odd_prefix" >"$work/install.log" 2>&1 \
  || fail "$what: make install failed: $(cat "$work/install.log")"
uninstall_refused "$what" "give make uninstall PREFIX=" DESTDIR="$stage"
head -n 1 "$work/uninstall.log" | grep -q "give make uninstall PREFIX=" \
  && sed -n 2p "$work/uninstall.log" | grep -q '^  make uninstall ' \
  && ! grep -q earlier "$work/uninstall.log" \
  || fail "$what: make uninstall does not lead with the PREFIX to give, or speaks of an earlier" \
    "install: $(cat "$work/uninstall.log")"
paste_line "$what" "make uninstall"
[ -z "$(files_in "$stage")" ] \
  || fail "$what: the make uninstall line given left: $(files_in "$stage")"
say "$what: the make uninstall line given removed the install's files"

# The README's steps. Root's install goes to a folder of its own (the
# caller's where the tester is the caller).
system="$work/system/usr/local"
home_prefix="$work/home/.local"
root_make() { make -s -C "$tree" "$@"; }
root_make -o program install PREFIX="$system" >"$work/install.log" 2>&1 \
  || fail "make install as root failed: $(cat "$work/install.log")"
install PREFIX="$home_prefix" >"$work/install.log" 2>&1 \
  || fail "make install PREFIX=~/.local failed: $(cat "$work/install.log")"
uninstall PREFIX="$home_prefix" >"$work/uninstall.log" 2>&1 \
  || fail "make uninstall PREFIX=~/.local failed: $(cat "$work/uninstall.log")"
everything=$(files_in "$work/system")
if root_make uninstall PREFIX="$system" >"$work/uninstall.log" 2>&1; then
  fail "root's make uninstall after the user's succeeded: $(cat "$work/uninstall.log")"
fi
[ "$(files_in "$work/system")" = "$everything" ] || fail "root's make uninstall removed files"
for text in "nothing removed" "last install" "PREFIX=$home_prefix" "earlier install" \
  "rm -- $system/$PROGRAM $system/$ENTRY"; do
  grep -qF -- "$text" "$work/uninstall.log" \
    || fail "root's make uninstall after the user's does not say $text:" \
      "$(cat "$work/uninstall.log")"
done
say "the README's steps: root's make uninstall refused: $(head -n 1 "$work/uninstall.log")"
rm -rf "$work/system"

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

# refused_words <what> <DESTDIR> <PREFIX> <text the error holds> [both]:
# refused before anything is installed (in the scratch folder, the home
# folder, or a folder of the tree that a relative word would name); with
# `both`, make uninstall with them is refused too, after an install to
# $space/usr/local, whose files it leaves.
refused_words() {
  local what=$1 destdir=$2 at_prefix=$3 text=$4 verbs=${5:-install} installed
  as_tester find "$space" "$work/home" -mindepth 1 -delete
  find "$in_tree" -maxdepth 1 -name '~*' -exec rm -rf {} +
  if install DESTDIR="$destdir" PREFIX="$at_prefix" >"$work/install.log" 2>&1; then
    fail "$what: make install succeeded: $(cat "$work/install.log")"
  fi
  grep -qF -- "$text" "$work/install.log" && grep -q 'nothing installed' "$work/install.log" \
    || fail "$what: make install does not say why: $(cat "$work/install.log")"
  installed=$(files_in "$space"; files_in "$work/home"; find "$in_tree" -maxdepth 1 -name '~*')
  [ -z "$installed" ] || fail "$what: make install installed: $installed"
  say "$what: refused: $(head -n 1 "$work/install.log")"
  [ "$verbs" = both ] || return 0
  install PREFIX="$space/usr/local" >"$work/install.log" 2>&1 \
    || fail "$what: make install to $space/usr/local failed: $(cat "$work/install.log")"
  uninstall_refused "$what" "$text" DESTDIR="$destdir" PREFIX="$at_prefix"
}
refused_words "; in PREFIX" "" "$odd/a;b" "holds a ';'"
refused_words "a line break in PREFIX" "" "$odd/a"$'\n'"b" "line break"
refused_words "an empty PREFIX" "$odd/stage" "" "PREFIX is empty"
# The words as the user typed them, quoted; zsh leaves a ~ after = as it
# is. cmake reads ~ and ~user as home folders in some of its steps, and
# takes ~user from the current folder where there is no such user. The
# refusal names the word as typed (no backslash before the ~).
# shellcheck disable=SC2088
{
  refused_words "DESTDIR starting with ~" '~/stage' /usr/local "DESTDIR=~/stage starts with ~" both
  refused_words "DESTDIR starting with ~ and a user name" '~no-such-user-x/stage' /usr/local \
    "DESTDIR=~no-such-user-x/stage starts with ~"
  refused_words "PREFIX starting with ~ (zsh: PREFIX=~/.local)" "" '~/.local' \
    "PREFIX=~/.local starts with ~" both
  refused_words "PREFIX ~" "" '~' "PREFIX=~ starts with ~"
  refused_words "PREFIX starting with ~ and a user name" "" '~no-such-user-x/.local' \
    "PREFIX=~no-such-user-x/.local starts with ~" both
}
# Where the ~ is the user's own home, the refusal gives the whole make line,
# with "$HOME" for it, and that line pasted installs there: (DESTDIR,
# PREFIX, the line, the DESTDIR it stands for).
# shellcheck disable=SC2088,SC2016
tilde_lines=(
  '|~/.local|make install PREFIX="$HOME"/.local|'
  '~/stage|/usr/local|make install DESTDIR="$HOME"/stage PREFIX=/usr/local|'"$work/home/stage"
)
for entry in "${tilde_lines[@]}"; do
  IFS='|' read -r destdir at_prefix given home_destdir <<<"$entry"
  what="DESTDIR=$destdir PREFIX=$at_prefix, the line given pasted"
  as_tester find "$work/home" -mindepth 1 -delete
  if install DESTDIR="$destdir" PREFIX="$at_prefix" >"$work/install.log" 2>&1; then
    fail "$what: make install succeeded: $(cat "$work/install.log")"
  fi
  grep -qxF -- "  $given" "$work/install.log" \
    || fail "$what: the refusal does not give \"$given\": $(cat "$work/install.log")"
  paste_line "$what" "make install" "$work/install.log"
  [ -n "$home_destdir" ] || at_prefix=$work/home/${at_prefix#\~/}
  [ -f "$home_destdir$at_prefix/$PROGRAM" ] && [ -f "$home_destdir$at_prefix/$ENTRY" ] \
    || fail "$what: the line given did not install under $home_destdir$at_prefix:" \
      "$(files_in "$work/home")"
  uninstall DESTDIR="$home_destdir" PREFIX="$at_prefix" >"$work/uninstall.log" 2>&1 \
    || fail "$what: make uninstall failed: $(cat "$work/uninstall.log")"
  say "$what: installed under $home_destdir$at_prefix"
done

# A list whose line goes through a . or .. folder, beside one that lies
# under PREFIX: (what, the line).
dots="$space/dots"
prefix="$dots/usr/local"
dot_lines=(
  "a .. out of PREFIX|$prefix/bin/../../../victim"
  "a . folder|$prefix/./bin/kestrune"
)
for entry in "${dot_lines[@]}"; do
  IFS='|' read -r what line <<<"$entry"
  as_tester find "$space" -mindepth 1 -delete
  plant "$prefix"
  as_tester sh -c 'echo victim >"$1"' sh "$dots/victim"
  as_tester sh -c 'printf "%s\n" "$2" "$3" >"$1"' sh "$manifest" "$prefix/$ENTRY" "$line"
  uninstall_refused "$what" "$line" PREFIX="$prefix"
  grep -q "give make uninstall that PREFIX" "$work/uninstall.log" \
    && grep -q "remove the files by hand, as the README" "$work/uninstall.log" \
    || fail "$what: make uninstall does not say what to do: $(cat "$work/uninstall.log")"
done

# As nobody, after an install whose list root made its own and closed.
if [ -n "$prompt" ] && [ "$(id -u)" -eq 0 ]; then
  as_tester find "$space" -mindepth 1 -delete
  install PREFIX="$space/first" >"$work/install.log" 2>&1 \
    || fail "make install before root took its list failed: $(cat "$work/install.log")"
  chown 0:0 "$manifest"
  chmod 0600 "$manifest"
  if install PREFIX="$space/second" >"$work/install.log" 2>&1; then
    fail "make install with root's closed list succeeded: $(cat "$work/install.log")"
  fi
  grep -q 'nothing installed' "$work/install.log" \
    && grep -qF "sudo chown -R -- nobody:$(id -gn nobody) build/default" "$work/install.log" \
    || fail "make install with root's closed list does not say what to do:" \
      "$(cat "$work/install.log")"
  [ -z "$(files_in "$space/second" 2>/dev/null)" ] \
    || fail "make install with root's closed list installed: $(files_in "$space/second")"
  # What the error says to run, without sudo: the test is root.
  (cd "$tree" && chown -R -- "nobody:$(id -gn nobody)" build/default)
  install PREFIX="$space/second" >"$work/install.log" 2>&1 \
    || fail "make install after the build folder was given back failed: $(cat "$work/install.log")"
  say "root's closed list: refused, with the chown that mends it"
fi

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
