#!/usr/bin/env bash
# make install and make uninstall, on the build folder they are given:
#
#   install.sh install <build folder>
#     Installs what the build's install rules put (`cmake --install --strip`:
#     the program, stripped of its debug information, and its desktop entry)
#     under $DESTDIR$PREFIX. CMake lists the files it put, without DESTDIR,
#     in <build folder>/install_manifest.txt; beside it,
#     install_manifest.destdir notes this install's DESTDIR and PREFIX, and
#     the list's checksum and time, which tell the list it goes with.
#   install.sh uninstall <build folder>
#     Removes the files that list names, under the same PREFIX and DESTDIR,
#     and leaves the folders (others may share them).
#
# PREFIX and DESTDIR come from the environment and are taken as they are,
# whatever characters they hold (make hands them over so), but for a ~ at
# their start, which no shell expanded: that is refused. The uninstall reads
# a list whose lines end in CR LF as the same list with LF line ends. The
# changes go through sudo where a folder they touch is not the user's to
# write (never for root); the build folder stays its owner's.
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
if [ "$verb" = install ]; then nothing="nothing installed"; else nothing="nothing removed"; fi
if [ -z "$prefix" ]; then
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

# The note's first field, which names its form. Notes without it hold two
# fields: the list's `%d:%i:%s:%y` (device, inode, size, time), then the
# DESTDIR.
readonly NOTE_FORM=kestrune-install-note-2

# The list's checksum, which a copy, a move, a restore or a touch keep, and
# its time, which they may change, as a plain `cmake --install` changes it
# when it writes the list again.
list_sum() {
  local sum
  sum=$(sha256sum <"$manifest") && echo "${sum%% *}"
}
list_time() { stat -c %y -- "$manifest"; }

# Hands <file> to the build folder's owner where it is another's (it was
# written as root).
give_to_build_owner() {
  [ "$(stat -c %u:%g -- "$1")" = "$(stat -c %u:%g -- "$build")" ] \
    || $sudo chown --reference="$build" -- "$1"
}

