#!/bin/sh
# Configures and builds into ./build (or $KV_BUILD_DIR) with the tests' paths.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
BUILD=${KV_BUILD_DIR:-build}
# Test builds start the stand-in module programs from the build tree.
cmake -S . -B "$BUILD" -DKV_WERROR=${KV_WERROR:-OFF} \
    -DKV_MODULE_DIR="$PWD/$BUILD/platform/modules" ${KV_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
