#!/usr/bin/env bash
# Whole-program check: kestrune started without a graphical desktop says so
# in one line of French on its error output, naming the display variable or
# the toolkit platform, and ends with exit status 1 (not the toolkit's
# abort). Where the toolkit tried to open the display and could not, its own
# reason follows that line, each of its lines indented, and tells the cases
# apart; without a display variable the line is all there is.
#
# Usage: no_display.sh <path of the kestrune binary>
#
# The starts, each with the environment's display, platform and
# authorization variables cleared first:
#  - no display variable at all;
#  - DISPLAY naming an X display that no server serves;
#  - both again, with an error output that does not block and is full when
#    the program writes (its reader comes later);
#  - an X server that asks for a cookie, and the program given none, or a
#    wrong one;
#  - QT_QPA_PLATFORM naming a platform plugin that does not exist;
#  - the X platform plugin found but unable to load, a library it needs
#    missing (a copy of the plugin that names a library no one has, found
#    through a qt.conf beside a link to the program).
# Needs Xvfb (xvfb), xauth and qtpaths6 (qt6-base-dev-tools).
set -euo pipefail

readonly START_TIMEOUT_S=20
readonly LINE_START="kestrune : il faut un bureau graphique pour afficher la fenêtre : "

exe=${1:?usage: no_display.sh <path of the kestrune binary>}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=virtual_display.sh
. "$here/virtual_display.sh"
work=$(mktemp -d)
cleanup() {
  virtual_display_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
failures=0
cases=0

# check <what> <what the line says after its start> <a line the toolkit's
#   reason holds, or empty where no reason may follow> <a text the reason
#   must not hold, or empty> <program> <env arguments...>
# Each reason is kept as $work/reason.<n>, to be compared with the others.
check() {
  local what=$1 why=$2 holds=$3 lacks=$4 program=$5
  shift 5
  cases=$((cases + 1))
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QT_QPA_PLATFORM_PLUGIN_PATH \
    -u QT_PLUGIN_PATH -u QT_MESSAGE_PATTERN -u XAUTHORITY "$@" \
    timeout "$START_TIMEOUT_S" "$program" >"$work/out" 2>"$work/err" || status=$?
  local first problems=""
  first=$(head -n 1 "$work/err")
  tail -n +2 "$work/err" >"$work/reason.$cases"
  [ "$status" -eq 1 ] || problems+=" status $status, not 1;"
  [ ! -s "$work/out" ] || problems+=" something on the standard output;"
  [ "$first" = "$LINE_START$why" ] || problems+=" the first line is not the program's own;"
  if [ -z "$holds" ]; then
    [ ! -s "$work/reason.$cases" ] || problems+=" lines after the program's own;"
    rm "$work/reason.$cases"
  else
    grep -qvx '  .*' "$work/reason.$cases" \
      && problems+=" a line after the first is not indented;"
    grep -qFx "  $holds" "$work/reason.$cases" \
      || problems+=" the toolkit's reason lacks \"$holds\";"
    if [ -n "$lacks" ] && grep -qF "$lacks" "$work/reason.$cases"; then
      problems+=" the toolkit's reason holds \"$lacks\";"
    fi
  fi
  if [ -n "$problems" ]; then
    echo "FAIL ($what):$problems error output:" >&2
    cat "$work/out" "$work/err" >&2
    failures=$((failures + 1))
  else
    echo "ok ($what):"
    cat "$work/err"
  fi
}

# A fresh MIT-MAGIC-COOKIE-1 value.
cookie() {
  od -An -N16 -tx1 /dev/urandom | tr -d ' \n'
}

check "no display variable" \
  "la variable d'affichage (DISPLAY ou WAYLAND_DISPLAY) n'est pas définie" "" "" "$exe"

# The first X display number with no server socket.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
  n=$((n + 1))
done
check "display :$n served by no server" "l'affichage DISPLAY=\":$n\" ne peut pas être ouvert" \
  "qt.qpa.xcb: could not connect to display :$n" "Authoriz" "$exe" "DISPLAY=:$n"

# The same two starts with an error output that does not block and is full
# when the program writes (full_error_output.py): its line and the toolkit's
# reason arrive whole once the output is read. This reason is the one above's
# again, so it is left out of the comparison of the cases' reasons below.
full="$work/full-error-output"
printf '#!/bin/sh\nexec python3 %q %q\n' "$here/full_error_output.py" "$exe" >"$full"
chmod +x "$full"
check "no display variable, the error output full and not blocking" \
  "la variable d'affichage (DISPLAY ou WAYLAND_DISPLAY) n'est pas définie" "" "" "$full"
check "display :$n, the error output full and not blocking" \
  "l'affichage DISPLAY=\":$n\" ne peut pas être ouvert" \
  "qt.qpa.xcb: could not connect to display :$n" "Authoriz" "$full" "DISPLAY=:$n"
rm -f "$work/reason.$cases"

check "platform plugin that does not exist" \
  "la plateforme graphique QT_QPA_PLATFORM=\"kestrune-none\" ne démarre pas" \
  "qt.qpa.plugin: Could not find the Qt platform plugin \"kestrune-none\" in \"\"" \
  "could not connect" "$exe" "DISPLAY=:$n" "QT_QPA_PLATFORM=kestrune-none"

# An X server that lets in only the clients that show its cookie.
server_cookie=$(cookie)
: >"$work/server.auth"
xauth -q -f "$work/server.auth" add :0 . "$server_cookie"
virtual_display_start "$work" -auth "$work/server.auth"
d=$DISPLAY
: >"$work/wrong.auth" && : >"$work/right.auth"
xauth -q -f "$work/wrong.auth" add "$d" . "$(cookie)"
xauth -q -f "$work/right.auth" add "$d" . "$server_cookie"

check "display $d, no cookie" "l'affichage DISPLAY=\"$d\" ne peut pas être ouvert" \
  "Authorization required, but no authorization protocol specified" "" \
  "$exe" "DISPLAY=$d" "XAUTHORITY=$work/no-such.auth"
check "display $d, a wrong cookie" "l'affichage DISPLAY=\"$d\" ne peut pas être ouvert" \
  "Invalid MIT-MAGIC-COOKIE-1 key" "" "$exe" "DISPLAY=$d" "XAUTHORITY=$work/wrong.auth"

# The X platform plugin, copied with the name of a library it needs changed
# to one that no one has, and the program beside a qt.conf that sends the
# toolkit to that copy only. With the right cookie, nothing else fails.
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS) || fail "qtpaths6 does not tell Qt's plugin folder"
mkdir -p "$work/plugins/platforms" "$work/bin"
perl -0777 -pe 's/libQt6XcbQpa\.so\.6\0/libQt6XcbQpX.so.6\0/g' \
  "$plugins/platforms/libqxcb.so" >"$work/plugins/platforms/libqxcb.so"
