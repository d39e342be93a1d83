/*
 * Turns the pace choices into menu captions and into randomised waits between requests.
 */
#include "collect/RequestPace.h"

#include <random>

namespace quillmarsh {

std::string PaceCaption(int seconds)
{
    // "(&3)" makes the digit the menu item's accelerator key.
    const std::string key = "(&" + std::to_string(seconds) + ")";
    return (seconds == 0 ? std::string("不等待") : std::to_string(seconds) + "秒") + key;
}

std::chrono::milliseconds VariedPause(int seconds)
{
    if (seconds <= 0)
        return std::chrono::milliseconds(0);
    // One generator per thread, seeded once; at 3 seconds the wait falls between 2100 and 3900 ms.
    thread_local std::mt19937 random {std::random_device {}()};
    std::uniform_real_distribution<double> factor(0.7, 1.3);
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 * factor(random)));
}

} // namespace quillmarsh
