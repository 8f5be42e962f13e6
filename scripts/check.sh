#!/usr/bin/env bash
# The source checks: every file as .clang-format lays it out, and clang-tidy's chosen checks
# (.clang-tidy) on the program's sources. Prints what differs or what it found; fails on any.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"
build="$repo/build-tidy"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF >/dev/null
mapfile -t program < <(git ls-files 'errors/*.cpp' 'system/*.cpp' 'console/*.cpp' 'terminal/*.cpp' 'phonelist/*.cpp' \
  'handoff/*.cpp' 'menu/*.cpp' 'editor/*.cpp' 'control/*.cpp')
echo "clang-tidy: ${#program[@]} files"
printf '%s\n' "${program[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>/dev/null
echo "checks passed"
