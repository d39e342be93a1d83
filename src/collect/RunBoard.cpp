/*
 * Keeps one tab's run bookkeeping behind a single mutex: Begin and End count runs going, and each
 * Begin hands out the next serial. StopAll bumps a stop count that runs compare against the count
 * in their ticket. Only the latest serial's record survives for continuing.
 */
#include "collect/RunBoard.h"

namespace quillmarsh {

RunTicket RunBoard::Begin()
{
    std::lock_guard lock(mutex_);
    ++going_;
    // The ticket pairs the current stop count with a new serial: after two Begins the second holds
    // serial 2, so Latest(1) turns false.
    return {stops_, ++started_};
}

bool RunBoard::Latest(std::uint64_t serial) const
{
    std::lock_guard lock(mutex_);
    return serial == started_;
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
    // The predicate covers spurious wakeups: true once StopAll moved the count, false when `pause`
    // runs out.
    return stopped_.wait_for(lock, pause, [&] { return stops_ != startedWith; });
}

void RunBoard::RecordRun(std::uint64_t serial, RunRecord record)
{
    std::lock_guard lock(mutex_);
    if (serial == started_)
        lastRun_ = std::move(record);
}

void RunBoard::ForgetLastRun()
{
    std::lock_guard lock(mutex_);
    lastRun_ = {};
}

RunRecord RunBoard::LastRun() const
{
    std::lock_guard lock(mutex_);
    return lastRun_;
}

bool RunBoard::CanContinue() const
{
    std::lock_guard lock(mutex_);
    // Continuing needs no run going and a record that still has pages left to ask.
    return going_ == 0 && !lastRun_.missing.Empty();
}

} // namespace quillmarsh
