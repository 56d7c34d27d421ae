#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for FUZZ_SECONDS, starting from the seeds in fuzz/corpus/ and what earlier runs in this
# build folder found. Fails at the first crash, hang, leak or broken check; the input that did it
# is left in <build folder>/findings/.
set -eu
cd "$(dirname "$0")/.."
LOCK="flock /tmp/tarvexk7-upgrader-build.lock"
dir=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}

generator=""
[ -f "$dir/CMakeCache.txt" ] || generator="-G Ninja"
$LOCK cmake -S fuzz -B "$dir" $generator -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
$LOCK cmake --build "$dir" -j2

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for target in xml_nesting_scan redirect_location; do
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus" "$dir/findings"
    echo "Fuzzing $target for $seconds s"
    # New inputs go to the first folder; the seeds in the source tree are only read.
    "$dir/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
        -dict="fuzz/$target.dict" -max_total_time="$seconds" -timeout=10 -detect_leaks=1 \
        -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/$target-" 2>"$dir/$target.log" \
        || { tail -n 60 "$dir/$target.log"; echo "fuzz_$target failed: see $dir/$target.log"; exit 1; }
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$dir/$target.log" || true
done
