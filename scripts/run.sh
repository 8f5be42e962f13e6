#!/usr/bin/env bash
# Installs what is missing, builds phonesel and starts it in the caller's current folder, where its
# list file lives.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build" --target phonesel >/dev/null
exec "$repo/build/phonesel"
