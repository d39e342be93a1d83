#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Waits until `done` holds, looking every few milliseconds, for at most `limit`. Whether it holds.
template <typename Predicate> bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testing_support
