/*
 * Reads, adds to and clears the shared counter words through two cached mappings, one read-only
 * and one writable. Reads and writes get the words from readableWords or writableWords, which
 * reuse a mapping checked less than 10 ms ago and otherwise compare it with the file at the
 * current name, closing and reopening it when they differ. The writing operations use relaxed
 * atomics on the shared words and then ask writerLost, because the mapping can be lost while they
 * write. useStoreLocation drops both mappings, so the next call opens the new place.
 */
#include "platform/counter_store.h"

#include "platform/bus_fault_guard.h"
#include "platform/monotonic_clock.h"
#include "platform/store_mapping.h"

namespace {

// How long a mapping is trusted before checking that the name still shows it.
constexpr long kRecheckMilliseconds = 10;

struct CachedStore {
    StoreMapping mapping;
    long checkedAt = 0;
    bool checkedOnce = false;
};

std::string gDirectory = OPCENSUS_STORE_DIRECTORY;
std::string gName = OPCENSUS_STORE_NAME;
CachedStore gReader;
CachedStore gWriter;

// True when the cached state may be used without looking at the file again;
// a mapping whose file was cut short is looked at again at once.
bool recentlyChecked(const CachedStore& cache, long now)
{
    if (cache.mapping.base != nullptr && mappedRegionWasLost(cache.mapping.base))
        return false;
    // With checkedAt 1000, a call at 1009 reuses the state and one at 1010 checks again;
    // checkedOnce keeps the initial checkedAt of 0 from counting as a check.
    return cache.checkedOnce && now - cache.checkedAt < kRecheckMilliseconds;
}

volatile std::uint32_t* readableWords()
{
    const long now = monotonicMilliseconds();
    if (recentlyChecked(gReader, now))
        return gReader.mapping.words;
    if (gReader.mapping.words != nullptr && !storeMappingIsCurrent(gDirectory, gName, gReader.mapping))
        closeStoreMapping(gReader.mapping);
    if (gReader.mapping.words == nullptr) {
        std::string ignored;
        openStoreMapping(gDirectory, gName, false, gReader.mapping, ignored);
    }
    // Failure is stamped too, so while the store is missing reads return 0 without trying to open
    // it again until 10 ms have passed.
    gReader.checkedAt = now;
    gReader.checkedOnce = true;
    return gReader.mapping.words;
}

volatile std::uint32_t* writableWords(std::string& reason)
{
    const long now = monotonicMilliseconds();
    // Unlike the reader, a writer without a mapping tries again at every call, so each failing
    // call gets its own reason.
    if (recentlyChecked(gWriter, now) && gWriter.mapping.words != nullptr)
        return gWriter.mapping.words;
    if (gWriter.mapping.words != nullptr && !storeMappingIsCurrent(gDirectory, gName, gWriter.mapping))
        closeStoreMapping(gWriter.mapping);
    if (gWriter.mapping.words == nullptr)
        createOrOpenStoreMapping(gDirectory, gName, gWriter.mapping, reason);
    gWriter.checkedAt = now;
    gWriter.checkedOnce = true;
    return gWriter.mapping.words;
}

// A write that landed in the zero page left by a store cut short did not count.
bool writerLost() { return mappedRegionWasLost(gWriter.mapping.base); }

bool validWord(int word) { return word >= 0 && word < OPCENSUS_STORE_SLOT_COUNT; }

}  // namespace

void useStoreLocation(const std::string& directory, const std::string& name)
{
    closeStoreMapping(gReader.mapping);
    closeStoreMapping(gWriter.mapping);
    gReader = CachedStore{};
    gWriter = CachedStore{};
    gDirectory = directory;
    gName = name;
}

std::string storePath() { return gDirectory + "/" + gName; }

std::uint32_t storeRead(int word)
{
    volatile std::uint32_t* words = readableWords();
    if (words == nullptr || !validWord(word))
        return 0;
    return __atomic_load_n(&words[word], __ATOMIC_RELAXED);
}

std::int32_t storeIncrement(int word)
{
    std::string reason;
    // The word is checked first, so a bad index does not create a store.
    volatile std::uint32_t* words = validWord(word) ? writableWords(reason) : nullptr;
    if (words == nullptr)
        return -1;
    // Counters wrap at 2^32 on purpose; the signed reading is what callers show.
    const std::uint32_t value = __atomic_add_fetch(&words[word], 1u, __ATOMIC_RELAXED);
    return writerLost() ? -1 : static_cast<std::int32_t>(value);
}

bool storeAdd(const std::uint64_t (&deltas)[OPCENSUS_STORE_SLOT_COUNT])
{
    std::string reason;
    volatile std::uint32_t* words = writableWords(reason);
    if (words == nullptr)
        return false;
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word) {
        // The cast keeps the low 32 bits: a delta of 4294967301 adds 5.
        if (deltas[word] != 0)
            __atomic_fetch_add(&words[word], static_cast<std::uint32_t>(deltas[word]), __ATOMIC_RELAXED);
    }
    return !writerLost();
}

bool storeClear()
{
    std::string reason;
    volatile std::uint32_t* words = writableWords(reason);
    if (words == nullptr)
        return false;
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        __atomic_store_n(&words[word], 0u, __ATOMIC_RELAXED);
    return !writerLost();
}

bool storeCheckWritable(std::string& reason)
{
    reason.clear();
    // Forgetting the last check makes writableWords compare a cached mapping with the file now
    // instead of trusting it for up to 10 ms.
    gWriter.checkedOnce = false;
    if (writableWords(reason) != nullptr)
        return true;
    if (reason.empty())
        reason = storePath() + ": cannot be written";
    return false;
}
