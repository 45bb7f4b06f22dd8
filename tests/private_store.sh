#!/bin/sh
# Runs a command in a private mount namespace with an empty /dev/shm of its
# own, so that a test sees and changes only its own counter store, never the
# machine's. Root uses a plain mount namespace; anyone else a user namespace.
set -eu
if [ "$(id -u)" -eq 0 ]; then
  namespace="--mount"
else
  namespace="--mount --map-root-user"
fi
exec unshare $namespace --propagation private sh -c '
  mount -t tmpfs -o mode=1777,size=16m opcensus-test /dev/shm &&
  : > /dev/shm/.opcensus-private-store &&
  exec "$@"' private_store "$@"
