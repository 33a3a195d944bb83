#pragma once
// A value shared between threads that is always read and written whole:
// readers get a copy, writers replace it, so nobody sees a half-written value.
#include <mutex>
#include <utility>

template <class T>
class SharedValue {
public:
    SharedValue() = default;
    explicit SharedValue(T v) : v_(std::move(v)) {}
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;

    T get() const {
        std::lock_guard<std::mutex> lk(mu_);
        return v_;
    }
    void set(T v) {
        std::lock_guard<std::mutex> lk(mu_);
        v_ = std::move(v);
    }

private:
    mutable std::mutex mu_;
    T v_{};
};
