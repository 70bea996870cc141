#!/usr/bin/env bash
# What root's make gives back to the owner of the tree, where a link on the
# way to the build folder changes hands while it runs, or before root
# pastes the command it printed; and root's files with more than one link.
#
# On a tree of the user nobody's (scripts/as-tree-owner.sh and a build
# folder, nothing else), with a folder of root's that only root may enter,
# holding a file of mode 0600:
#
#   - root runs a command through as-tree-owner.sh --hand-back build/default
#     that writes a file in the build, and meanwhile build/default is
#     swapped for a link to root's folder: by nobody, whose build/ it is;
#     then, with build/default a link to a folder of nobody's in a
#     colleague's folder, by the colleague. Root's folder and file must stay
#     root's, with their modes, and the file root wrote, in the folder the
#     command began with, must be nobody's;
#   - a file of root's with a second link in the build (as where
#     fs.protected_hardlinks is 0 a user links any file in): the hand-back
#     must leave it root's;
#   - a folder of root's deep in the build: root's command runs nothing and
#     prints the command that mends it. Pasted as it is, it mends the build;
#     pasted after nobody swapped build/ for a link to root's folder, it
#     must change nothing there; pasted with a file of root's linked in, it
#     must leave that file root's. A file of root's with a second link found
#     there is named, and no command given for it.
#
#   hand_back_test.sh
# Needs root, the user nobody and setpriv; without root or nobody it says so
# and ends with status 77.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=stand_in_tree.sh
. "$here/stand_in_tree.sh"
# shellcheck source=as_nobody.sh
. "$here/as_nobody.sh"
as_nobody_test_start "root's hand-back in a tree of another user's"
mkdir -p "$home"
colleague=$(unused_id)

# Root's folder, which root's make must never give away.
roots="$work/root's"
mkdir -m 0700 "$roots"
echo secret >"$roots/secret"
chmod 0600 "$roots/secret"
roots_state() { find "$roots" -printf '%P %u %g %m\n' | sort; }
roots_before=$(roots_state)
# roots_kept <after what>
roots_kept() {
  local now
  now=$(roots_state)
  [ "$now" = "$roots_before" ] || fail "$1 changed root's folder $roots: now" \
    "[${now//$'\n'/; }], was [${roots_before//$'\n'/; }]"
}
# A file of root's elsewhere, which a second link brings into the build.
lone="$work/root's file"
echo lone >"$lone"
chmod 0600 "$lone"

tree="$work/a tree"
# fresh_tree: the tree, nobody's, with build/default in place.
fresh_tree() {
  rm -rf -- "$tree" "$work/colleague's"
  mkdir -p "$tree/scripts" "$tree/build/default"
  cp -- "$source_dir/scripts/as-tree-owner.sh" "$tree/scripts/"
  echo cache >"$tree/build/default/CMakeCache.txt"
  chown -R "$user_id:$user_group" "$tree"
}

# Swapped during the hand-back's command: <who> swaps <link> (a path in a
# folder of theirs) for a link to root's folder, the folder it named moved
# aside to <link>.old.
for row in "nobody|build/default" "the colleague|colleague's/default"; do
  IFS='|' read -r who link <<<"$row"
  fresh_tree
  if [ "$who" = "the colleague" ]; then
    # build/default a link of nobody's to nobody's folder in the colleague's.
    mkdir -m 0755 "$work/colleague's"
    mv -- "$tree/build/default" "$work/colleague's/default"
    chown "$colleague:$user_group" "$work/colleague's"
    as_nobody ln -s -- "$work/colleague's/default" "$tree/build/default"
    swapper=$colleague
    at="$work/$link"
  else
    swapper=$user_id
    at="$tree/$link"
  fi
  # shellcheck disable=SC2016 # expanded by the command's shells
  (cd "$tree" && ./scripts/as-tree-owner.sh --hand-back build/default \
    sh -c 'echo root >build/default/by-root && "$@"' sh \
    setpriv --reuid="$swapper" --regid="$user_group" --clear-groups \
    sh -c 'mv -- "$1" "$1.old" && ln -s -- "$2" "$1"' sh "$at" "$roots") >"$work/log" 2>&1 \
    || fail "the hand-back's command failed: $(cat "$work/log")"
  roots_kept "the hand-back, $link swapped by $who for a link to it during the command"
  written=$(stat -c %U -- "$at.old/by-root")
  [ "$written" = nobody ] || fail "the hand-back, $link swapped by $who during the command, left" \
    "the file root wrote in the build $written's, not nobody's"
  say "$link swapped by $who during the hand-back's command: root's folder kept, root's file" \
    "in the build given to nobody"
done

fresh_tree
(cd "$tree" && ./scripts/as-tree-owner.sh --hand-back build/default \
  ln -- "$lone" "$tree/build/default/linked") >"$work/log" 2>&1 \
  || fail "the hand-back failed: $(cat "$work/log")"
[ "$(stat -c '%u %h' -- "$lone")" = "0 2" ] || fail "the hand-back gave away a file of root's" \
  "with a second link in the build: $(stat -c '%U, %h links' -- "$lone")"
say "a file of root's linked into the build: the hand-back leaves it root's"

# The printed mend, for a folder of root's deep in the build: <how> it is
# pasted (as printed, after build/ swapped, with a file of root's linked).
for how in "as printed" "build/ swapped" "a file linked in"; do
  fresh_tree
  mkdir -m 0700 "$tree/build/default/app"
  echo root >"$tree/build/default/app/by-root"
  if (cd "$tree" && ./scripts/as-tree-owner.sh true) >"$work/log" 2>&1; then
    fail "root's command ran where build/default/app is root's: $(cat "$work/log")"
  fi
  mend=$(grep -E '^ +(\(cd|chown|chmod|find) ' "$work/log") || fail "no command to mend the build: $(cat "$work/log")"
  case $how in
    "build/ swapped")
      as_nobody mv -- "$tree/build" "$tree/build.old"
      as_nobody ln -s -- "$roots" "$tree/build" ;;
    "a file linked in") ln -- "$lone" "$tree/build/default/app/linked" ;;
  esac
  bash -c "$mend" >"$work/log" 2>&1 || true
  roots_kept "the printed command ($mend), pasted $how"
  [ "$(stat -c %u -- "$lone")" = 0 ] || fail "the printed command ($mend) gave away a file of" \
    "root's linked into the build"
  if [ "$how" != "build/ swapped" ]; then
    left=$(find "$tree/build" -user 0 ! -samefile "$lone" | head -n 3)
    [ -z "$left" ] || fail "the printed command ($mend), pasted $how, left root's: $left"
  fi
  say "a folder of root's in the build, its mend pasted $how: root's folder and file kept$(
    [ "$how" = "build/ swapped" ] || echo ", the build mended")"
done

# A file of root's with a second link, found deep in the build: named, with
# no command that would give it away.
fresh_tree
ln -- "$lone" "$tree/build/default/linked"
if (cd "$tree" && ./scripts/as-tree-owner.sh true) >"$work/log" 2>&1; then
  fail "root's command ran where a file of root's with two links is in the build"
fi
grep -qF "$tree/build/default/linked is a file of root's with more than one link" "$work/log" \
  || fail "root's command did not say the linked file is root's, with more than one link:" \
    "$(cat "$work/log")"
if grep -qE '^ +(\(cd|chown|chmod|find) ' "$work/log"; then
  fail "root's command printed a command to paste for a linked file of root's: $(cat "$work/log")"
fi
say "a file of root's with two links in the build: named, and no command given for it"
