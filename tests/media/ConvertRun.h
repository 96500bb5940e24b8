/*
 * Runs conversions for the tests and gathers what the converter reports. The handlers set by
 * attach() append to shared vectors under one mutex, and the terminate event with task index -1
 * marks the end of the queue and wakes waitEnd(). convert() wraps the usual sequence for one task:
 * attach, add, name the output, start, wait. terminateOf() and logged() read without the lock, so
 * call them after waitEnd() has returned true.
 */
#pragma once

#include "media/Converter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using media::Converter;
using media::TInputOptions;
using media::TOutputOptions;

// Records the converter's events and waits for the end of the queue.
struct Events {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> order;
    std::vector<media::ProgressInfo> progress;
    std::vector<media::TerminateInfo> terminates;
    std::vector<std::string> log;
    bool ended = false;

    void attach(Converter& c) {
        c.SetOnProgress([this](const media::ProgressInfo& p) {
            std::lock_guard lock(m);
            progress.push_back(p);
            order.push_back("progress " + std::to_string(p.TaskIndex));
        });
        c.SetOnTerminate([this](const media::TerminateInfo& t) {
            std::lock_guard lock(m);
            terminates.push_back(t);
            order.push_back("terminate " + std::to_string(t.TaskIndex));
            if (t.TaskIndex == -1) {
                ended = true;
                cv.notify_all();
            }
        });
        c.SetOnLog([this](const std::string& text) {
            std::lock_guard lock(m);
            log.push_back(text);
        });
    }
    // The predicate also covers a queue that ended before the wait began. False means the time ran
    // out.
    bool waitEnd(int seconds = 120) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return ended; });
    }
    // Null when the task sent no terminate event. The pointer leads into the vector, so a later
    // event may invalidate it.
    const media::TerminateInfo* terminateOf(int task) {
        for (const auto& t : terminates)
            if (t.TaskIndex == task)
                return &t;
        return nullptr;
    }
    bool logged(const std::string& text) {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Converts one input into one output and returns how the task ended.
[[maybe_unused]] media::TerminateInfo convert(const std::string& input, const std::string& output,
                             const TOutputOptions& options, const TInputOptions& inputOptions = {},
                             Events* events = nullptr, Converter* converter = nullptr) {
    Converter own;
    Converter& c = converter ? *converter : own;
    Events ownEvents;
    Events& e = events ? *events : ownEvents;
    e.attach(c);
    const int task = c.AddTask(input, inputOptions);
    // EXPECT is used throughout because the ASSERT macros need a function that returns void.
    EXPECT_GE(task, 0) << c.LastErrorMessage();
    EXPECT_TRUE(c.SetOutputFile(task, output, options)) << c.LastErrorMessage();
    EXPECT_TRUE(c.StartTask());
    const bool ended = e.waitEnd();
    EXPECT_TRUE(ended);
    // The handlers write into events that may end with this call: a caller's converter must not run on.
    if (!ended)
        c.StopConversion(true);
    const auto* t = e.terminateOf(task);
    // Without a terminate event the caller gets a default-constructed result instead of a null
    // pointer.
    return t ? *t : media::TerminateInfo{};
}

} // namespace
