#!/usr/bin/env bash
# Checks the README and doc/DEVELOPMENT.md against the tree: the packages they name are the ones
# scripts/install-deps.sh installs, the pictures and links they show exist, and every block of commands
# in them is run, either by .ci/run (the same lines) or by a test that takes the block from the
# document by its heading (readme-commands.sh). Prints every fault and fails when there is one.
#   check-docs.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
cd "$source_dir"
documents=(README.md doc/DEVELOPMENT.md)
faults=0
fault() {
  echo "$1" >&2
  faults=$((faults + 1))
}

# The packages: every one of install-deps.sh's groups is in DEVELOPMENT.md's table, and the README
# names the build group as it is.
# shellcheck source=../../scripts/install-deps.sh
source scripts/install-deps.sh
table="$(grep -E '^\| [a-z0-9.+ -]+ \|' doc/DEVELOPMENT.md | cut -d'|' -f2 | tr ' ' '\n')"
for name in $(packages_of "${package_groups[@]}" | sort -u); do
  grep -qFx "$name" <<<"$table" || fault "doc/DEVELOPMENT.md's package table lacks $name (scripts/install-deps.sh installs it)"
done
build_list="$(packages_of build | xargs)"
grep -qF "\`$build_list\`" README.md || fault "README.md does not name the build packages as \`$build_list\`"

# Pictures and links to files: each exists, relative to its document.
for document in "${documents[@]}"; do
  folder="$(dirname "$document")"
  while read -r target; do
    target="${target%%#*}"
    [ -z "$target" ] || [ -e "$folder/$target" ] || fault "$document links to $target, which does not exist"
  done < <(grep -oE '\]\([^)#:]+(#[^)]*)?\)' "$document" | sed -E 's/^\]\(|\)$//g'
    grep -oE '<img src="[^"]+"' "$document" | sed -E 's/^<img src="|"$//g')
  # Links within the document: a heading makes the anchor GitHub gives it.
  anchors="$(grep -E '^#+ ' "$document" | sed -E 's/^#+ //' | tr 'A-Z' 'a-z' |
    sed -E 's/[^a-z0-9 -]//g; s/ /-/g')"
  while read -r anchor; do
    grep -qFx "$anchor" <<<"$anchors" || fault "$document links to #$anchor, which is no heading of it"
  done < <(grep -oE '\]\(#[^)]+\)' "$document" | sed -E 's/^\]\(#|\)$//g')
done

# Whether a test takes block BLOCK under HEADING from its document: the heading with the block's
# number after it ("Files", 1 or --run "As a Debian package" 2), or for the first block the heading
# alone, as readme-commands.sh takes block 1 when no number is given ("Try it").
namedByATest() { # HEADING BLOCK
  grep -qE -- "\"?$1\"?,? \"?$2\"?([^0-9]|\$)" "$tests_text" ||
    { [ "$2" = 1 ] && grep -qE -- "\"$1\"\)" "$tests_text"; }
}

# Commands: each block under its heading, run by .ci/run line for line or named by a test.
ci="$(cat .ci/run)"
tests_text="$(mktemp)"
trap 'rm -f "$tests_text"' EXIT
# The tests' sources, without the backslashes that escape quotes in C++.
cat tests/*.cpp tests/*/*.cpp tests/*/*.cmake tests/*/*.sh tests/*/CMakeLists.txt tests/CMakeLists.txt |
  tr -d '\\' >"$tests_text"
for document in "${documents[@]}"; do
  while IFS=$'\t' read -r heading count; do
    for ((block = 1; block <= count; block++)); do
      commands="$(bash tests/package/readme-commands.sh --file "$document" "$heading" "$block")"
      in_ci=true
      while IFS= read -r line; do grep -qFx -- "$line" <<<"$ci" || in_ci=false; done <<<"$commands"
      $in_ci || namedByATest "$heading" "$block" ||
        fault "$document: block $block under \"$heading\" is run neither by .ci/run nor by a test"
    done
  done < <(awk '
    /^#+ / { if (title != "" && blocks) print title "\t" blocks; title = $0; sub(/^#+ /, "", title);
             blocks = 0; previous = 0; next }
    /^    / { if (!previous) blocks++; previous = 1; next }
    { previous = 0 }
    END { if (title != "" && blocks) print title "\t" blocks }' "$document")
done
[ "$faults" = 0 ] || exit 1
echo "README.md and doc/DEVELOPMENT.md: packages, pictures, links and commands checked"