if cmp -s "$plugins/platforms/libqxcb.so" "$work/plugins/platforms/libqxcb.so"; then
  fail "$plugins/platforms/libqxcb.so does not name libQt6XcbQpa.so.6"
fi
printf '[Paths]\nPlugins = %s\n' "$work/plugins" >"$work/bin/qt.conf"
# The toolkit looks for qt.conf beside the program's real path: a hard link
# (a copy across file systems), not a symbolic one.
ln "$exe" "$work/bin/kestrune" 2>/dev/null || cp "$exe" "$work/bin/kestrune"
check "X platform plugin missing a library" "l'affichage DISPLAY=\"$d\" ne peut pas être ouvert" \
  "qt.qpa.plugin: Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found." \
  "could not connect" "$work/bin/kestrune" "DISPLAY=$d" "XAUTHORITY=$work/right.auth"

# The toolkit's reason tells each case from the others.
for a in "$work"/reason.*; do
  for b in "$work"/reason.*; do
    if [[ "$a" < "$b" ]] && cmp -s "$a" "$b"; then
      echo "FAIL: the cases ${a##*.} and ${b##*.} give the same reason" >&2
      failures=$((failures + 1))
    fi
  done
done

echo "$cases starts, $failures failed"
[ "$failures" -eq 0 ]
