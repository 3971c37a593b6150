#!/usr/bin/env bash
# Builds the web page with Debian's emscripten: scripts/build-web.sh [BUILD_DIR]
# (default build/web). The page is then in BUILD_DIR/web/site.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/web}
# emscripten's optimiser runs under node and needs Debian's acorn, which a
# node that is not Debian's own does not look for.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ ! -f "$build/build.ninja" ]; then
  emcmake cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" >/dev/null
[ -f "$build/web/site/engine.js" ] || { echo "build-web: $build/web/site/engine.js was not made" >&2; exit 1; }
