#pragma once
// MyThread: runs one target callable on a thread of its own. When the target
// fails with an exception the failure is reported to the whole program: the
// shared failure flag (my_var.is_exception) is raised first (after the
// optional failure note), then the exception is written to the given logger
// at error level. The loop-control exceptions (BreakLoopException,
// ContinueLoopException) count as failures too when they leave the target.
// Nothing ever escapes the thread body.
//
// Lifecycle: construct -> set_class_var -> start -> (target runs) -> ended.
// A MyThread is started at most once. A daemon thread that is still running
// when its object is destroyed is detached (the process does not wait for
// it); a non-daemon one is joined.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/logging.h"

class MyThread {
public:
    using Target = std::function<void()>;

    MyThread(Target target, bool daemon, std::string name = {});
    ~MyThread();
    MyThread(const MyThread&) = delete;
    MyThread& operator=(const MyThread&) = delete;

    // Hands the thread the failure flag to raise and the logger to write to.
    // Must be called before start(). The template form takes the state
    // object itself (anything with an `is_exception` atomic<bool> member).
    void set_class_var(std::atomic<bool>& is_exception, const dmlog::Logger& logger);
    template <class StateObject>
    void set_class_var(StateObject& my_var, const dmlog::Logger& logger) {
        set_class_var(my_var.is_exception, logger);
    }

    // Optional: called with "<name>: <the exception's text>" when the target
    // fails, before the failure flag is raised (so whoever sees the flag
    // finds the reason already kept).
    void set_failure_note(std::function<void(const std::string& why)> note) { failure_note_ = std::move(note); }

    // Starts the thread. Throws std::logic_error when set_class_var was not
    // called or the thread was already started.
    void start();

    // The thread body: calls the target and reports a failure. Public so a
    // test can run it on the calling thread.
    void run();

    bool daemon() const { return daemon_; }
    const std::string& name() const { return name_; }
    bool started() const { return started_; }
    // True once run() has returned (normally or after reporting a failure).
    bool finished() const;
    // Waits up to `timeout` for the body to end; true when it has ended.
    bool wait_finished(std::chrono::milliseconds timeout) const;
    // Joins a started thread (blocks until the body ends).
    void join();

private:
    Target target_;
    bool daemon_;
    std::string name_;
    std::atomic<bool>* is_exception_ = nullptr;
    const dmlog::Logger* logger_ = nullptr;
    std::function<void(const std::string&)> failure_note_;
    bool started_ = false;
    std::thread thread_;
    mutable std::mutex done_mutex_;
    mutable std::condition_variable done_cv_;
    bool done_ = false;
};
