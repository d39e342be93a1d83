#pragma once

#include <chrono>
#include <string>

namespace quillmarsh {

// The pace between two requests of a collection run, one choice for the whole program and every
// tab: none (the default: one request right after the other) or one of the seconds below.
inline constexpr int kPaceChoices[] = {0, 1, 3, 5};

// The menu caption of a choice, UTF-8: "不等待(&0)" for none, else "1秒(&1)" and so on.
std::string PaceCaption(int seconds);

// The wait before the next request at a pace of `seconds`: varied at random by up to 30 % either
// way, so the requests do not tick like a clock.
std::chrono::milliseconds VariedPause(int seconds);

} // namespace quillmarsh
