#!/usr/bin/env bash
# Installs what building and running need, builds phonesel and starts it in the caller's current
# folder, where its list file lives. On a terminal the install and the build show their progress on
# one line, cleared before the program starts; up to date, it starts the program at once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh"
install_packages "$build_time" "${build_packages[@]}"
cmake_configure "$repo/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake_build phonesel "$repo/build" --target phonesel
exec "$repo/build/phonesel"
