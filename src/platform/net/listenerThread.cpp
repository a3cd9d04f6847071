#include "platform/net/listenerThread.h"

#include <chrono>

namespace net {

void ListenerThread::start(std::function<void()> body)
{
    stopping_ = false;
    finished_ = false;
    thread_ = std::thread([this, body = std::move(body)] {
        body();
        std::lock_guard held(lock_);
        finished_ = true;
        ended_.notify_all();
    });
}

void ListenerThread::stop(const std::function<void()>& wake, const std::function<void()>& runPending)
{
    stopping_ = true;
    wake();
    std::unique_lock held(lock_);
    while (!finished_) {
        held.unlock();
        runPending();
        held.lock();
        ended_.wait_for(held, std::chrono::milliseconds(1), [&] { return finished_; });
    }
    held.unlock();
    thread_.join();
}

}  // namespace net
