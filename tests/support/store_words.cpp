/*
 * Copies the counter store's slots, one storeRead at a time, into a plain array, and turns such an
 * array into text listing just its nonzero words.
 */
#include "support/store_words.h"

#include "platform/counter_store.h"

StoreWords readStore()
{
    StoreWords words{};
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        words[static_cast<std::size_t>(word)] = storeRead(word);
    return words;
}

std::string describe(const StoreWords& words)
{
    std::string text;
    for (std::size_t word = 0; word < words.size(); ++word)
        if (words[word] != 0)
            text += std::to_string(word) + ":" + std::to_string(words[word]) + " ";
    return text.empty() ? "(all zero)" : text;
}
