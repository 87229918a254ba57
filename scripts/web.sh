#!/usr/bin/env bash
# Builds build/web/zeb.html: zeb and unzeb compiled to WebAssembly from the same
# sources (Emscripten, through CMake), bundled with the page's script, the editor and
# the styles into one file that needs nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/web

for tool in emcmake emcc node npm; do
    command -v "$tool" >/dev/null || { echo "web.sh: $tool is missing (Debian: emscripten, nodejs, npm)." >&2; exit 1; }
done
# Debian's Emscripten finds its own Node modules there only, whichever node comes first.
if [ -d /usr/share/nodejs ]; then export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"; fi

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
emcmake cmake -S . -B build/web/wasm -DZEB_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >build/web-cmake.log 2>&1 \
    || { cat build/web-cmake.log >&2; exit 1; }
cmake --build build/web/wasm -j"$jobs" >build/web-build.log 2>&1 \
    || { cat build/web-build.log >&2; exit 1; }

# The editor and the bundler come from package-lock.json, fetched only when it changed.
# esbuild's install script (package.json, allowScripts) stays off: it only checks the binary
# that its platform package brings, which the bundling below uses as it is.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund >&2
fi
node web/build.mjs build/web/zeb.html
echo "Open it in a browser: file://$PWD/build/web/zeb.html"
