#include "template_class/my_thread.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "template_class/loop_exceptions.h"

MyThread::MyThread(Target target, bool daemon, std::string name)
    : target_(std::move(target)), daemon_(daemon), name_(std::move(name)) {}

MyThread::~MyThread() {
    if (thread_.joinable()) {
        if (daemon_ && !finished()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void MyThread::set_class_var(std::atomic<bool>& is_exception, const dmlog::Logger& logger) {
    is_exception_ = &is_exception;
    logger_ = &logger;
}

void MyThread::start() {
    if (is_exception_ == nullptr || logger_ == nullptr) {
        throw std::logic_error("MyThread::start called before set_class_var");
    }
    if (started_) throw std::logic_error("MyThread::start called twice");
    started_ = true;
    thread_ = std::thread([this] { run(); });
}

namespace {
std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return (status == 0 && out) ? std::string(out.get()) : std::string(name);
}

// The exception being handled: its type and text for the log, or (without
// the type) its text as a user may read it.
std::string describe_current_exception(bool with_type = true) {
    try {
        throw;
    } catch (const BreakLoopException& e) {
        return "BreakLoopException: " + e.what();
    } catch (const ContinueLoopException& e) {
        return "ContinueLoopException: " + e.what();
    } catch (const std::exception& e) {
        return with_type ? demangle(typeid(e).name()) + ": " + e.what() : std::string(e.what());
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

void MyThread::run() {
    try {
        try {
            if (target_) target_();
        } catch (...) {
            // Every exception that leaves a long-lived worker is a failure,
            // the loop-control ones included: the worker is gone for good.
            try {
                if (failure_note_) failure_note_(name_ + ": " + describe_current_exception(false));
            } catch (...) {
            }
            if (is_exception_) is_exception_->store(true);
            // The exception's own text, then (added by the logger) its type
            // and text as a traceback.
            if (logger_) logger_->exception("thread " + name_ + " exception: " + describe_current_exception());
        }
    } catch (...) {
        // Logging itself failed; the flag is already raised. Nothing escapes.
        if (is_exception_) is_exception_->store(true);
    }
    {
        std::lock_guard<std::mutex> lk(done_mutex_);
        done_ = true;
    }
    done_cv_.notify_all();
}

bool MyThread::finished() const {
    std::lock_guard<std::mutex> lk(done_mutex_);
    return done_;
}

bool MyThread::wait_finished(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lk(done_mutex_);
    return done_cv_.wait_for(lk, timeout, [this] { return done_; });
}

void MyThread::join() {
    if (thread_.joinable()) thread_.join();
}
