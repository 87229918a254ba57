#!/usr/bin/env bash
# Builds zeb twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole test suite in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
for variant in plain asan; do
    dir=build-test-$variant
    flags=(-DZEB_SANITIZE=OFF)
    [ "$variant" = asan ] && flags=(-DZEB_SANITIZE=ON)
    echo "== $variant build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"$jobs")
done
