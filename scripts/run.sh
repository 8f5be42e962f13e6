#!/usr/bin/env bash
# Installs what building and running need, builds phonesel in the build folder and starts it in the
# caller's current folder, where its list file lives; arguments go to the program. On a terminal the
# install and the build show their progress on one line, cleared before the program starts; up to
# date, it starts the program at once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh"
install_groups build
build="$repo/build"
cmake_configure "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake_build phonesel "$build" --target phonesel
# The build names the program's place in its own file: wherever it puts it, this starts it.
read -r program <"$build/program-path"
exec "$program" "$@"
