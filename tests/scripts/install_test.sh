#!/usr/bin/env bash
# The install rules, as `make install` runs them (`cmake --install --strip`)
# into a scratch DESTDIR under the usual /usr/local prefix: exactly the
# program in bin/, stripped of its symbols and debug information, and its
# desktop entry in share/applications/, the entry valid for
# desktop-file-validate and naming the installed program; and the installed
# program starts under a virtual X server, its window matched to the entry
# (the X class names the entry's file; under a GNOME session, whose theme
# draws the entry's icon, the window carries that icon) and closed with
# status 0.
#
# Then `make uninstall` from the install's manifest. Where it finds none of
# the files listed (another prefix, another DESTDIR, no DESTDIR, or removed
# already) it fails, says so and removes nothing; given the install's
# prefix and DESTDIR it removes exactly the two files and leaves the others
# beside them; one removed by hand before is a note, and the other goes.
#
# Last, an install as a user after one as root (`sudo make install`, or
# cmake's own install run as root) in a build folder that is the user's:
# the user's install, by `make install` or by `cmake --install`, writes its
# list, and `make uninstall` then removes the user's files. This part runs
# the Makefile as an unprivileged user (nobody, through setpriv), who may
# not reach the source tree (a clone in root's home). There too, an install
# that fails keeps the list of the one before. Not as root, or without that
# user, it cannot, and the test says so and ends with status 77 after
# checking the rest.
#
# All of it runs on a copy of the tree that holds what make install reads:
# the Makefile, scripts/, and in build/default every install script of the
# build (cmake_install.cmake), its paths made the copy's, with the files
# they install. The build itself is not changed.
#
#   install_test.sh <build folder>
# Needs desktop-file-utils, binutils, make, setpriv and what the
# whole-program tests need (Xvfb, xdotool, x11-utils, a C compiler with the
# X11 headers).
set -euo pipefail

build=${1:?usage: install_test.sh <build folder>}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
xvfb_pid=""
# shellcheck source=../whole/virtual_display.sh
. "$here/../whole/virtual_display.sh"
# shellcheck source=../whole/kestrune_window.sh
. "$here/../whole/kestrune_window.sh"
# shellcheck source=as_nobody.sh
. "$here/as_nobody.sh"
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

readonly PREFIX=/usr/local
readonly PROGRAM=usr/local/bin/kestrune
readonly ENTRY=usr/local/share/applications/kestrune.desktop
root="$work/root"
# Every file under the scratch root, one a line, relative to it.
files_in_root() { (cd "$root" && find . ! -type d | sed 's|^\./||' | sort); }

