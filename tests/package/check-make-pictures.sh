#!/usr/bin/env bash
# Runs the pictures' command as doc/DEVELOPMENT.md gives it (tools/make-pictures.sh), with its build and its drawings in WORK instead of
# the repository's folders, and fails unless it draws exactly the pictures that are committed.
#   check-make-pictures.sh SOURCE_DIR WORK
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$source_dir"
if ! PHONESEL_PICTURES_BUILD="$work/build" PHONESEL_PICTURES_OUT="$work/images" \
  bash "$source_dir/tests/package/readme-commands.sh" --run --file doc/DEVELOPMENT.md Pictures 1 >"$work/log" 2>&1 </dev/null; then
  cat "$work/log"
  exit 1
fi
diff -r "$source_dir/doc/images" "$work/images"
rm -rf "$work"
