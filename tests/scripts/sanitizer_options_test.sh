#!/usr/bin/env bash
# The sanitizer options that the test presets give (LSAN_OPTIONS,
# TSAN_OPTIONS, ...) name files in the source tree, and a sanitizer splits its
# options at spaces and colons: they must hold for a source tree whose path
# holds either (a clone in "~/My projects"). Each such variable of this
# test's environment is given again with the source tree reached through a
# link whose name holds a space and a colon, and a program of the sanitized
# build must start and end with status 0 under it, its sanitizer reading the
# named files there.
#
#   sanitizer_options_test.sh <source tree> <program built with a sanitizer>
set -euo pipefail

source_dir=${1:?usage: sanitizer_options_test.sh <source tree> <sanitized program>}
program=${2:?usage: sanitizer_options_test.sh <source tree> <sanitized program>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "sanitizer_options_test: FAIL: $*" >&2
  exit 1
}

link="$work/a tree: in My projects"
ln -s "$source_dir" "$link"
checked=()
for variable in ASAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS; do
  value=${!variable:-}
  [[ $value == *"$source_dir/"* ]] || continue
  moved=${value//"$source_dir/"/"$link/"}
  if ! env "$variable=$moved" "$program" >"$work/out" 2>&1; then
    fail "with the source tree at '$link', $variable=$moved: $(cat "$work/out")"
  fi
  checked+=("$variable")
done
[ ${#checked[@]} -gt 0 ] \
  || fail "no sanitizer option of this test's environment names a file of $source_dir"
echo "sanitizer_options_test: ${checked[*]} hold for a source tree at '$link'"
