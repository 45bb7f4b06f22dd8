#!/bin/sh
# Installs the Debian packages that the build, the tests and the benchmarks
# need. Does nothing when they are all present already.
set -eu
packages="build-essential cmake pkg-config gcc-multilib g++-multilib googletest libgtest-dev libgmock-dev
libbenchmark-dev valgrind clang libclang-rt-14-dev util-linux bc"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
# shellcheck disable=SC2086
$sudo apt-get install -y --no-install-recommends $missing
