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
mkdir -p "$out/obj"

flags=(-std=c++17 -g -O1 -Wall -Wextra -fno-omit-frame-pointer -I.
       -fsanitize=address,undefined -fno-sanitize-recover=all
       -DZEB_EXAMPLES_DIR="\"$PWD/examples\"" -DZEB_FUZZ_DIR="\"$PWD/fuzz\"")
# Every program source but the real exit and the mains: fuzz_run.cpp brings its own exit.
sources=(driver/setup.cpp driver/args.cpp driver/errors.cpp driver/usage.cpp driver/unargs.cpp
         text/utils.cpp text/strdict.cpp text/replace.cpp
         kit/kit.cpp kit/sidefiles.cpp kit/lex.cpp kit/assign.cpp kit/parsehed.cpp
         kit/parsebod.cpp kit/globals.cpp kit/layout.cpp kit/sysex.cpp
         kit/midiread.cpp kit/decode.cpp fuzz/fuzz_run.cpp)
objs=()
for src in "${sources[@]}"; do
    obj="$out/obj/$(echo "$src" | tr / _).o"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
    objs+=("$obj")
done

status=0
for target in kit_fuzz sidefiles_fuzz unzeb_fuzz; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "fuzz/$target.cpp" "${objs[@]}" -o "$out/$target"
    corpus="$out/corpus-$target"  # new inputs go here; the committed seeds stay as they are
    mkdir -p "$corpus"
    echo "== $target: ${secs}s"
    if "$out/$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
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
