/*
 * Hands out the installed counter service, or the machine's store until one is installed.
 */
#include "counters/counter_service.h"

namespace {
const CounterService* gActiveService = nullptr;
}

const CounterService& counterService() { return gActiveService != nullptr ? *gActiveService : storeCounterService(); }

// Only the address is kept, so the service must outlive every later counterService() call.
void useCounterService(const CounterService& service) { gActiveService = &service; }
