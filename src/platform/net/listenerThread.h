// The UDP server's listener thread, shared by the socket backends of this folder; not part of
// any interface. Stopping it keeps running the owner's pending hand-overs, because the listener
// may be blocked handing a datagram over to the very thread that stops it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace net {

class ListenerThread {
public:
    // Runs `body` on a thread of its own; the body loops until stopRequested().
    void start(std::function<void()> body);
    // Read by the body on the listener thread.
    bool stopRequested() const { return stopping_; }
    // Owner's thread: asks the body to end, calls `wake` so that its wait returns, runs
    // `runPending` until the body has returned, then joins the thread.
    void stop(const std::function<void()>& wake, const std::function<void()>& runPending);

private:
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;  // guards finished_
    std::condition_variable ended_;
    bool finished_ = false;
};

}  // namespace net
