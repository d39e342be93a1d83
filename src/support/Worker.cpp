#include "support/Worker.h"

#include "base/Fatal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

namespace quillmarsh {

bool StartWorker(std::function<void()> routine, std::thread* handleOut)
{
    try {
        std::thread thread([routine = std::move(routine)] { RunOrFail(routine); });
        if (handleOut)
            *handleOut = std::move(thread);
        else
            thread.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

namespace {

// The jobs of RunInOrder and the thread that runs them. Never destroyed: the thread may still be
// waiting on it while the process ends.
struct OrderedJobs {
    std::mutex mutex;
    std::condition_variable added;
    std::deque<std::function<void()>> jobs;
    bool running = false; // the thread has started
    bool busy = false;    // a job is being run

    [[noreturn]] void Serve()
    {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                busy = false;
                added.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
                busy = true;
            }
            job();         // memory exhausted here is caught where StartWorker started this thread
            job = nullptr; // what the job holds goes before the writer reports it done
        }
    }
};

OrderedJobs& Ordered()
{
    static OrderedJobs* const ordered = new OrderedJobs;
    return *ordered;
}

} // namespace

bool RunInOrder(std::function<void()> job)
{
    OrderedJobs* const ordered = &Ordered();
    std::lock_guard lock(ordered->mutex);
    if (!ordered->running) {
        if (!StartWorker([ordered] { ordered->Serve(); }))
            return false;
        ordered->running = true;
    }
    ordered->jobs.push_back(std::move(job));
    ordered->added.notify_one();
    return true;
}

bool OrderedJobsWaiting()
{
    OrderedJobs& ordered = Ordered();
    std::lock_guard lock(ordered.mutex);
    return !ordered.jobs.empty();
}

bool OrderedJobsDone()
{
    OrderedJobs& ordered = Ordered();
    std::lock_guard lock(ordered.mutex);
    return ordered.jobs.empty() && !ordered.busy;
}

} // namespace quillmarsh
