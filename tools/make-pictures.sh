#!/usr/bin/env bash
# Renders the README's pictures (doc/images/*.svg) afresh from the program as it is now: builds
# phonesel and the picture tool in build-pictures and runs the tool on the sample list.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install-deps.sh"
build="$repo/build-pictures"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target pictures -j "$(nproc)"
