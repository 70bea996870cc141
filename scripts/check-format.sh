#!/usr/bin/env bash
# Checks that every C and C++ file git tracks is formatted with the root
# .clang-format, and that Qt headers are included only in the Qt half of the
# platform, directly or through our own headers; lists the files that break a
# rule and fails. Quick: run it before the build.
set -euo pipefail
cd "$(dirname "$0")/.."
# The files, listed first: where git cannot list them (not a checkout, or
# one git refuses to read), the check fails rather than check nothing.
sources=$(git ls-files -z -- '*.cpp' '*.h' '*.c' | tr '\0' '\n') \
  || { echo "check-format: git cannot list the tree's files: nothing checked" >&2; exit 1; }
unformatted=()
while IFS= read -r file; do
  [ -z "$file" ] || clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done <<<"$sources"
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "check-format: not formatted with the root .clang-format (run clang-format -i):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi

# The toolkit stays in its half: only the Qt half of the platform
# (platform/forms, platform/graphics), the tests and the benchmarks (which
# measure the Qt backends and use the toolkit as a peer) include Qt headers.
# Everything else reaches the toolkit through our own types.
toolkit_includes=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' -- |
  grep -v -E '^(platform/forms|platform/graphics|tests|bench)/' || true)
if [ -n "$toolkit_includes" ]; then
  echo "check-format: Qt headers outside platform/forms, platform/graphics, tests and bench:" >&2
  sed 's/^/  /' <<<"$toolkit_includes" >&2
  exit 1
fi

# The same through our own headers: no unit or header outside the Qt half,
# the tests and the benchmarks reaches a Qt header through the "..." includes
# it pulls in, however deep, and neither does a public header of the Qt half
# (a header there that needs Qt is private to the half and says so by its
# name, *Private.h). toolkit_include_chains.py lists each offender with a
# shortest chain to the Qt header.
toolkit_chains=$(python3 scripts/toolkit_include_chains.py)
if [ -n "$toolkit_chains" ]; then
  echo "check-format: Qt headers reached through our own includes (only the tests, the" \
    "benchmarks and the Qt half's .cpp files and *Private.h headers may):" >&2
  sed 's/^/  /' <<<"$toolkit_chains" >&2
  exit 1
fi
