#!/usr/bin/env bash
# make install and make uninstall, on the build folder they are given:
#
#   install.sh install <build folder>
#     Installs what the build's install rules put (`cmake --install --strip`:
#     the program, stripped of its debug information, and its desktop entry)
#     under $DESTDIR$PREFIX. CMake lists the files it put, without DESTDIR,
#     in <build folder>/install_manifest.txt; beside it,
#     install_manifest.destdir notes this install's DESTDIR and which list it
#     goes with.
#   install.sh uninstall <build folder>
#     Removes the files that list names, under the same PREFIX and DESTDIR,
#     and leaves the folders (others may share them).
#
# PREFIX and DESTDIR come from the environment and are taken as they are,
# whatever characters they hold (make hands them over so). The changes go
# through sudo where a folder they touch is not the user's to write (never
# for root); the build folder stays its owner's.
set -euo pipefail

die() {
  echo "$*" >&2
  exit 1
}
# A file this script is writing, removed where it ends before it is done.
temporary=""
trap '[ -z "$temporary" ] || rm -f -- "$temporary"' EXIT

if [ $# -ne 2 ] || { [ "$1" != install ] && [ "$1" != uninstall ]; }; then
  die "usage: install.sh install|uninstall <build folder>"
fi
verb=$1
build=$2
manifest=$build/install_manifest.txt
destdir_note=$build/install_manifest.destdir
destdir=${DESTDIR-}
prefix=${PREFIX-}
if [ -z "$prefix" ]; then
  if [ "$verb" = install ]; then nothing="nothing installed"; else nothing="nothing removed"; fi
  die "$verb: PREFIX is empty: give the folder to install under (PREFIX=/usr/local): $nothing"
fi

# Sets `placed` to the folder <dir> names as cmake --install reaches it:
# backslashes read as folder separators, a relative one taken from the
# current folder (cmake --install --prefix makes it so, and DESTDIR goes
# before an absolute prefix), and without trailing slashes (so "/" is "").
place() {
  placed=${1//\\//}
  [ -z "$placed" ] || [[ $placed == /* ]] || placed=$PWD/$placed
  while [[ $placed == */ ]]; do placed=${placed%/}; done
}

# Sets `sudo` to "sudo" where one of the folders given (or, for one not made
# yet, the nearest folder above it that exists) is not the user's to write,
# and to nothing for root.
sudo_where_needed() {
  local dir
  sudo=
  [ "$(id -u)" -ne 0 ] || return 0
  for dir in "$@"; do
    while [ ! -e "$dir" ]; do
      dir=${dir%/*}
      dir=${dir:-/}
    done
    [ -w "$dir" ] || { sudo=sudo; return 0; }
  done
}

# What tells this list from any other the build folder had: a plain
# `cmake --install` writes the list again (a new time), not the note.
list_mark() { stat -c '%d:%i:%s:%y' -- "$manifest"; }

# Hands <file> to the build folder's owner where it is another's (it was
# written as root).
give_to_build_owner() {
  [ "$(stat -c %u:%g -- "$1")" = "$(stat -c %u:%g -- "$build")" ] \
    || $sudo chown --reference="$build" -- "$1"
}

# Sets `noted` to the DESTDIR that make install noted, and succeeds, where
# the list is still the one that install wrote.
read_destdir_note() {
  local mark
  [ -f "$destdir_note" ] && [ -r "$destdir_note" ] || return 1
  { IFS= read -r -d '' mark && IFS= read -r -d '' noted; } <"$destdir_note" || return 1
  [ "$mark" = "$(list_mark)" ]
}

# `DESTDIR="<dir>"`, or `no DESTDIR` for an empty one.
destdir_words() {
  if [ -z "$1" ]; then echo "no DESTDIR"; else echo "DESTDIR=\"$1\""; fi
}

install_files() {
  # The list holds one file a line, and cmake writes a ';' in it as a line
  # break: such a PREFIX would leave a list that names other files.
  case $prefix in
    *';'* | *$'\n'*)
      die "install: PREFIX \"$prefix\" holds a ';' or a line break, which cmake's list of the" \
        "installed files cannot hold (make uninstall could not remove them): nothing installed" ;;
  esac
  # shellcheck disable=SC2088 # the text, as cmake reads it
  case $destdir in
    '~' | '~/'*)
      die "install: DESTDIR \"$destdir\" starts with ~, which cmake reads as a home folder:" \
        "give the folder itself: nothing installed" ;;
  esac
  place "$destdir"
  local target=$placed
  place "$prefix"
  target+=$placed
  sudo_where_needed "$target/bin" "$target/share/applications"

  # The last install's list stays where make uninstall reads it until cmake,
  # having put every file, writes the new one at its end: an install that
  # fails, or is interrupted, leaves it. An install as the user after one as
  # root may find that list root's: it is first made the user's, through a
  # copy in the build folder, which is the user's.
  if [ -z "$sudo" ] && [ -e "$manifest" ] && [ ! -w "$manifest" ]; then
    if ! temporary=$(mktemp -- "$manifest.XXXXXX") || ! cp -- "$manifest" "$temporary" \
      || ! mv -f -- "$temporary" "$manifest"; then
      die "install: cannot make the last install's list $manifest yours: nothing installed"
    fi
    temporary=""
  fi
  if ! $sudo env DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" --strip; then
    [ ! -e "$manifest" ] || echo "install: failed; the last install's list $manifest is kept" >&2
    exit 1
  fi
  give_to_build_owner "$manifest"

  if ! temporary=$(mktemp -- "$destdir_note.XXXXXX") \
    || ! printf '%s\0%s\0' "$(list_mark)" "$destdir" >"$temporary" \
    || ! chmod 0644 -- "$temporary" || ! mv -f -- "$temporary" "$destdir_note"; then
    die "install: installed, but cannot note its DESTDIR in $destdir_note: make uninstall will" \
      "not know it"
  fi
  temporary=""
  give_to_build_owner "$destdir_note"
}

uninstall_files() {
  [ -f "$manifest" ] || die "uninstall: no $manifest: nothing was installed from this tree"
  local lines=() line
  while IFS= read -r line || [ -n "$line" ]; do
    [ -z "$line" ] || lines+=("$line")
  done <"$manifest"
  [ ${#lines[@]} -ne 0 ] || die "uninstall: $manifest lists no file: nothing to remove"

  # The DESTDIR that make install noted must be this one. A list written
  # by a plain `cmake --install` has no note: the DESTDIR given is taken,
  # and where none of its files is there, nothing is removed.
  local noted known=""
  if read_destdir_note; then
    known=yes
    place "$noted"
    local noted_at=$placed
    place "$destdir"
    [ "$placed" = "$noted_at" ] \
      || die "uninstall: the last install from this tree had $(destdir_words "$noted")," \
        "this uninstall has $(destdir_words "$destdir"): nothing removed; give make uninstall" \
        "the DESTDIR that make install had"
  fi

  # Every file must lie under PREFIX, and none may step out of it through
  # a . or .. folder.
  place "$prefix"
  local under=$placed rest
  for line in "${lines[@]}"; do
    case $line in
      "$under"/*) ;;
      *) die "uninstall: $line lies outside ${under:-/}: give make uninstall the PREFIX that make" \
        "install had; nothing removed" ;;
    esac
    rest=/${line#"$under"/}/
    case $rest in
      */./* | */../*) die "uninstall: $line goes through a . or .. folder, so it may lie outside" \
        "${under:-/}: nothing removed" ;;
    esac
  done

  place "$destdir"
  local files=() present=() folders=() file
  for line in "${lines[@]}"; do
    file=$placed$line
    files+=("$file")
    if [ -e "$file" ] || [ -L "$file" ]; then
      present+=("$file")
      folders+=("${file%/*}")
    fi
  done
  if [ ${#present[@]} -eq 0 ]; then
    echo "uninstall: none of the files that $manifest lists is there ($(destdir_words "$destdir"));" \
      "looked for:" >&2
    printf '  %s\n' "${files[@]}" >&2
    if [ -n "$known" ]; then
      die "uninstall: nothing removed: they were removed already"
    fi
    die "uninstall: nothing removed: they were removed already, or make install had another" \
      "DESTDIR; give make uninstall the one it had"
  fi
  sudo_where_needed "${folders[@]}"
  for file in "${files[@]}"; do
    if [ -e "$file" ] || [ -L "$file" ]; then
      echo "-- Removing: $file"
      $sudo rm -f -- "$file"
    else
      echo "-- Not there (removed already): $file"
    fi
  done
}

"${verb}_files"
