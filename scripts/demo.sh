#!/bin/sh
# Builds opcensus and opcensus-run, counts the bundled x87 demonstration
# program into the machine's counter store, and reports the machine's counts.
# It adds to the counts; it never clears them.
set -eu
cd "$(dirname "$0")/.."
scripts/install_packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
build/src/run/opcensus-run -- build/src/demo/opcensus_x87_demo 1000
build/src/opcensus -x
