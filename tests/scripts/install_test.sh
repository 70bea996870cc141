#!/usr/bin/env bash
# The install rules, as `cmake --install` (and `make install`) run them into
# a scratch DESTDIR under the usual /usr/local prefix: exactly the program in
# bin/ and its desktop entry in share/applications/, the entry valid for
# desktop-file-validate and naming the installed program; and the installed
# program starts under a virtual X server, its window matched to the entry
# (the X class names the entry's file; under a GNOME session, whose theme
# draws the entry's icon, the window carries that icon) and closed with
# status 0.
#
#   install_test.sh <build folder>
# Needs desktop-file-utils and what the whole-program tests need (Xvfb,
# xdotool, x11-utils, a C compiler with the X11 headers).
set -euo pipefail

build=${1:?usage: install_test.sh <build folder>}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=""
# shellcheck source=../whole/virtual_display.sh
. "$here/../whole/virtual_display.sh"
# shellcheck source=../whole/kestrune_window.sh
. "$here/../whole/kestrune_window.sh"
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

DESTDIR=$root cmake --install "$build" --prefix "$PREFIX" >"$work/install.log" 2>&1 \
  || fail "cmake --install failed: $(cat "$work/install.log")"

installed=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
[ "$installed" = "$(printf '%s\n' "$ENTRY" "$PROGRAM" | sort)" ] \
  || fail "installed, other than the program and its entry: $(echo $installed)"
[ -x "$root/$PROGRAM" ] || fail "$PROGRAM is not executable"

validation=$(desktop-file-validate "$root/$ENTRY" 2>&1) \
  || fail "desktop-file-validate: $validation"
[ -z "$validation" ] || fail "desktop-file-validate warns: $validation"

# The entry's value of <key> (in the main group; the entry has no other).
value() { sed -n "s/^$1=//p" "$root/$ENTRY"; }
[ "$(value Name)" = Kestrune ] || fail "Name is \"$(value Name)\""
[ "$(value Exec)" = "$(basename "$PROGRAM")" ] || fail "Exec \"$(value Exec)\" is not the program"
icon=$(value Icon)
[[ $icon =~ ^[a-z][a-z-]*$ ]] || fail "Icon \"$icon\" is not a themed icon name"
say "installed: $(echo $installed); entry valid, Exec=$(value Exec), Icon=$icon"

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
