#!/usr/bin/env bash
# The source checks: every file as .clang-format lays it out, and clang-tidy's chosen checks
# (.clang-tidy) on the program's sources. Prints what differs or what it found; fails on any, and on
# an empty list of files, which would check nothing.
set -euo pipefail
exec </dev/null # nothing here reads the terminal
source "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh"
install_groups build checks
cd "$repo"

# The files git tracks that match PATTERNS, into the array NAME; fails when git cannot list them or
# none match.
tracked() { # NAME PATTERNS...
  local list
  list="$(git ls-files -- "${@:2}")"
  if [ -z "$list" ]; then
    echo "${0##*/}: no files to check match ${*:2}" >&2
    exit 1
  fi
  mapfile -t "$1" <<<"$list"
}

tracked sources '*.cpp' '*.h'
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"
build="$repo/build-tidy"
cmake_configure "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF
tracked program 'errors/*.cpp' 'system/*.cpp' 'console/*.cpp' 'phonelist/*.cpp' 'handoff/*.cpp' \
  'menu/*.cpp' 'editor/*.cpp' 'control/*.cpp'
echo "clang-tidy: ${#program[@]} files"
printf '%s\n' "${program[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>/dev/null
echo "checks passed"
