#!/usr/bin/env bash
# Renders the README's pictures (doc/images/*.svg) afresh from the program as it is now: builds
# phonesel and the picture tool in build-pictures and runs the tool on the sample list. The tests set
# PHONESEL_PICTURES_BUILD and PHONESEL_PICTURES_OUT to build and draw in folders of their own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/install-deps.sh"
install_groups build tests
build="${PHONESEL_PICTURES_BUILD:-$repo/build-pictures}"
out="${PHONESEL_PICTURES_OUT:-$repo/doc/images}"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  "-DPHONESEL_PICTURES_DIR=$out" >/dev/null
cmake --build "$build" --target pictures -j "$(nproc)"
