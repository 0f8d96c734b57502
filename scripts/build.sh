#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Configures and builds into ./build (or $KV_BUILD_DIR) with the tests' paths.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh tests
BUILD=${KV_BUILD_DIR:-build}
# Test builds start the stand-in module programs, and the rendering module
# starts kvrasterpdl, from the build tree.
case "$BUILD" in /*) BUILD_ABS=$BUILD ;; *) BUILD_ABS=$PWD/$BUILD ;; esac
cmake -S . -B "$BUILD" -DKV_WERROR=${KV_WERROR:-OFF} \
    -DKV_MODULE_DIR="$BUILD_ABS/standins/modules" \
    -DKV_RASTERPDL_PATH="$BUILD_ABS/module/kvrasterpdl" ${KV_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
