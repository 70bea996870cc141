#!/usr/bin/env bash
# The format check where git cannot list the tree's files: it fails, says
# so, and does not pass on the nothing it checked. Each case is a copy of
# scripts/check-format.sh (and the helper it runs) in a tree holding a C
# file that is not formatted:
#   not a checkout   a folder no git repository holds
#   refused          a checkout of the user nobody's, run by root (git
#                    refuses a user a repository of another's)
#
#   check_format_test.sh <source tree>
# The refused case needs root and the user nobody, and is skipped without
# them; where no case could run, ends with status 77.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$1
# shellcheck source=as_nobody.sh
. "$here/as_nobody.sh"
fail() {
  echo "check_format_test: FAIL: $*" >&2
  exit 1
}
say() { echo "check_format_test: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
# Git reads no folder above the cases' own, nor the configuration of the
# user or the machine, which could list a folder as safe.
export GIT_CEILING_DIRECTORIES=$work GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
unset GIT_CONFIG_COUNT GIT_CONFIG_PARAMETERS GIT_DIR GIT_WORK_TREE

refusal="check-format: git cannot list the tree's files: nothing checked"
ran=0
for case in "not a checkout" refused; do
  tree="$work/$case"
  mkdir -p "$tree/scripts"
  cp -- "$source_dir/scripts/check-format.sh" "$source_dir/scripts/toolkit_include_chains.py" \
    "$tree/scripts/"
  cp -- "$source_dir/.clang-format" "$tree/"
  printf 'int  unformatted( ){return 0;}\n' >"$tree/unformatted.c"
  if [ "$case" = refused ]; then
    if ! as_nobody_ready "$work"; then
      say "SKIPPED: $case: $nobody_why"
      continue
    fi
    git -C "$tree" init -q
    git -C "$tree" add unformatted.c
    chown -R "$user_id:$user_group" "$tree"
  fi
  ran=$((ran + 1))
  if "$tree/scripts/check-format.sh" >"$work/out" 2>&1; then
    fail "$case: check-format passed a tree whose files git cannot list: $(cat "$work/out")"
  fi
  grep -qxF "$refusal" "$work/out" || fail "$case: check-format failed without saying" \
    "\"$refusal\": $(cat "$work/out")"
  say "$case: check-format fails and says git cannot list the files"
done
[ "$ran" -ne 0 ] || exit 77
