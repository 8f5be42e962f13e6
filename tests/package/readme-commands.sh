#!/usr/bin/env bash
# The commands of one block of a document, as a reader would copy them: the Nth block of lines indented
# by four blanks under the heading HEADING (of any level: "# HEADING", "## HEADING" or "### HEADING",
# up to the next heading), without the indent, with the placeholder /path/to/phonesel replaced by this
# repository's folder. The document is README.md unless --file names another (doc/DEVELOPMENT.md). With
# --run, runs them in the current folder with bash, stopping at the first that fails. The tests use it
# so that what they run is the documents' own text.
#   readme-commands.sh [--run] [--file DOCUMENT] HEADING [N]
set -euo pipefail
run=false
document=README.md
while [ $# -gt 0 ]; do
  case $1 in
    --run) run=true ;;
    --file) document="$2" && shift ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 1 ] || {
  echo "usage: readme-commands.sh [--run] [--file DOCUMENT] HEADING [N]" >&2
  exit 2
}
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
commands="$(awk -v heading="$1" -v wanted="${2:-1}" '
  /^#+ / { title = $0; sub(/^#+ /, "", title); inside = (title == heading); block = 0; previous = 0; next }
  inside && /^    / { if (!previous) block++; previous = 1; if (block == wanted) print substr($0, 5); next }
  { previous = 0 }
' "$repo/$document")"
if [ -z "$commands" ]; then
  echo "readme-commands.sh: $document has no block ${2:-1} under the heading \"$1\"" >&2
  exit 1
fi
commands="${commands//\/path\/to\/phonesel/$repo}"
if $run; then
  exec bash -e -c "$commands"
fi
printf '%s\n' "$commands"
