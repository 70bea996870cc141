#!/usr/bin/env bash
# The install rules, as `make install` runs them (`cmake --install --strip`)
# into a scratch DESTDIR under the usual /usr/local prefix: exactly the
# program in bin/, stripped of its symbols and debug information, and its
# desktop entry in share/applications/, the entry valid for
# desktop-file-validate and naming the installed program; and the installed
# program starts under a virtual X server, its window matched to the entry
# (the X class names the entry's file; under a GNOME session, whose theme
# draws the entry's icon, the window carries that icon) and closed with
# status 0. Then `make uninstall` from the install's manifest: given another
# prefix it refuses and removes nothing; given the install's, it removes
# exactly the two files and leaves the others beside them.
#
#   install_test.sh <build folder>
# The build's own manifest, which the scratch install replaces, is put back
# at the end. Needs desktop-file-utils, binutils, make and what the
# whole-program tests need (Xvfb, xdotool, x11-utils, a C compiler with the
# X11 headers).
set -euo pipefail

build=${1:?usage: install_test.sh <build folder>}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
manifest="$build/install_manifest.txt"
if [ -e "$manifest" ]; then cp -p "$manifest" "$work/kept_manifest"; fi
xvfb_pid=""
# shellcheck source=../whole/virtual_display.sh
. "$here/../whole/virtual_display.sh"
# shellcheck source=../whole/kestrune_window.sh
. "$here/../whole/kestrune_window.sh"
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  stop "$xvfb_pid"
  if [ -e "$work/kept_manifest" ]; then
    cp -p "$work/kept_manifest" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

readonly PREFIX=/usr/local
readonly PROGRAM=usr/local/bin/kestrune
readonly ENTRY=usr/local/share/applications/kestrune.desktop
root="$work/root"
# Every file under the scratch root, one a line, relative to it.
files_in_root() { (cd "$root" && find . ! -type d | sed 's|^\./||' | sort); }

DESTDIR=$root cmake --install "$build" --prefix "$PREFIX" --strip >"$work/install.log" 2>&1 \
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
uninstall() { make -s -C "$source_dir" uninstall MANIFEST="$manifest" DESTDIR="$root" "$@"; }
if uninstall PREFIX=/opt/kestrune >"$work/uninstall.log" 2>&1; then
  fail "make uninstall under another prefix succeeded: $(cat "$work/uninstall.log")"
fi
grep -q 'nothing removed' "$work/uninstall.log" \
  || fail "make uninstall under another prefix says: $(cat "$work/uninstall.log")"
[ "$(files_in_root)" = "$everything" ] \
  || fail "make uninstall under another prefix removed files"
uninstall PREFIX="$PREFIX" >"$work/uninstall.log" 2>&1 \
  || fail "make uninstall failed: $(cat "$work/uninstall.log")"
left=$(files_in_root)
[ "$left" = "$(printf '%s\n' "${others[@]}" | sort)" ] \
  || fail "after make uninstall, left: $(echo $left) (the others were: ${others[*]})"
say "make uninstall refused another prefix, then removed the program and its entry alone"
