#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
# Usage: fuzz/run.sh [seconds per target, default 90]
# Any crash, sanitizer report, leak or timeout fails the script; the input that
# caused it is left in fuzz-out/ as <target>-crash-*, -leak-*, -timeout-* or -oom-*.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-90}
out=${ZEB_FUZZ_OUT:-fuzz-out}
cxx=${CXX_FUZZ:-clang++}
build="$out/build"
mkdir -p "$out"

# The targets and their flags come from CMake (ZEB_FUZZ), which shares the program's
# source list; it names what it built in fuzz-targets.txt.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
    -DZEB_FUZZ=ON -DZEB_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz -j"$(nproc 2>/dev/null || echo 2)"
mapfile -t targets <"$build/fuzz-targets.txt"

status=0
for target in "${targets[@]}"; do
    corpus="$out/corpus-$target"  # new inputs go here; the committed seeds stay as they are
    mkdir -p "$corpus"
    echo "== $target: ${secs}s"
    if "$build/$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -dict="fuzz/${target%_fuzz}.dict" -print_final_stats=1 -artifact_prefix="$out/$target-" \
        "$corpus" "fuzz/corpus/${target%_fuzz}" >"$out/$target.log" 2>&1; then
        grep -E '^stat::number_of_executed_units' "$out/$target.log" | sed "s/^/$target: /"
    else
        status=1
        tail -n 60 "$out/$target.log"
        echo "== $target FAILED (full log: $out/$target.log)"
    fi
done
exit $status
