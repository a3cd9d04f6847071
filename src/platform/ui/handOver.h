// Calls from other threads for the GUI thread, the same for every backend of the form layer:
// our own queues under our own mutex, so that every hand-over is visible to the thread
// sanitizer. The backend supplies only the wake-up that gets the GUI thread to run them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace ui {

class HandOver {
public:
    // Called with or without the queue lock held; must not block (any thread).
    explicit HandOver(std::function<void()> wake) : wake_(std::move(wake)) {}

    // Queues fn for the GUI thread; dropPosts(owner) drops it unless it has run. Any thread.
    void post(const void* owner, std::function<void()> fn);
    // Queues fn and waits until it has run (true), or until `cancelled` holds while it is still
    // queued (false). Any thread but the GUI thread.
    bool send(std::function<void()> fn, const std::function<bool()>& cancelled);

    // GUI thread: run what is queued.
    void runPosts();
    void runSends();
    void dropPosts(const void* owner);

private:
    // A worker's call waiting to run on the GUI thread; lives on the worker's stack.
    struct PendingSend {
        std::function<void()> fn;
        enum class State { Queued, Running, Done } state = State::Queued;
    };

    std::function<void()> wake_;
    std::mutex mutex_;  // guards posts_, sends_ and every PendingSend's state
    std::condition_variable sendDone_;
    std::deque<std::pair<const void*, std::function<void()>>> posts_;
    std::deque<PendingSend*> sends_;
};

}  // namespace ui
