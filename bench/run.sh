#!/usr/bin/env bash
# Builds phonesel as the README builds it (Release) with the menu benchmark (PHONESEL_BENCH, which no
# other build turns on) in build-bench, phonesel also as its Debian package builds it (shared libraries)
# in build-bench-deb, and runs the benchmark, which prints phonesel's figures beside dialog's,
# whiptail's, a do-nothing program's and the job floor's under three TERM kinds. `--quick` runs the
# short pass for continuous integration. It reports and never fails on the figures; it fails only when
# a program cannot be run at all.
set -euo pipefail
exec </dev/null # nothing here reads the terminal
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/install-deps.sh"
install_groups build tests bench
build="$repo/build-bench"
debian="$repo/build-bench-deb"
# Release at CMake's own flags for it (-O3, optimised as one whole at the link), as the README's build is, also in a
# folder an older run set up.
release=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" -DPHONESEL_WERROR=OFF)
cmake_configure "$build" "${release[@]}" -DBUILD_TESTING=OFF -DPHONESEL_BENCH=ON
cmake_configure "$debian" "${release[@]}" -DBUILD_TESTING=OFF -DPHONESEL_STATIC_RUNTIME=OFF
cmake_build "the menu benchmark" "$build" --target menu_bench -j "$(nproc)"
cmake_build "the Debian build of phonesel" "$debian" --target phonesel -j "$(nproc)"
"$build/bench/menu_bench" --debian-build "$(cat "$debian/program-path")" "$@" </dev/null
