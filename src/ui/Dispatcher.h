#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quillmarsh {

// Carries out operations of worker threads on the window's thread, one at a time, while each
// worker waits for its own. The window's thread serves them as an event, so never inside another
// handler, and in the order they were asked for.
//
// A collection asks for a dozen operations per resume in quick succession, so once woken the
// window's thread keeps serving for a short while (never longer than a few milliseconds at a
// time, so the window stays responsive), and a worker waits briefly before it sleeps: most
// operations then cost no thread wake-up at all. A worker that does sleep sleeps on its own
// request, so serving one request wakes exactly the worker that asked for it, however many
// others are waiting.
class Dispatcher final : public QObject {
public:
    explicit Dispatcher(QObject* parent = nullptr);

    // From a worker: runs `operation` on the window's thread and returns when it has run.
    void Call(const std::function<void()>& operation);

protected:
    bool event(QEvent* event) override;

private:
    // Lives on the asking worker's stack until the worker returns from Call. A worker that gets
    // its answer while it watches returns at once: the window's thread leaves the request alone
    // once it has marked it done. A worker that goes to sleep says so first, under its sleeper's
    // lock; the window's thread then wakes it while holding that lock, and the worker leaves only
    // after it has taken the lock again, so the window's thread never touches a request that is gone.
    enum State : int { kPending, kDone, kSleeping, kWoken };
    struct Sleeper {
        std::mutex lock;
        std::condition_variable woken;
    };
    struct Request {
        explicit Request(const std::function<void()>& op) : operation(&op) { }
        const std::function<void()>* operation;
        std::atomic<int> state {kPending};
        Sleeper* sleeper = nullptr; // set before the state becomes kSleeping
    };

    void Serve();
    static void Finish(Request& request);

    std::mutex mutex_;
    std::deque<Request*> queue_;
    std::atomic<std::size_t> waiting_ {0};
    bool servePosted_ = false; // an event to serve the queue is on its way
};

} // namespace quillmarsh
