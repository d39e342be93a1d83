#include "collect/RunBoard.h"

#include <atomic>
#include <random>

namespace quillmarsh {

namespace {

std::atomic<int> gPaceSeconds {0};

} // namespace

RunBoard& RunBoard::Of(ResumeKind kind)
{
    // Never destroyed: a run's worker may still report its end while the process ends.
    static RunBoard* const fullTime = new RunBoard;
    static RunBoard* const partTime = new RunBoard;
    return kind == ResumeKind::FullTime ? *fullTime : *partTime;
}

std::uint64_t RunBoard::Begin()
{
    std::lock_guard lock(mutex_);
    ++going_;
    return stops_;
}

void RunBoard::End()
{
    std::lock_guard lock(mutex_);
    --going_;
}

bool RunBoard::Going() const
{
    std::lock_guard lock(mutex_);
    return going_ > 0;
}

void RunBoard::StopAll()
{
    {
        std::lock_guard lock(mutex_);
        ++stops_;
    }
    stopped_.notify_all();
}

std::uint64_t RunBoard::StopCount() const
{
    std::lock_guard lock(mutex_);
    return stops_;
}

bool RunBoard::Stopped(std::uint64_t startedWith) const { return StopCount() != startedWith; }

bool RunBoard::Wait(std::chrono::milliseconds pause, std::uint64_t startedWith)
{
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, pause, [&] { return stops_ != startedWith; });
}

void SetRequestPace(int seconds) { gPaceSeconds.store(seconds); }

int RequestPace() { return gPaceSeconds.load(); }

std::chrono::milliseconds NextPause()
{
    const int seconds = RequestPace();
    if (seconds <= 0)
        return std::chrono::milliseconds(0);
    thread_local std::mt19937 random {std::random_device {}()};
    std::uniform_real_distribution<double> factor(0.7, 1.3);
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 * factor(random)));
}

} // namespace quillmarsh
