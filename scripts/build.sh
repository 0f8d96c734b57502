#!/bin/sh
# Configures and builds into ./build (or $KV_BUILD_DIR) with the tests' paths.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
BUILD=${KV_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DKV_WERROR=${KV_WERROR:-OFF} ${KV_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
