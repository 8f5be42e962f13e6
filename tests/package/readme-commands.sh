#!/usr/bin/env bash
# The commands of one block of the README, as a reader would copy them: the Nth block of lines indented
# by four blanks under the heading "## HEADING", without the indent, with the placeholder
# /path/to/phonesel replaced by this repository's folder. With --run, runs them in the current folder
# with bash, stopping at the first that fails. The tests use it so that what they run is the README's
# own text.
#   readme-commands.sh [--run] HEADING [N]
set -euo pipefail
run=false
if [ "${1:-}" = --run ]; then
  run=true
  shift
fi
[ $# -ge 1 ] || {
  echo "usage: readme-commands.sh [--run] HEADING [N]" >&2
  exit 2
}
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
commands="$(awk -v heading="## $1" -v wanted="${2:-1}" '
  /^## / { inside = ($0 == heading); block = 0; previous = 0; next }
  inside && /^    / { if (!previous) block++; previous = 1; if (block == wanted) print substr($0, 5); next }
  { previous = 0 }
' "$repo/README.md")"
if [ -z "$commands" ]; then
  echo "readme-commands.sh: the README has no block ${2:-1} under \"## $1\"" >&2
  exit 1
fi
commands="${commands//\/path\/to\/phonesel/$repo}"
if $run; then
  exec bash -e -c "$commands"
fi
printf '%s\n' "$commands"
