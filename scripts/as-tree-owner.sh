#!/usr/bin/env bash
# Runs a command as the owner of the source tree (the folder above this
# script's folder) where the caller is root and the tree is another user's,
# and as the caller otherwise:
#
#   as-tree-owner.sh <command> [<argument>...]
#   as-tree-owner.sh --hand-back <folder> <command> [<argument>...]
#     Runs the command as the caller, then (also where it fails or is
#     interrupted) gives what root wrote in <folder> to the tree's owner:
#     the tests run as whoever runs make (some of them need root), and what
#     they and CTest write in the build folder stays the owner's.
#
# The Makefile's configure and build steps go through it, so that the build
# folders stay the tree owner's whoever runs make: after `sudo make install`
# as the first command in a fresh clone, the owner's own make run, make test
# and make install still write their build. The command keeps the caller's
# environment, with the owner's user and group ids, supplementary groups,
# home folder and names (where the owner has no account here, the tree's
# group, no supplementary group, and the caller's home).
#
# The owner is read from the tree itself, by its physical path: root who
# came in through a link of root's own still builds as the tree's owner.
#
# Where the owner cannot reach the tree (read, write and search it, and its
# build folder and each folder in it where they exist), as in a tree root
# copied with `cp -a` or unpacked into root's own home, root runs the
# command as root, and --hand-back gives nothing away: the whole build
# stays root's, as root's next make needs it. Git then reads the tree as
# root too (it would refuse root a tree of another user's).
#
# Where the owner reaches those, the build is theirs, and all of it must be:
# where a folder or file further down in build/ is out of their reach (as
# one a step of root's outside make left root's), nothing runs, and the
# message names it and gives the command that mends the build: the chown
# that gives back to them what is root's, or, where what is closed is
# theirs, a chmod of what is theirs. Where it is a third user's, the
# message says whose it is, and gives no command: it is not root's to give.
#
# Root's make takes back for the owner only what root wrote in their build:
# every chown it runs or prints takes root's files alone (--from=0), never
# one with more than one link, and its chmod the owner's alone; each enters
# the folder once and checks there that it is the owner's, also where root
# pastes the command printed. Where build/, or a folder in it, is a link to
# a folder that is not the owner's (a colleague's shared build, a folder
# all may write), that folder is not the owner's build: nothing runs, and
# the message names the link, where it leads and whose that is.
set -euo pipefail

tree=$(cd -P "$(dirname "$0")/.." && pwd -P)
owner=$(stat -c %u -- "$tree")

# whose <uid>: the user's name, or "uid <uid>" where it has no account here.
whose() {
  local entry
  if entry=$(getent passwd "$1"); then
    echo "${entry%%:*}"
  else
    echo "uid $1"
  fi
}

# in_folder <folder> <command>...: a command, quoted for a shell, that
# enters <folder> once, through its links (cd -P), checks there that the
# folder it reached is the owner's, and runs <command> in it. Whoever owns a
# link on the way may swap it at any time, so the path is resolved once and
# what it led to is checked, not the path again: the find starts from `.`.
in_folder() {
  local folder=$1
  shift
  printf '(cd -P -- %q && [ "$(stat -c %%u .)" = %s ] &&' "$folder" "$owner"
  printf ' %q' "$@"
  printf ')'
}

