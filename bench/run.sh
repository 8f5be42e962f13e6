#!/usr/bin/env bash
# Builds phonesel and the menu benchmark (Release, in build-bench) and runs the benchmark, which
# prints phonesel's figures beside the peer menu program's. It reports and never fails on the figures.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install-deps.sh"
build="$repo/build-bench"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target menu_bench -j "$(nproc)" >/dev/null
"$build/bench/menu_bench"