# The copy of the tree. Each quoted path of an install script that lies in
# the build or the source tree is made the copy's, and what it names (but
# the install scripts, written here, and the list, named through a
# variable) is copied there.
tree="$work/tree"
copied_build="$tree/build/default"
mkdir -p "$copied_build"
cp -- "$source_dir/Makefile" "$tree/"
cp -R -- "$source_dir/scripts" "$tree/"
needed=()
# Prints <line> with its quoted paths made the copy's; adds the paths to
# `needed`.
copy_paths() {
  local rest=$1 out="" path copy
  while [[ $rest =~ ^([^\"]*)\"([^\"]*)\"(.*)$ ]]; do
    out+=${BASH_REMATCH[1]}
    path=${BASH_REMATCH[2]}
    rest=${BASH_REMATCH[3]}
    case $path in
      "$build"/*) copy=$copied_build/${path#"$build"/} ;;
      "$source_dir"/*) copy=$tree/${path#"$source_dir"/} ;;
      *) copy=$path ;;
    esac
    [ "$copy" = "$path" ] || needed+=("$path")
    out+="\"$copy\""
  done
  printf '%s\n' "$out$rest"
}
while IFS= read -r -d '' script; do
  copy=$copied_build/${script#"$build"/}
  mkdir -p "${copy%/*}"
  while IFS= read -r line || [ -n "$line" ]; do copy_paths "$line"; done <"$script" >"$copy"
done < <(find "$build" -name cmake_install.cmake -print0)
for path in "${needed[@]}"; do
  case $path in */cmake_install.cmake | *'${'*) continue ;; esac
  case $path in
    "$build"/*) copy=$copied_build/${path#"$build"/} ;;
    *) copy=$tree/${path#"$source_dir"/} ;;
  esac
  if [ -e "$path" ] && [ ! -e "$copy" ]; then
    mkdir -p "${copy%/*}"
    cp -a -- "$path" "$copy"
  fi
done
grep -qF "file(WRITE \"$copied_build/" "$copied_build/cmake_install.cmake" \
  || fail "the build's install script writes its list elsewhere than $build"
manifest="$copied_build/install_manifest.txt"

DESTDIR=$root cmake --install "$copied_build" --prefix "$PREFIX" --strip >"$work/install.log" 2>&1 \
  || fail "cmake --install failed: $(cat "$work/install.log")"

installed=$(files_in_root)
[ "$installed" = "$(printf '%s\n' "$ENTRY" "$PROGRAM" | sort)" ] \
  || fail "installed, other than the program and its entry: $(echo $installed)"
[ -x "$root/$PROGRAM" ] || fail "$PROGRAM is not executable"
sections=$(readelf -S -W "$root/$PROGRAM") || fail "readelf cannot read $PROGRAM"
unstripped=$(grep -oE '\.(debug_[a-z_.]*|symtab)' <<<"$sections" | sort -u || true)
[ -z "$unstripped" ] || fail "$PROGRAM is not stripped: $(echo $unstripped)"

validation=$(desktop-file-validate "$root/$ENTRY" 2>&1) \
  || fail "desktop-file-validate: $validation"
[ -z "$validation" ] || fail "desktop-file-validate warns: $validation"

# The entry's value of <key> (in the main group; the entry has no other).
value() { sed -n "s/^$1=//p" "$root/$ENTRY"; }
[ "$(value Name)" = Kestrune ] || fail "Name is \"$(value Name)\""
[ "$(value Exec)" = "$(basename "$PROGRAM")" ] || fail "Exec \"$(value Exec)\" is not the program"
icon=$(value Icon)
[[ $icon =~ ^[a-z][a-z-]*$ ]] || fail "Icon \"$icon\" is not a themed icon name"
say "installed: $(echo $installed); program stripped; entry valid, Exec=$(value Exec), Icon=$icon"

# The installed program, found through PATH as the entry's Exec finds it.
build_helpers
isolate_environment
virtual_display_start "$work"
export XDG_CURRENT_DESKTOP=GNOME
PATH="$root$PREFIX/bin:$PATH" kestrune_start kestrune
kestrune_find_window
class=$(xprop -id "$window" WM_CLASS)
[[ $class == *'"kestrune", "kestrune"'* ]] || fail "the window's class does not name the entry: $class"
if compgen -G "/usr/share/icons/Adwaita/*/*/$icon.png" >/dev/null; then
  # The icon's pixels run long: keep them whole rather than stop xprop mid-way.
  xprop -id "$window" _NET_WM_ICON >"$work/icon" || fail "xprop cannot read the window"
  grep -q '_NET_WM_ICON(CARDINAL)' "$work/icon" \
    || fail "the window carries no icon, though the theme draws \"$icon\""
  say "the window carries the theme's \"$icon\""
else
  say "the default theme does not draw \"$icon\": the window's icon is not checked"
fi
kestrune_close
say "the installed program started and closed with status 0"

# Removal, beside files that are not the install's.
others=("usr/local/bin/other-program" "usr/local/share/applications/other.desktop")
for other in "${others[@]}"; do : >"$root/$other"; done
everything=$(files_in_root)
uninstall() { make -s -C "$tree" uninstall "$@"; }
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
# (what, text the error holds, DESTDIR, PREFIX): each finds none of the
# install's files where it looks, so it must fail and remove nothing.
refusals=(
  "another prefix|nothing removed|$root|/opt/kestrune"
  "another DESTDIR|$elsewhere/$PROGRAM|$elsewhere|$PREFIX"
)
# A plain uninstall looks in the machine's own /usr/local: only where the
# program is not installed there.
if [ ! -e "/$PROGRAM" ] && [ ! -e "/$ENTRY" ]; then
  refusals+=("no DESTDIR|/$PROGRAM||$PREFIX")
else
  say "kestrune is installed in this machine's $PREFIX: a plain make uninstall is not tried"
fi
# uninstall_refuses <what> <text> <DESTDIR> <PREFIX>
uninstall_refuses() {
  local what=$1 text=$2
  if uninstall DESTDIR="$3" PREFIX="$4" >"$work/uninstall.log" 2>&1; then
    fail "make uninstall ($what) succeeded: $(cat "$work/uninstall.log")"
  fi
  grep -qF -- "$text" "$work/uninstall.log" && grep -q 'nothing removed' "$work/uninstall.log" \
    || fail "make uninstall ($what) does not say where it looked: $(cat "$work/uninstall.log")"
  [ "$(files_in_root)" = "$everything" ] || fail "make uninstall ($what) removed files"
  say "make uninstall ($what) refused: $(grep -m 1 '^uninstall:' "$work/uninstall.log")"
}
for refusal in "${refusals[@]}"; do
  IFS='|' read -r what text destdir prefix <<<"$refusal"
  uninstall_refuses "$what" "$text" "$destdir" "$prefix"
done

uninstall DESTDIR="$root" PREFIX="$PREFIX" >"$work/uninstall.log" 2>&1 \
  || fail "make uninstall failed: $(cat "$work/uninstall.log")"
left=$(files_in_root)
[ "$left" = "$(printf '%s\n' "${others[@]}" | sort)" ] \
  || fail "after make uninstall, left: $(echo $left) (the others were: ${others[*]})"
say "make uninstall removed the program and its entry alone"
everything=$left
uninstall_refuses "again, after the removal" "$root/$ENTRY" "$root" "$PREFIX"

# The program removed by hand, its entry still there: the entry goes, and
# the program is a note.
DESTDIR=$root cmake --install "$copied_build" --prefix "$PREFIX" --strip >"$work/install.log" 2>&1 \
  || fail "cmake --install failed again: $(cat "$work/install.log")"
rm "$root/$PROGRAM"
uninstall DESTDIR="$root" PREFIX="$PREFIX" >"$work/uninstall.log" 2>&1 \
  || fail "make uninstall, the program removed by hand, failed: $(cat "$work/uninstall.log")"
grep -qF -- "$root/$PROGRAM" "$work/uninstall.log" \
  || fail "make uninstall does not note the program removed by hand: $(cat "$work/uninstall.log")"
[ "$(files_in_root)" = "$everything" ] \
  || fail "make uninstall, the program removed by hand, left: $(echo $(files_in_root))"
say "make uninstall removed the entry and noted the program removed by hand"

# An install as a user after one as root, in the copy of the tree, which
# the user owns (root's installs in it as well).
if ! as_nobody_ready "$work/user/home"; then
  say "SKIPPED: an install as a user after one as root: $nobody_why"
  exit 77
fi
chmod 0755 "$work"
mkdir -p "$work/user/home"
chown -R "$user_id:$user_group" "$work/user" "$tree"
as_nobody test -r "$copied_build/cmake_install.cmake" \
  || fail "nobody cannot reach $work (the folder for temporary files is closed to others)"
user_prefix="$work/user/home/.local"
# make in the user's tree, without building (the program is built already).
tree_make=(make -s -C "$tree" -o program)
root_make_install() { "${tree_make[@]}" install DESTDIR="$work/as_root"; }
root_cmake_install() {
  DESTDIR="$work/as_root" cmake --install "$copied_build" --prefix "$PREFIX" --strip
}
user_make_install() { as_nobody "${tree_make[@]}" install PREFIX="$user_prefix"; }
user_cmake_install() {
  as_nobody cmake --install "$copied_build" --prefix "$user_prefix" --strip
}
# (what, root's install, the user's): each user's install after a root's
# that leaves the list as the user's, and the Makefile's after cmake's, which
# leaves it as root's.
after_root=(
  "make install as nobody after make install as root|root_make_install|user_make_install"
  "cmake --install as nobody after make install as root|root_make_install|user_cmake_install"
  "make install as nobody after cmake --install as root|root_cmake_install|user_make_install"
)
for entry in "${after_root[@]}"; do
  IFS='|' read -r what root_install user_install <<<"$entry"
  rm -rf "$work/as_root" "$user_prefix" "$manifest"
  "$root_install" >"$work/install.log" 2>&1 \
    || fail "$what: root's install failed: $(cat "$work/install.log")"
  "$user_install" >"$work/install.log" 2>&1 || fail "$what failed: $(cat "$work/install.log")"
  [ -x "$user_prefix/bin/kestrune" ] && [ -f "$user_prefix/share/applications/kestrune.desktop" ] \
    || fail "$what did not install both files"
  as_nobody "${tree_make[@]}" uninstall PREFIX="$user_prefix" >"$work/uninstall.log" 2>&1 \
    || fail "make uninstall after $what failed: $(cat "$work/uninstall.log")"
  left=$(find "$user_prefix" ! -type d)
  [ -z "$left" ] || fail "make uninstall after $what left: $(echo $left)"
  say "$what: installed, then removed by make uninstall"
done

# An install that fails (its DESTDIR is a file, so no folder can be made
# under it) keeps the list of the install before it, whose files make
# uninstall then still removes.
rm -rf "$work/as_root"
"${tree_make[@]}" install DESTDIR="$work/as_root" >"$work/install.log" 2>&1 \
  || fail "make install before a failing one failed: $(cat "$work/install.log")"
listed=$(cat "$manifest")
: >"$work/not_a_folder"
if "${tree_make[@]}" install DESTDIR="$work/not_a_folder" >"$work/install.log" 2>&1; then
  fail "make install into a DESTDIR that is a file succeeded: $(cat "$work/install.log")"
fi
[ "$(cat "$manifest" 2>/dev/null)" = "$listed" ] \
  || fail "a failed make install lost the last install's list"
"${tree_make[@]}" uninstall DESTDIR="$work/as_root" >"$work/uninstall.log" 2>&1 \
  || fail "make uninstall after a failed install failed: $(cat "$work/uninstall.log")"
[ -z "$(find "$work/as_root" ! -type d)" ] \
  || fail "make uninstall after a failed install left: $(echo $(find "$work/as_root" ! -type d))"
say "a failed make install kept the last install's list, and make uninstall removed its files"
