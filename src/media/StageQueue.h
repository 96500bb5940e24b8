#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace media {

// A small bounded queue between two stages of a running task. The producer blocks while it is full, so
// memory stays flat however the stages' speeds differ.
template <class T> class StageQueue {
public:
    explicit StageQueue(std::size_t capacity) : capacity_(capacity) {}

    // False when the queue was cancelled; the item is dropped then.
    bool push(T item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return cancelled_ || items_.size() < capacity_; });
        if (cancelled_)
            return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    // Empty once the queue is closed and drained, or cancelled.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return cancelled_ || closed_ || !items_.empty(); });
        if (cancelled_ || items_.empty())
            return std::nullopt;
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    // No more items will come; the consumer still gets those queued.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    // Drops what is queued and wakes both sides for good.
    void cancel() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            dropped.swap(items_);
            changed_.notify_all();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    std::size_t capacity_;
    bool closed_ = false;
    bool cancelled_ = false;
};

} // namespace media
