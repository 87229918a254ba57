#!/usr/bin/env bash
# Builds the page and zeb three times (plain and with AddressSanitizer + UndefinedBehaviorSanitizer,
# both with g++, and a Release build with clang++), runs the whole test suite in each build, then
# the page's tests in headless Chromium and in headless Firefox.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# The page first, from the same sources, so that both builds install it and the install test
# checks it too.
echo "== page build"
bash scripts/web.sh
for variant in plain asan; do
    dir=build-test-$variant
    flags=(-DZEB_SANITIZE=OFF "-DZEB_PAGE=$PWD/build/web/zeb.html")
    [ "$variant" = asan ] && flags[0]=-DZEB_SANITIZE=ON
    echo "== $variant build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs"
    # The plain build's end-to-end runs are kept for the page's tests to replay.
    runs=""
    if [ "$variant" = plain ]; then
        runs=$PWD/$dir/runs
        rm -rf "$runs" && mkdir -p "$runs"
    fi
    (cd "$dir" && ZEB_EXPORT_RUNS=$runs ctest --output-on-failure -j"$jobs")
done

# clang++ as well, with the default options but a Release build, so that its link-time
# optimisation links the tests too.
echo "== clang build"
CXX=clang++ cmake -S . -B build-test-clang -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-test-clang -j"$jobs"
(cd build-test-clang && ctest --output-on-failure -j"$jobs")

# The page, driven in each browser and compared with the programs of the plain build.
for browser in chromium firefox; do
    echo "== page in $browser"
    ZEB_BROWSER=$browser ZEB_BIN_DIR=build-test-plain node --test web/test/*.test.mjs
done
