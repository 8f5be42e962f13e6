#!/usr/bin/env bash
# Installs what is missing, builds phonesel and every test with warnings as errors, and runs them all.
# With SANITIZE=1 the build uses AddressSanitizer and UndefinedBehaviorSanitizer (in its own folder).
# After the tests it lists each skipped test with the reason it gave, and the figures the kill, soak
# and crowded-folder tests measured (also kept in the build folder, in Testing/figures.txt). Arguments
# go to ctest (`bash scripts/test.sh -LE heavy` runs the quick suite alone).
set -euo pipefail
exec </dev/null # nothing here reads the terminal
source "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh"
install_groups build tests
build="$repo/build-test"
options=(-DPHONESEL_WERROR=ON)
if [ "${SANITIZE:-0}" = 1 ]; then
  build="$repo/build-sanitize"
  # Line tables only: enough for the sanitizers' reports, and half the folder's size.
  options+=(-DPHONESEL_SANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
cmake_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "${options[@]}"
cmake_build "phonesel and its tests" "$build" -j "$(nproc)"
cd "$build"
status=0
ctest --output-on-failure -j "$(nproc)" "$@" || status=$?

# From ctest's log of the run, which keeps every test's output: each skipped test with the message it
# gave (the lines after Google Test's "Skipped"), and the lines of figures.
rm -f Testing/figures.txt
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[^:]*: /, "", name); sub(/  # .*/, "", name); next }
  /: Skipped$/ { reason = ""; inside = 1; next }
  inside && (/^$/ || /^\[  SKIPPED \]/ || /^Google Test trace:/) { skipped[name] = reason; inside = 0; next }
  inside {
    sub(/^ +/, "")
    reason = reason (reason == "" ? "" : reason ~ /:$/ ? " " : "; ") $0
    next
  }
  /^\[ figures  \] / || /^soak seed / { sub(/^\[ figures  \] /, ""); print > "Testing/figures.txt" }
  END {
    count = 0
    for (n in skipped) count++
    if (count) {
      print "Skipped, each with its reason:"
      for (n in skipped) print "  " n ": " skipped[n] | "sort"
      close("sort")
    }
  }
' Testing/Temporary/LastTest.log
if [ -s Testing/figures.txt ]; then
  echo "Figures of this run (also in $build/Testing/figures.txt):"
  sed 's/^/  /' Testing/figures.txt
fi
exit "$status"
