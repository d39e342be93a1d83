#include "ui/Dispatcher.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLMARSH_PAUSE() _mm_pause()
#else
#define QUILLMARSH_PAUSE() ((void)0)
#endif

namespace quillmarsh {

namespace {

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

using Clock = std::chrono::steady_clock;
// How long the window's thread keeps serving in one go, and how long it waits for the next
// request of a busy worker before it returns to its event loop.
constexpr auto kServeSlice = std::chrono::milliseconds(4);
constexpr auto kLinger = std::chrono::microseconds(30);
// How long a worker watches for its result before it sleeps.
constexpr auto kWorkerSpin = std::chrono::microseconds(50);
// A worker with this many requests or more ahead of its own sleeps at once.
constexpr std::size_t kWatchBehind = 4;

} // namespace

Dispatcher::Dispatcher(QObject* parent) : QObject(parent) { }

void Dispatcher::Call(const std::function<void()>& operation)
{
    Request request(operation);
    bool post = false;
    std::size_t ahead = 0;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&request);
        ahead = waiting_.fetch_add(1, std::memory_order_release);
        post = !servePosted_;
        servePosted_ = true;
    }
    if (post)
        QCoreApplication::postEvent(this, new QEvent(kServeEvent));
    // Watch for the answer only when it can come soon: behind a long queue a watching worker would
    // only take the processor from the window's thread.
    if (ahead < kWatchBehind) {
        const auto until = Clock::now() + kWorkerSpin;
        if (ahead == 0) {
            while (request.state.load(std::memory_order_acquire) == kPending && Clock::now() < until)
                QUILLMARSH_PAUSE();
        } else {
            // Other workers wait too: now and then let the window's thread have the processor.
            for (int round = 1; request.state.load(std::memory_order_acquire) == kPending && Clock::now() < until;
                 ++round)
                round % 64 == 0 ? std::this_thread::yield() : QUILLMARSH_PAUSE();
        }
        if (request.state.load(std::memory_order_acquire) == kDone)
            return;
    }
    Sleeper sleeper;
    request.sleeper = &sleeper;
    std::unique_lock lock(sleeper.lock);
    int expected = kPending;
    if (!request.state.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel))
        return; // answered meanwhile
    sleeper.woken.wait(lock, [&request] { return request.state.load(std::memory_order_acquire) == kWoken; });
}

void Dispatcher::Finish(Request& request)
{
    if (request.state.exchange(kDone, std::memory_order_acq_rel) == kPending)
        return; // the worker is watching and may be gone already
    Sleeper& sleeper = *request.sleeper;
    std::lock_guard lock(sleeper.lock);
    request.state.store(kWoken, std::memory_order_release);
    sleeper.woken.notify_one();
}

bool Dispatcher::event(QEvent* event)
{
    if (event->type() != kServeEvent)
        return QObject::event(event);
    Serve();
    return true;
}

void Dispatcher::Serve()
{
    const auto sliceEnd = Clock::now() + kServeSlice;
    while (true) {
        Request* request = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                request = queue_.front();
                queue_.pop_front();
                waiting_.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        if (request) {
            (*request->operation)();
            Finish(*request);
            if (Clock::now() < sliceEnd)
                continue;
        } else {
            // A worker that just got its answer usually asks again within microseconds.
            const auto lingerEnd = std::min(Clock::now() + kLinger, sliceEnd);
            while (waiting_.load(std::memory_order_acquire) == 0 && Clock::now() < lingerEnd)
                QUILLMARSH_PAUSE();
            if (waiting_.load(std::memory_order_acquire) != 0 && Clock::now() < sliceEnd)
                continue;
        }
        // Back to the event loop: come again later if requests are left, else wait to be posted.
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            servePosted_ = false;
        else
            QCoreApplication::postEvent(this, new QEvent(kServeEvent));
        return;
    }
}

} // namespace quillmarsh
