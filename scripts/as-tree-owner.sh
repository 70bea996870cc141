#!/usr/bin/env bash
# Runs a command as the owner of the source tree (the folder above this
# script's folder) where the caller is root and the tree is another user's,
# and as the caller otherwise:
#
#   as-tree-owner.sh <command> [<argument>...]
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
  exec "$@"
fi

if entry=$(getent passwd "$owner"); then
  IFS=: read -r name _ _ group _ home _ <<<"$entry"
  exec setpriv --reuid="$owner" --regid="$group" --init-groups --inh-caps=-all \
    env HOME="$home" USER="$name" LOGNAME="$name" "$@"
fi
exec setpriv --reuid="$owner" --regid="$(stat -c %g -- "$tree")" --clear-groups --inh-caps=-all "$@"
