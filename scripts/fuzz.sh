#!/bin/sh
# Builds the command-line fuzz target with clang and runs it for a while.
#   scripts/fuzz.sh [SECONDS]   (default 60)
set -eu
cd "$(dirname "$0")/.."
scripts/install_packages.sh
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DOPCENSUS_FUZZ=ON -DOPCENSUS_SANITIZE=ON -DOPCENSUS_BENCHMARKS=OFF
cmake --build build-fuzz -j "$(nproc)" --target opcensus_command_line_fuzz
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/seeds/* "$corpus"/
build-fuzz/tests/opcensus_command_line_fuzz -max_total_time="$seconds" "$corpus"
