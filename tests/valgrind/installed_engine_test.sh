#!/bin/sh
# An installed opcensus-run finds its Valgrind tool beside itself, with
# nothing set by the user. Run inside a private store.
#   installed_engine_test.sh BUILD_DIR FIXTURE64 FIXTURE32
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/opcensus-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
unset VALGRIND_LIB
status=0
for fixture in "$2" "$3"; do
  "$prefix/bin/opcensus-run" --engine valgrind "$fixture" exit 25 0 || status=$?
  # FLD1's row in FPUTable is word 13: bytes 16 + 4 * 13 of the store.
  counted=$(od -A n -t u4 -j 68 -N 4 /dev/shm/opcensus | tr -d ' ')
  if [ "$status" != 0 ] || [ "$counted" != 25 ]; then
    echo "installed opcensus-run on $fixture: status $status, FLD1 counted $counted times, 25 expected" >&2
    exit 1
  fi
  rm -f /dev/shm/opcensus
done
