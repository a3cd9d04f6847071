#include "platform/ui/handOver.h"

#include <algorithm>
#include <chrono>

namespace ui {

void HandOver::post(const void* owner, std::function<void()> fn)
{
    {
        std::lock_guard lock(mutex_);
        posts_.emplace_back(owner, std::move(fn));
    }
    wake_();
}

bool HandOver::send(std::function<void()> fn, const std::function<bool()>& cancelled)
{
    PendingSend call{std::move(fn)};
    std::unique_lock lock(mutex_);
    sends_.push_back(&call);
    wake_();
    for (;;) {
        if (sendDone_.wait_for(lock, std::chrono::milliseconds(50),
                               [&] { return call.state == PendingSend::State::Done; }))
            return true;
        if (call.state == PendingSend::State::Queued && cancelled()) {
            std::erase(sends_, &call);
            return false;
        }
    }
}

void HandOver::runPosts()
{
    std::unique_lock lock(mutex_);
    while (!posts_.empty()) {
        std::function<void()> fn = std::move(posts_.front().second);
        posts_.pop_front();
        lock.unlock();
        fn();
        lock.lock();
    }
}

void HandOver::runSends()
{
    std::unique_lock lock(mutex_);
    while (!sends_.empty()) {
        PendingSend* call = sends_.front();
        sends_.pop_front();
        call->state = PendingSend::State::Running;
        lock.unlock();
        try {
            call->fn();
        } catch (...) {
            // A failing handler ends that one call; the worker goes on with the next.
        }
        lock.lock();
        call->state = PendingSend::State::Done;
        sendDone_.notify_all();
    }
}

void HandOver::dropPosts(const void* owner)
{
    std::lock_guard lock(mutex_);
    std::erase_if(posts_, [owner](const auto& post) { return post.first == owner; });
}

}  // namespace ui
