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
  local list=""
  if [ $# -gt 1 ]; then list="$(git ls-files -- "${@:2}")"; fi
  if [ -z "$list" ]; then
    echo "${0##*/}: no files to check${2:+ match ${*:2}}" >&2
    exit 1
  fi
  mapfile -t "$1" <<<"$list"
}

tracked sources '*.cpp' '*.h'
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"
build="$repo/build-tidy"
cmake_configure "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF
# The program's folders: those whose CMakeLists.txt makes a library of the program.
mapfile -t folders < <(grep -l '^phonesel_module(' -- */CMakeLists.txt | xargs -r -n 1 dirname)
tracked program "${folders[@]/%//*.cpp}"
echo "clang-tidy: ${#program[@]} files"
printf '%s\n' "${program[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>/dev/null
echo "checks passed"
