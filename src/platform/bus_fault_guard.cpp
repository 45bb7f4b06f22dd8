/*
 * Lets the process survive a SIGBUS inside a registered mapping, such as one whose file was
 * truncated. Guarding a region installs the handler on first use and records the range in a fixed
 * table. On a fault there, the handler puts private zeroed memory over the whole range and marks
 * it lost. Callers must then ask mappedRegionWasLost, since reads and writes keep working but no
 * longer reach the former mapping.
 */
#include "platform/bus_fault_guard.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace {

struct GuardedRegion {
    // A null base marks a free entry; the handler skips it whatever the other fields hold.
    std::atomic<char*> base{nullptr};
    std::atomic<std::size_t> length{0};
    std::atomic<bool> lost{false};
};

constexpr int kMaxRegions = 4;
GuardedRegion gRegions[kMaxRegions];
struct sigaction gPreviousAction;
std::atomic<bool> gHandlerInstalled{false};

void onBusFault(int, siginfo_t* info, void*)
{
    char* address = static_cast<char*>(info->si_addr);
    for (GuardedRegion& region : gRegions) {
        char* base = region.base.load();
        if (base != nullptr && address >= base && address < base + region.length.load()) {
            // The faulting access restarts on the fresh page and succeeds.
            mmap(base, region.length.load(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            region.lost.store(true);
            return;
        }
    }
    // Not ours: the fault recurs under whatever handled it before.
    sigaction(SIGBUS, &gPreviousAction, nullptr);
}

bool installHandler()
{
    if (gHandlerInstalled.load())
        return true;
    struct sigaction action {};
    action.sa_sigaction = onBusFault;
    // SA_SIGINFO supplies the fault address in si_addr, and SA_NODEFER leaves SIGBUS unblocked
    // while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &gPreviousAction) != 0)
        return false;
    gHandlerInstalled.store(true);
    return true;
}

}  // namespace

// Returns false when the handler cannot be installed or all four entries are taken; the region is
// then unguarded.
bool guardMappedRegion(void* base, std::size_t length)
{
    if (!installHandler())
        return false;
    for (GuardedRegion& region : gRegions) {
        if (region.base.load() == nullptr) {
            region.lost.store(false);
            region.length.store(length);
            // Stored last, because a non-null base is what makes the entry visible to the handler;
            // length and lost must already be set.
            region.base.store(static_cast<char*>(base));
            return true;
        }
    }
    return false;
}

void unguardMappedRegion(void* base)
{
    for (GuardedRegion& region : gRegions) {
        if (region.base.load() == base) {
            // Cleared first, the reverse of registration, so the handler stops matching the entry
            // before its length goes.
            region.base.store(nullptr);
            region.length.store(0);
        }
    }
}

bool mappedRegionWasLost(const void* base)
{
    for (const GuardedRegion& region : gRegions) {
        if (region.base.load() == base)
            return region.lost.load();
    }
    // An address that is not registered, or no longer is, counts as lost.
    return true;
}
