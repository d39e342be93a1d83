#pragma once

#include <functional>
#include <thread>

namespace quillmarsh {

// Starts `routine` on a thread of its own. Without `handleOut` the thread is detached and runs on
// unobserved; with it, the thread is handed to the caller. False, and nothing started, when the
// system cannot create another thread.
bool StartWorker(std::function<void()> routine, std::thread* handleOut = nullptr);

// Runs `job` on the program's one background thread for file work, after every job handed over
// before it, so that jobs never run at the same time and end in the order they were given. The
// thread starts with the first job and waits for more until the process ends. False, and `job`
// not run, when the system cannot create that thread.
bool RunInOrder(std::function<void()> job);

// From a job of RunInOrder: whether other jobs have been handed over behind it.
bool OrderedJobsWaiting();

// Whether every job handed to RunInOrder so far has ended.
bool OrderedJobsDone();

} // namespace quillmarsh
