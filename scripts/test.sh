#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
ctest --test-dir "${KV_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
