#!/bin/sh
# Builds everything and runs the whole test suite.
#   scripts/build_and_test.sh             normal build in build/
#   scripts/build_and_test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
set -eu
cd "$(dirname "$0")/.."
scripts/install_packages.sh
build=build
options="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  options="-DCMAKE_BUILD_TYPE=Debug -DOPCENSUS_SANITIZE=ON"
fi
jobs=$(nproc)
# shellcheck disable=SC2086
cmake -S . -B "$build" $options
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
