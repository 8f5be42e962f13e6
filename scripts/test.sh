#!/usr/bin/env bash
# Installs what is missing, builds phonesel and every test with warnings as errors, and runs them all.
# With SANITIZE=1 the build uses AddressSanitizer and UndefinedBehaviorSanitizer (in its own folder).
set -euo pipefail
exec </dev/null # nothing here reads the terminal
source "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh"
install_groups build tests
build="$repo/build-test"
options=(-DPHONESEL_WERROR=ON)
if [ "${SANITIZE:-0}" = 1 ]; then
  build="$repo/build-sanitize"
  options+=(-DPHONESEL_SANITIZE=ON)
fi
cmake_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake_build "phonesel and its tests" "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
