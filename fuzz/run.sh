#!/usr/bin/env bash
# Builds the fuzz targets with clang in a folder of their own and runs each from its seed corpus for a
# bounded time, all at once, then prints the executions per target. Usage: fuzz/run.sh [seconds]
# (default 20 per target). New inputs the fuzzer finds go to the build folder, never into the
# repository; a failing input is left there as crash-* and the script fails.
set -euo pipefail
exec </dev/null # nothing here reads the terminal
seconds=${1:-20}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/install-deps.sh"
install_groups build fuzz
build_dir=${PHONESEL_FUZZ_BUILD:-$source_dir/build-fuzz}
targets=(list_reader list_round_trip key_decoder line_input template_check)

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPHONESEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

pids=()
for target in "${targets[@]}"; do
    work="$build_dir/fuzz-work/$target"
    mkdir -p "$work/corpus"
    (cd "$work" && exec "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 corpus "$source_dir/fuzz/corpus/$target" >log.txt 2>&1) &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log="$build_dir/fuzz-work/$target/log.txt"
    if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    printf '%-16s %10s executions in %ss  %s\n' "$target" "${runs:-?}" "$seconds" "$status"
    if [ "$status" = FAILED ]; then tail -40 "$log"; fi
done
exit $failed