# Whether every line of the list lies under <folder> (as placed).
lines_under() {
  local line
  for line in "${lines[@]}"; do [[ $line == "$1"/* ]] || return 1; done
}

# Reads make install's note, beside the list, into `noted` (its DESTDIR),
# `noted_prefix` (its PREFIX, empty in a note of the earlier form) and
# `noted_time` (the list's time then), and sets `note_state` to what it
# tells of the list (its lines in `lines`):
#   none     there is no note (the list was written by a plain cmake --install)
#   same     the list is the one that install wrote (same content and time)
#   unclear  the same content with another time: that list copied, moved,
#            restored or touched, or one that a plain `cmake --install` to
#            the same PREFIX wrote again, with a DESTDIR of its own
#   edited   other content, its files still under the noted PREFIX: that
#            list edited (an editor's save adds the final line break that
#            cmake leaves out; a line deleted), or one that a plain
#            `cmake --install` to the same PREFIX wrote; with a note of the
#            earlier form, which holds no PREFIX, any other size
#   other    other content, with files outside the noted PREFIX: a plain
#            `cmake --install` to another PREFIX wrote the list since, and
#            the note is not of it
# A note that cannot be read is refused: what it holds is not known.
read_note() {
  local fields=() field size
  noted="" noted_prefix="" noted_time="" note_state=none
  [ -e "$destdir_note" ] || [ -L "$destdir_note" ] || return 0
  if [ -f "$destdir_note" ] && [ -r "$destdir_note" ]; then
    while IFS= read -r -d '' field; do fields+=("$field"); done <"$destdir_note"
  fi
  if [ ${#fields[@]} -eq 5 ] && [ "${fields[0]}" = "$NOTE_FORM" ]; then
    noted_time=${fields[2]} noted=${fields[3]} noted_prefix=${fields[4]}
    if [ "${fields[1]}" != "$(list_sum)" ]; then
      place "$noted_prefix"
      if lines_under "$placed"; then note_state=edited; else note_state=other; fi
    elif [ "$noted_time" = "$(list_time)" ]; then
      note_state=same
    else
      note_state=unclear
    fi
  elif [ ${#fields[@]} -eq 2 ] && [[ ${fields[0]} =~ ^[0-9]+:[0-9]+:([0-9]+):. ]]; then
    # The earlier form tells only the list's size from its content.
    size=${BASH_REMATCH[1]}
    noted_time=${fields[0]#*:*:*:} noted=${fields[1]}
    if [ "${fields[0]}" = "$(stat -c '%d:%i:%s:%y' -- "$manifest")" ]; then
      note_state=same
    elif [ "$size" != "$(stat -c %s -- "$manifest")" ]; then
      note_state=edited
    else
      note_state=unclear
    fi
  else
    die "uninstall: cannot read $destdir_note, where make install notes its DESTDIR: nothing" \
      "removed; run make install again with the PREFIX and DESTDIR it had (it writes the list and" \
      "the note anew), then make uninstall with them"
  fi
}

# The words given, quoted for a shell where they need it, one line: every
# folder a message names in a command or as PREFIX=... or DESTDIR=... goes
# through it, so that the line pasted into a shell gives the folder as it is.
shell_words() {
  local words
  words=$(printf '%q ' "$@")
  echo "${words% }"
}

# `DESTDIR=<dir>` (quoted), or `no DESTDIR` for an empty one.
destdir_words() {
  if [ -z "$1" ]; then echo "no DESTDIR"; else shell_words "DESTDIR=$1"; fi
}

# The line `make <target> DESTDIR=<dir> PREFIX=<dir>`, quoted, indented to
# stand apart in a message, without DESTDIR where <dir> is empty.
make_line() {
  local words=(make "$1")
  [ -z "$2" ] || words+=("DESTDIR=$2")
  words+=("PREFIX=$3")
  echo "  $(shell_words "${words[@]}")"
}

# A DESTDIR or PREFIX word as the user typed it at a prompt: a leading ~
# as it is, the rest quoted.
typed_word() {
  local word=$1
  if [[ $word == '~'* ]]; then
    word=${word#\~}
    printf '~%s\n' "$([ -z "$word" ] || shell_words "$word")"
  else
    shell_words "$word"
  fi
}

# Refuses a DESTDIR or PREFIX (<name>, <word>) that starts with ~: a ~ that
# no shell expanded (zsh leaves the one after = in `PREFIX=~/.local` as it
# is), which cmake reads as a home folder in some of its steps (~ and ~user)
# and as a folder named so in the current one in others. Where each ~ is
# the user's own home (~ or ~/...), it gives the whole make line to paste,
# with "$HOME" in its place; a ~user is left for the user to write out.
refuse_tilde() {
  local name=$1 word=$2 words=(make "$verb") var value line=yes
  [[ $word == '~'* ]] || return 0
  # shellcheck disable=SC2016,SC2088 # "$HOME" and ~ as the user types them
  for var in DESTDIR PREFIX; do
    if [ "$var" = DESTDIR ]; then value=$destdir; else value=$prefix; fi
    [ -n "$value" ] || continue
    case $value in
      '~') value='"$HOME"' ;;
      '~/'*) value='"$HOME"'$(shell_words "${value#\~}") ;;
      '~'*) line="" ;;
      *) value=$(shell_words "$value") ;;
    esac
    words+=("$var=$value")
  done
  local why
  why="$verb: $name=$(typed_word "$word") starts with ~, which no shell expanded (zsh leaves"
  why+=" a ~ after = as it is) and cmake reads as a home folder in some of its steps only:"
  if [ -n "$line" ]; then
    die "$why $nothing. Give the folder itself, as in:"$'\n'"  ${words[*]}"
  fi
  die "$why $nothing. Give the folder itself, the home folder written out."
}

install_files() {
  # The list holds one file a line, and cmake writes a ';' in it as a line
  # break: such a PREFIX would leave a list that names other files.
  case $prefix in
    *';'* | *$'\n'*)
      die "install: $(shell_words "PREFIX=$prefix") holds a ';' or a line break, which cmake's" \
        "list of the installed files cannot hold (make uninstall could not remove them):" \
        "nothing installed" ;;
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
      local you
      you=$(id -un 2>/dev/null || id -u):$(id -gn 2>/dev/null || id -g)
      die "install: cannot make the last install's list $manifest yours: nothing installed;" \
        "where this tree is yours, give its build folder back to you" \
        "($(shell_words sudo chown -R -- "$you" "$build")) and run make install again"
    fi
    temporary=""
  fi
  if ! $sudo env DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" --strip; then
    [ ! -e "$manifest" ] || echo "install: failed; the last install's list $manifest is kept" >&2
    exit 1
  fi
  give_to_build_owner "$manifest"

  local sum time
  if ! sum=$(list_sum) || ! time=$(list_time) \
    || ! temporary=$(mktemp -- "$destdir_note.XXXXXX") \
    || ! printf '%s\0' "$NOTE_FORM" "$sum" "$time" "$destdir" "$prefix" >"$temporary" \
    || ! chmod 0644 -- "$temporary" || ! mv -f -- "$temporary" "$destdir_note"; then
    die "install: installed, but cannot note its DESTDIR in $destdir_note: make uninstall will" \
      "not know it"
  fi
  temporary=""
  give_to_build_owner "$destdir_note"
}

# Sets `list_prefix` to the PREFIX that the list's install had: the note's
# where the note is of this list and the list's files lie under it, else
# `unnoted_prefix`: the PREFIX given where they lie under it, else the
# folder that all the list's files lie under (make install puts files in
# bin/ and share/, so it is that PREFIX); and `list_under` to that folder
# as the list's lines start with it.
find_list_prefix() {
  local line
  list_under=${lines[0]%/*}
  for line in "${lines[@]}"; do
    while [ -n "$list_under" ] && [[ $line != "$list_under"/* ]]; do
      list_under=${list_under%/*}
    done
  done
  list_prefix=${list_under:-/}
  place "$prefix"
  if lines_under "$placed"; then list_prefix=$prefix list_under=$placed; fi
  unnoted_prefix=$list_prefix
  case $note_state in
    same | unclear | edited)
      [ -n "$noted_prefix" ] || return 0
      place "$noted_prefix"
      if lines_under "$placed"; then list_prefix=$noted_prefix list_under=$placed; fi
      ;;
  esac
}

# Refuses an uninstall whose DESTDIR is not the one make install noted
# (note_state same, unclear or edited): names that DESTDIR, and gives the
# make uninstall line with it. Where the list may have been written since
# by a plain `cmake --install` with the DESTDIR given (unclear, edited),
# gives second the make install line that takes that install over: to the
# noted PREFIX where the list is as make install wrote it, else to the
# PREFIX of the list's files.
refuse_other_destdir() {
  local seen again_prefix
  find_list_prefix
  again_prefix=$list_prefix
  echo "uninstall: the last make install from this tree had $(destdir_words "$noted")," \
    "this uninstall has $(destdir_words "$destdir"): nothing removed." >&2
  if [ "$note_state" = same ]; then
    echo "uninstall: give make uninstall the DESTDIR that make install had:" >&2
    make_line uninstall "$noted" "$list_prefix" >&2
    exit 1
  fi
  if [ "$note_state" = unclear ]; then
    seen="has the same content as when make install noted that DESTDIR, but another time"
    seen+=" ($noted_time then, $(list_time) now): it was copied, moved, restored or touched"
  else
    seen="has changed since make install noted that DESTDIR"
    if [ -n "$noted_prefix" ]; then
      seen+=", and its files still lie under that install's $(shell_words "PREFIX=$noted_prefix")"
    fi
    seen+=": it was edited (an editor's save adds a line break at its end"
    [ -z "$crlf" ] || seen+=", or ends its lines in CR LF"
    seen+=")"
    again_prefix=$unnoted_prefix
  fi
  echo "uninstall: the list $manifest $seen, or a plain cmake --install, whose DESTDIR is not" \
    "noted, wrote it again." >&2
  echo "uninstall: where the list was copied, moved, restored, touched or edited, only the" \
    "DESTDIR that make install had removes its files:" >&2
  make_line uninstall "$noted" "$list_prefix" >&2
  echo "uninstall: where a plain cmake --install with $(destdir_words "$destdir") wrote it" \
    "instead, run the make install below, which overwrites what lies under" \
    "$(shell_words "PREFIX=$again_prefix") (with $(destdir_words "$destdir")) with this tree's" \
    "files and notes that DESTDIR; make uninstall with it then removes them:" >&2
  make_line install "$destdir" "$again_prefix" >&2
  exit 1
}

# Refuses an uninstall whose PREFIX is not the one of the list's install
# (<under>: the PREFIX given, as placed; <at>: the DESTDIR given, as
# placed): gives the make uninstall line with that install's PREFIX, and
# the rm line for the files that an earlier install put under the PREFIX
# given, where there are such, which this tree keeps no list of.
refuse_other_prefix() {
  local under=$1 at=$2 line rest there=() gone=yes command
  find_list_prefix
  for line in "${lines[@]}"; do
    [ ! -e "$at$line" ] && [ ! -L "$at$line" ] || gone=""
  done
  if [ -n "$gone" ]; then
    for line in "${lines[@]}"; do echo "-- Not found: $at$line"; done >&2
    echo "uninstall: nothing removed: the last install from this tree had" \
      "$(shell_words "PREFIX=$list_prefix") (this uninstall has" \
      "$(shell_words "PREFIX=$prefix")), and none of its files is there" \
      "($(destdir_words "$destdir")): $(absent_why)." >&2
  else
    echo "uninstall: nothing removed: give make uninstall $(shell_words "PREFIX=$list_prefix")," \
      "which the last install from this tree had (this uninstall has" \
      "$(shell_words "PREFIX=$prefix")):" >&2
    make_line uninstall "$destdir" "$list_prefix" >&2
  fi
  # Where this tree's install puts its files under the PREFIX given.
  for line in "${lines[@]}"; do
    rest=/${line#"$list_under"/}/
    case $rest in
      */./* | */../* | //) there=() && break ;;
    esac
    rest=${rest%/}
    [ ! -e "$at$under$rest" ] && [ ! -L "$at$under$rest" ] || there+=("$at$under$rest")
  done
  if [ ${#there[@]} -ne 0 ]; then
    command="rm -- $(shell_words "${there[@]}")"
    if [ "$(id -u)" -eq 0 ]; then
      [ -z "${SUDO_USER-}" ] || command="sudo $command"
    else
      sudo_where_needed "${there[@]%/*}"
      [ -z "$sudo" ] || command="sudo $command"
    fi
    echo "uninstall: under ${under:-/}, the files that this tree installs are there, from an" \
      "earlier install: this tree keeps the list of its last install only. To remove them:" >&2
    echo "  $command" >&2
  fi
  exit 1
}

# Why none of the files the list names is there, as far as the note tells.
absent_why() {
  case $note_state in
    same) echo "they were deleted or moved since make install put them" ;;
    unclear | edited)
      echo "they were deleted or moved since make install put them, or the list is of a plain" \
        "cmake --install that had another DESTDIR"
      ;;
    *)
      echo "they were deleted or moved since their install, or it had another DESTDIR; give" \
        "make uninstall the one it had"
      ;;
  esac
}

uninstall_files() {
  [ -f "$manifest" ] || die "uninstall: no $manifest: nothing was installed from this tree"
  # A CR before a line's end is taken as part of the line break: the list
  # converted to CR LF line ends (by an editor, or unix2dos) names the same
  # files, and no file this tree installs ends its name with a CR. The
  # conversion changes the list's content, so its note tells an edited list.
  local lines=() line crlf=""
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == *$'\r' ]]; then
      line=${line%$'\r'}
      crlf=yes
    fi
    [ -z "$line" ] || lines+=("$line")
  done <"$manifest"
  [ ${#lines[@]} -ne 0 ] || die "uninstall: $manifest lists no file: nothing to remove"
  [ -z "$crlf" ] || echo "uninstall: $manifest has lines that end in CR LF, as an editor or" \
    "unix2dos writes them: each is read without its CR" >&2

  # The DESTDIR that make install noted must be this one, also where the
  # list may be another with the same content, or the same edited. A list
  # that a plain `cmake --install` wrote has no note, or one whose PREFIX
  # its files do not lie under: the DESTDIR given is taken, and where none
  # of its files is there, nothing is removed.
  local noted noted_prefix noted_time note_state list_prefix list_under unnoted_prefix at
  read_note
  place "$destdir"
  at=$placed
  if [ "$note_state" != none ] && [ "$note_state" != other ]; then
    place "$noted"
    [ "$placed" = "$at" ] || refuse_other_destdir
  fi

  # Every file must lie under PREFIX, and none may step out of it through
  # a . or .. folder.
  place "$prefix"
  local under=$placed rest
  for line in "${lines[@]}"; do
    case $line in
      "$under"/*) ;;
      *) refuse_other_prefix "$under" "$at" ;;
    esac
    rest=/${line#"$under"/}/
    case $rest in
      */./* | */../*) die "uninstall: $line goes through a . or .. folder, so it may lie outside" \
        "${under:-/}: nothing removed. make install lists its files without . or .. past its" \
        "PREFIX: give make uninstall that PREFIX as it was written then; where the list was" \
        "changed by hand, remove the files by hand, as the README's Installing section shows," \
        "and run make install again to write a new list" ;;
    esac
  done

  local files=() present=() folders=() file
  for line in "${lines[@]}"; do
    file=$at$line
    files+=("$file")
    if [ -e "$file" ] || [ -L "$file" ]; then
      present+=("$file")
      folders+=("${file%/*}")
    fi
  done
  if [ ${#present[@]} -eq 0 ]; then
    printf -- '-- Not found: %s\n' "${files[@]}" >&2
    die "uninstall: nothing removed: none of the ${#files[@]} files that $manifest lists is" \
      "there ($(destdir_words "$destdir")): $(absent_why)"
  fi
  # Each file is told removed only where it is no longer there after rm.
  local removed=0 missing=0 failed=0 tally
  sudo_where_needed "${folders[@]}"
  for file in "${files[@]}"; do
    if [ ! -e "$file" ] && [ ! -L "$file" ]; then
      echo "-- Not found: $file"
      missing=$((missing + 1))
    elif $sudo rm -f -- "$file" && [ ! -e "$file" ] && [ ! -L "$file" ]; then
      echo "-- Removed: $file"
      removed=$((removed + 1))
    else
      echo "-- Not removed: $file"
      failed=$((failed + 1))
    fi
  done
  tally="removed $removed of the ${#files[@]} files that $manifest lists"
  [ "$missing" -eq 0 ] || tally+="; $missing not found, so not removed"
  [ "$failed" -eq 0 ] || die "uninstall: failed: $tally; $failed could not be removed (see above)"
  echo "uninstall: $tally"
}

refuse_tilde DESTDIR "$destdir"
refuse_tilde PREFIX "$prefix"
"${verb}_files"
