#!/usr/bin/env bash
# Builds zeb when needed and converts the shipped example kit into build/disco.bin.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DZEB_TESTS=OFF >/dev/null
cmake --build build --target zeb -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
zeb_dir=examples/ ./build/zeb kit examples/disco build/disco.bin
