// End-to-end tests change the counter store. They run only inside the private
// /dev/shm that private_store.sh mounts, never against the machine's store.
#pragma once

#include <unistd.h>

inline bool insidePrivateStore() { return access("/dev/shm/.opcensus-private-store", F_OK) == 0; }
