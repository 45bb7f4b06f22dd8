// Waiting for something another process does, such as counts reaching the store.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Asks `condition` every few milliseconds until it holds or `limit` has passed;
// its last answer.
inline bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
