#!/usr/bin/env bash
# Builds phonesel and the menu benchmark (Release, in build-bench) and runs the benchmark, which prints
# phonesel's figures beside dialog's, whiptail's and a do-nothing program's, under three TERM kinds.
# `--quick` runs the short pass for continuous integration. It reports and never fails on the figures;
# it fails only when a program cannot be run at all.
set -euo pipefail
exec </dev/null # nothing here reads the terminal
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/install-deps.sh"
install_groups build tests bench
build="$repo/build-bench"
# Release at -O2, as the Debian-built peers are (and GCC 12 at -O3 gives a false -Wrestrict inside
# std::string, which warnings as errors would stop on).
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DBUILD_TESTING=ON -DPHONESEL_WERROR=ON >/dev/null
cmake --build "$build" --target menu_bench -j "$(nproc)" >/dev/null
"$build/bench/menu_bench" "$@" </dev/null
