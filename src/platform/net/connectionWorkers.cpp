#include "platform/net/connectionWorkers.h"

#include <system_error>

namespace net {

bool ConnectionWorkers::waitForSlot(bool wait)
{
    std::unique_lock held(lock_);
    std::list<Worker> finished;
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (it->done)
            finished.splice(finished.end(), workers_, it);
        it = next;
    }
    held.unlock();
    for (Worker& w : finished)
        w.thread.join();  // it has only its return left
    held.lock();
    if (wait)
        slotFree_.wait(held, [&] { return stopping_ || serving_ < limit_; });
    return !stopping_;
}

void ConnectionWorkers::setStopping(bool on)
{
    {
        std::lock_guard held(lock_);
        stopping_ = on;
    }
    slotFree_.notify_all();
}

bool ConnectionWorkers::start(std::shared_ptr<ServedConnection> connection,
                              const TcpServer::AcceptHandler& onAccept)
{
    std::lock_guard held(lock_);
    Worker& w = workers_.emplace_back();
    w.connection = std::move(connection);
    try {
        w.thread = std::thread([this, &w, &onAccept, connection = w.connection] {
            onAccept(*connection);
            connection->close();
            std::lock_guard done(lock_);
            w.done = true;
            --serving_;
            slotFree_.notify_all();
        });
    } catch (const std::system_error&) {
        workers_.pop_back();  // drops the connection, which closes it
        return false;
    }
    ++serving_;  // the worker cannot give it back before the lock is free
    return true;
}

void ConnectionWorkers::closeAll()
{
    std::list<Worker> all;
    {
        std::lock_guard held(lock_);
        for (Worker& w : workers_)
            w.connection->shutdownBoth();
        all.splice(all.end(), workers_);
    }
    for (Worker& w : all)
        w.thread.join();
}

int ConnectionWorkers::serving() const
{
    std::lock_guard held(lock_);
    return serving_;
}

}  // namespace net
