#!/usr/bin/env bash
# Writes control/session-code.ld afresh from the program as it is now: builds phonesel as the README
# builds it (Release, statically linked) with the entry tracer and the code-layout tool in build-layout,
# traces the sessions and writes the script. Run it after a change that renames or adds much of what a
# session runs, then rebuild: the benchmark's memory figure shows the effect.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install-deps.sh"
build="$repo/build-layout"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target code-layout -j "$(nproc)"
