#pragma once

// The player's clock and the queues between its threads.

#include "media/FFmpegPtr.h"

extern "C" {
#include <libavutil/time.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace media::playback {

constexpr std::int64_t kNoTime = INT64_MIN;
constexpr std::int64_t kSecond = 1000000;
// The reader stops once every stream holds this much, or all together hold kMaxQueuedBytes.
constexpr int kEnoughPackets = 25;

inline std::int64_t now() {
    return av_gettime_relative();
}

// A counter to wait on: a waiter notes count() before it looks at what it waits for, so a notify that
// comes in between is not lost.
class Signal {
public:
    std::uint64_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    void notify() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    void wait(std::uint64_t seen, std::int64_t microseconds) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(microseconds, 0)),
                          [&] { return count_ != seen; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t count_ = 0;
};

// Playing time in microseconds from the file's start: a position taken at a moment, running on with the
// system time while playback runs.
class Clock {
public:
    std::int64_t get() const {
        std::lock_guard lock(mutex_);
        return running_ ? pts_ + (now() - at_) : pts_;
    }
    void set(std::int64_t pts, std::int64_t at = now()) {
        std::lock_guard lock(mutex_);
        pts_ = pts;
        at_ = at;
    }
    void setRunning(bool running) {
        std::lock_guard lock(mutex_);
        if (running == running_)
            return;
        const std::int64_t t = now();
        if (!running)
            pts_ += t - at_;
        at_ = t;
        running_ = running;
    }

private:
    mutable std::mutex mutex_;
    std::int64_t pts_ = 0;
    std::int64_t at_ = 0;
    bool running_ = false;
};

struct QueuedPacket {
    // Flush: a seek happened; decoders drop what they hold and take the serial and target.
    enum class Kind { Data, Flush, End } kind = Kind::Data;
    PacketPtr packet;
    int serial = 0;
    std::int64_t target = kNoTime;
};

class PacketQueue {
public:
    PacketQueue(const std::atomic<bool>& abort, Signal& reader) : abort_(abort), reader_(reader) {}

    void put(PacketPtr packet) {
        {
            std::lock_guard lock(mutex_);
            bytes_ += std::size_t(packet->size);
            duration_ += std::max<std::int64_t>(packet->duration, 0);
            items_.push_back({QueuedPacket::Kind::Data, std::move(packet), 0, kNoTime});
        }
        ready_.notify_one();
    }
    void putEnd() {
        {
            std::lock_guard lock(mutex_);
            items_.push_back({QueuedPacket::Kind::End, nullptr, 0, kNoTime});
        }
        ready_.notify_one();
    }
    void flush(int serial, std::int64_t target) {
        {
            std::lock_guard lock(mutex_);
            items_.clear();
            bytes_ = 0;
            duration_ = 0;
            items_.push_back({QueuedPacket::Kind::Flush, nullptr, serial, target});
        }
        ready_.notify_one();
    }
    // Waits for the next item; false once playback is being closed.
    bool get(QueuedPacket& out) {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return abort_ || !items_.empty(); });
            if (abort_)
                return false;
            out = std::move(items_.front());
            items_.pop_front();
            if (out.packet) {
                bytes_ -= std::size_t(out.packet->size);
                duration_ -= std::max<std::int64_t>(out.packet->duration, 0);
            }
        }
        reader_.notify();
        return true;
    }
    void wake() {
        std::lock_guard lock(mutex_);
        ready_.notify_all();
    }
    std::size_t bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    bool enough(AVRational timeBase) const {
        std::lock_guard lock(mutex_);
        return items_.size() > std::size_t(kEnoughPackets) &&
               (duration_ == 0 || av_rescale_q(duration_, timeBase, AV_TIME_BASE_Q) > kSecond);
    }

private:
    const std::atomic<bool>& abort_;
    Signal& reader_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<QueuedPacket> items_;
    std::size_t bytes_ = 0;
    std::int64_t duration_ = 0;
};

struct VideoFrame {
    int serial = 0;
    bool end = false;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    AVRational sar{0, 1};
    FramePtr frame;
};

struct AudioChunk {
    int serial = 0;
    bool end = false;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    // In the device's format; empty when no device plays it.
    std::vector<std::uint8_t> samples;
};

// Decoded frames waiting to be shown or heard. A producer waits while it is full, unless its item
// belongs to an older serial: that one is dropped at once, so a seek never waits on a full queue.
template <class T> class FrameQueue {
public:
    FrameQueue(std::size_t capacity, const std::atomic<int>& serial, const std::atomic<bool>& abort,
               Signal& consumer)
        : capacity_(capacity), serial_(serial), abort_(abort), consumer_(consumer) {}

    // False once playback is being closed.
    bool push(T item) {
        {
            std::unique_lock lock(mutex_);
            space_.wait(lock, [&] { return abort_ || items_.size() < capacity_ || item.serial != serial_; });
            if (abort_)
                return false;
            if (item.serial != serial_)
                return true;
            items_.push_back(std::move(item));
        }
        consumer_.notify();
        return true;
    }
    // The front item when `take` says so.
    template <class Take> std::optional<T> popIf(Take take) {
        std::optional<T> item;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty() || !take(items_.front()))
                return item;
            item = std::move(items_.front());
            items_.pop_front();
        }
        space_.notify_all();
        return item;
    }
    std::optional<T> pop() {
        return popIf([](const T&) { return true; });
    }
    template <class Look> auto peek(Look look) const {
        std::lock_guard lock(mutex_);
        return look(items_.empty() ? nullptr : &items_.front());
    }
    // Drops what an older serial left.
    void purge(int serial) {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(items_, [serial](const T& item) { return item.serial != serial; });
        }
        space_.notify_all();
    }
    void wake() {
        std::lock_guard lock(mutex_);
        space_.notify_all();
    }

private:
    const std::size_t capacity_;
    const std::atomic<int>& serial_;
    const std::atomic<bool>& abort_;
    Signal& consumer_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<T> items_;
};

} // namespace media::playback