as_owner=()
if [ "$(id -u)" -eq 0 ] && [ "$owner" -ne 0 ]; then
  owner_name=$(whose "$owner")
  tree_group=$(stat -c %g -- "$tree")
  # What root wrote in the owner's build goes back to them through one find,
  # run in the build folder (below): root's folders and files alone, never a
  # link (nor what it leads to), and no file with more than one link (where
  # users may link others' files, a file of root's from anywhere on the disk
  # could be linked in). find reaches each folder without following a link,
  # and -execdir runs chown there on the file's own name (-h: a link put in
  # its place meanwhile is not followed either). -execdir wants a PATH of
  # absolute folders alone.
  give_back=(env PATH=/usr/bin:/bin find . ! -type l '(' -type d -o -links 1 ')' -user 0
    -execdir chown -h --from=0 "$owner:$tree_group" -- '{}' +)
  # And where what is closed is the owner's own: the owner's alone, opened to
  # them.
  open_up=(env PATH=/usr/bin:/bin find . ! -type l -user "$owner" -execdir chmod u+rwX -- '{}' +)
  if entry=$(getent passwd "$owner"); then
    IFS=: read -r name _ _ group _ home _ <<<"$entry"
    as_owner=(setpriv --reuid="$owner" --regid="$group" --init-groups --inh-caps=-all
      env HOME="$home" USER="$name" LOGNAME="$name")
  else
    as_owner=(setpriv --reuid="$owner" --regid="$tree_group" --clear-groups
      --inh-caps=-all)
  fi
  # The build folder and the presets' folders in it (build/<preset>) may
  # each be a link to a folder elsewhere (another disk): they are taken
  # through their links, in the reach check below (build/*/ lists them),
  # the deep check and its mend, and by --hand-back. A link deeper in the
  # build is not followed: what it leads to is not the build's. A path with
  # a trailing slash reaches the folder a link leads to, for find, which
  # without it would take the link alone. Each link followed must lead to a
  # folder of the owner's (checked below).
  # builds: build/, and each folder in it that is a link to a
  # build (one holding a CMake cache): a link there to anything else, as to
  # the tree, is not taken as the build, nor given to the owner.
  builds=()
  if [ -d "$tree/build" ]; then
    builds=("$tree/build/")
    for folder in "$tree"/build/*; do
      [ ! -L "$folder" ] || [ ! -f "$folder/CMakeCache.txt" ] || builds+=("$folder/")
    done
  fi
  # Tried as the owner, who may reach a folder through a group or an ACL,
  # or miss it for a closed folder above the tree. Status 3 is the owner's
  # answer that a folder is out of reach; where setpriv itself fails, the
  # command below fails the same way and says why.
  folders=("$tree")
  for folder in "$tree/build" "$tree"/build/*/; do
    [ ! -d "$folder" ] || folders+=("$folder")
  done
  reach=0
  # shellcheck disable=SC2016 # expanded by the owner's shell
  "${as_owner[@]}" sh -c 'for f; do [ -r "$f" ] && [ -w "$f" ] && [ -x "$f" ] || exit 3; done' \
    sh "${folders[@]}" 2>/dev/null || reach=$?
  if [ "$reach" -eq 3 ]; then
    as_owner=()
    count=${GIT_CONFIG_COUNT:-0}
    export GIT_CONFIG_COUNT=$((count + 1)) "GIT_CONFIG_KEY_$count=safe.directory" \
      "GIT_CONFIG_VALUE_$count=$tree"
  elif [ -d "$tree/build" ]; then
    # The links the build is taken through (build/, and each folder in it
    # that is a link) must each lead to a folder of the owner's: one that is
    # another's is not made part of the owner's build, written in as them,
    # nor handed to them. A link in build/ to a file is not followed.
    for link in "$tree/build" "$tree"/build/*; do
      [ -L "$link" ] || continue
      [ -d "$link" ] || continue
      lead=$(stat -L -c %u -- "$link")
      [ "$lead" -ne "$owner" ] || continue
      echo "as-tree-owner: $link is a link to $(readlink -f -- "$link"), a folder of" \
        "$(whose "$lead")'s, not of the tree's owner ($owner_name), who builds here:" \
        "root's make does not build there as them, nor give them what is in it; nothing was run." \
        "Run make as $owner_name, or, for the build to be theirs, have that folder made" \
        "$owner_name's or remove the link, then run make again." >&2
      exit 1
    done
    # The build is the owner's: every folder and file in it must be theirs
    # to write (a step of root's outside make may have left some root's).
    # Root building there would leave the build part root's and part the
    # owner's, and the owner's next make would stop where root's files lie;
    # so nothing runs, and the message gives the command that mends it.
    # One find, as the owner, looks at all of it; links in it are not
    # followed.
    out=$("${as_owner[@]}" find "${builds[@]}" ! -type l \( -type d \( ! -readable -o ! -writable \
      -o ! -executable \) -o ! -type d ! -writable \) -print -quit 2>/dev/null) || true
    if [ -n "$out" ]; then
      # The mend changes what is root's, or what is the owner's, alone:
      # another user's folders and files in the build stay as they are.
      # Pasted, it checks each folder as the run does: entered once, the
      # owner's, and what is in it taken from `.`.
      holder=$(stat -c %u -- "$out")
      if [ "$holder" -eq 0 ] && [ ! -d "$out" ] && [ "$(stat -c %h -- "$out")" -gt 1 ]; then
        echo "as-tree-owner: $out is a file of root's with more than one link, out of reach of" \
          "the tree's owner ($owner_name), who builds here; nothing was run. Root does not give" \
          "it to them (it may be any file of root's, linked in): remove it (as root), then run" \
          "make again." >&2
        exit 1
      elif [ "$holder" -eq "$owner" ] || [ "$holder" -eq 0 ]; then
        mend=""
        for build in "${builds[@]}"; do
          [ -z "$mend" ] || mend+=" && "
          if [ "$holder" -eq 0 ]; then
            mend+=$(in_folder "$build" "${give_back[@]}")
          else
            mend+=$(in_folder "$build" "${open_up[@]}")
          fi
        done
      else
        holder=$(whose "$holder")
        echo "as-tree-owner: $out is out of reach of the tree's owner ($owner_name), who" \
          "builds here, and is $holder's, not root's to give them; nothing was run. Run make as" \
          "$owner_name, or have $holder remove it or give it to $owner_name, then" \
          "run make again." >&2
        exit 1
      fi
      echo "as-tree-owner: $out is out of reach of the tree's owner ($owner_name), who builds" \
        "here; nothing was run. Mend the build with this command (as root), then run make again:" >&2
      echo "  $mend" >&2
      exit 1
    fi
  fi
fi

if [ ${#as_owner[@]} -eq 0 ]; then
  [ "${1:-}" != --hand-back ] || shift 2
  exec "$@"
fi

if [ "${1:-}" = --hand-back ]; then
  folder=$2
  shift 2
  # The folder is taken once, before the command runs: opened here, through
  # its links (build/<preset> on another disk, a folder of the owner's, as
  # checked above), and entered at the end through what was opened, so that
  # a link on the way swapped meanwhile leads it nowhere else. It must be
  # the owner's, and root's files in it alone go to them (give_back): what
  # is another user's stays theirs. The command does not inherit it.
  held=""
  [ ! -d "$folder" ] || exec {held}<"$folder"
  hand_back() {
    (
      if [ -n "$held" ]; then
        cd -- "/proc/$$/fd/$held"
      else
        [ -e "$folder" ] || exit 0
        cd -P -- "$folder"
      fi && [ "$(stat -c %u .)" = "$owner" ] && "${give_back[@]}"
    ) || echo "as-tree-owner: cannot give $folder back to the tree's owner" >&2
  }
  trap hand_back EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  if [ -n "$held" ]; then
    "$@" {held}<&-
  else
    "$@"
  fi
  exit
fi

exec "${as_owner[@]}" "$@"
