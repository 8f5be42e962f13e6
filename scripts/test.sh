#!/usr/bin/env bash
# Installs what is missing, builds phonesel and every test with warnings as errors, and runs them all.
# With SANITIZE=1 the build uses AddressSanitizer and UndefinedBehaviorSanitizer (in its own folder).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install-deps.sh"
build="$repo/build-test"
options=(-DPHONESEL_WERROR=ON)
if [ "${SANITIZE:-0}" = 1 ]; then
  build="$repo/build-sanitize"
  options+=(-DPHONESEL_SANITIZE=ON)
fi
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" </dev/null
