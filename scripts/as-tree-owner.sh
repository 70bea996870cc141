#!/usr/bin/env bash
# Runs a command as the owner of the source tree (the folder above this
# script's folder) where the caller is root and the tree is another user's,
# and as the caller otherwise:
#
#   as-tree-owner.sh <command> [<argument>...]
#   as-tree-owner.sh --hand-back <folder> <command> [<argument>...]
#     Runs the command as the caller, then (also where it fails or is
#     interrupted) gives <folder> and all it holds to the tree's owner: the
#     tests run as whoever runs make (some of them need root), and what they
#     and CTest write in the build folder stays the owner's.
#
# The Makefile's configure and build steps go through it, so that the build
# folders stay the tree owner's whoever runs make: after `sudo make install`
# as the first command in a fresh clone, the owner's own make run, make test
# and make install still write their build. The command keeps the caller's
# environment, with the owner's user and group ids, supplementary groups,
# home folder and names (where the owner has no account here, the tree's
# group, no supplementary group, and the caller's home).
set -euo pipefail

tree=$(cd "$(dirname "$0")/.." && pwd)
owner=$(stat -c %u -- "$tree")
if [ "$(id -u)" -ne 0 ] || [ "$owner" -eq 0 ]; then
  [ "${1:-}" != --hand-back ] || shift 2
  exec "$@"
fi

if [ "${1:-}" = --hand-back ]; then
  folder=$2
  shift 2
  hand_back() {
    [ ! -e "$folder" ] || chown -R --reference="$tree" -- "$folder" \
      || echo "as-tree-owner: cannot give $folder back to the tree's owner" >&2
  }
  trap hand_back EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  "$@"
  exit
fi

if entry=$(getent passwd "$owner"); then
  IFS=: read -r name _ _ group _ home _ <<<"$entry"
  exec setpriv --reuid="$owner" --regid="$group" --init-groups --inh-caps=-all \
    env HOME="$home" USER="$name" LOGNAME="$name" "$@"
fi
exec setpriv --reuid="$owner" --regid="$(stat -c %g -- "$tree")" --clear-groups --inh-caps=-all "$@"
