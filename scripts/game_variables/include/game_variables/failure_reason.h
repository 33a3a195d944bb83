#pragma once
// Why a worker failed, for the box the main window shows before the program
// closes. The first reason is kept: what follows a failure is often only its
// consequence, and the log has every one.
#include <mutex>
#include <string>

class FailureReason {
public:
    void keep(const std::string& why) {
        std::lock_guard<std::mutex> lk(mu_);
        if (why_.empty()) why_ = why;
    }
    std::string get() const {
        std::lock_guard<std::mutex> lk(mu_);
        return why_;
    }

private:
    mutable std::mutex mu_;
    std::string why_;
};
