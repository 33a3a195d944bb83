#pragma once
// Time and chance as the engine sees them. Every pause of the engine goes
// through a Clock and every random draw through a Random, so tests can run a
// long wait in microseconds and replay a draw.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the epoch, wall clock (floating point).
    virtual double now() = 0;
    // Blocks the calling thread for `seconds` (nothing for 0 or less).
    virtual void sleep(double seconds) = 0;
};

// Real time: the system wall clock and a plain thread sleep.
class SystemClock final : public Clock {
public:
    double now() override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override {
        if (seconds > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

// Test time: `sleep` advances the clock at once and records the pause.
// `on_sleep` lets a test change the world at a given moment (e.g. press Stop
// after the second step of a wait).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1'700'000'000.0) : now_(start) {}

    double now() override { return now_.load(); }
    void sleep(double seconds) override {
        std::function<void(double)> hook;
        {
            std::lock_guard<std::mutex> lk(m_);
            sleeps_.push_back(seconds);
            hook = on_sleep_;
        }
        if (seconds > 0.0) advance(seconds);
        if (hook) hook(seconds);
    }

    void advance(double seconds) {
        double cur = now_.load();
        while (!now_.compare_exchange_weak(cur, cur + seconds)) {}
    }
    void set_now(double t) { now_.store(t); }

    std::vector<double> sleeps() const {
        std::lock_guard<std::mutex> lk(m_);
        return sleeps_;
    }
    void clear_sleeps() {
        std::lock_guard<std::mutex> lk(m_);
        sleeps_.clear();
    }
    void set_on_sleep(std::function<void(double)> hook) {
        std::lock_guard<std::mutex> lk(m_);
        on_sleep_ = std::move(hook);
    }

private:
    std::atomic<double> now_;
    mutable std::mutex m_;
    std::vector<double> sleeps_;
    std::function<void(double)> on_sleep_;
};

class Random {
public:
    virtual ~Random() = default;
    // A whole number drawn uniformly from a..b, both included (a <= b).
    virtual int randint(int a, int b) = 0;
    // An index drawn uniformly from 0..n-1 (n > 0): the pick of `choice`.
    virtual std::size_t choice_index(std::size_t n) = 0;

    template <class T>
    const T& choice(const std::vector<T>& items) {
        if (items.empty()) throw std::out_of_range("choice from an empty list");
        return items[choice_index(items.size())];
    }
};

class SystemRandom final : public Random {
public:
    SystemRandom() : gen_(std::random_device{}()) {}
    int randint(int a, int b) override {
        std::lock_guard<std::mutex> lk(m_);
        return std::uniform_int_distribution<int>(a, b)(gen_);
    }
    std::size_t choice_index(std::size_t n) override {
        std::lock_guard<std::mutex> lk(m_);
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen_);
    }

private:
    std::mutex m_;
    std::mt19937_64 gen_;
};

// Replays scripted values; when the script runs out it answers the lowest
// value (a for randint, 0 for choice_index). Values are clamped to range.
class ScriptedRandom final : public Random {
public:
    explicit ScriptedRandom(std::vector<long long> values = {}) : values_(std::move(values)) {}
    void push(long long v) {
        std::lock_guard<std::mutex> lk(m_);
        values_.push_back(v);
    }
    int randint(int a, int b) override {
        long long v = next(a);
        if (v < a) v = a;
        if (v > b) v = b;
        return static_cast<int>(v);
    }
    std::size_t choice_index(std::size_t n) override {
        long long v = next(0);
        if (v < 0) v = 0;
        if (static_cast<std::size_t>(v) >= n) v = static_cast<long long>(n) - 1;
        return static_cast<std::size_t>(v);
    }

private:
    long long next(long long fallback) {
        std::lock_guard<std::mutex> lk(m_);
        if (pos_ >= values_.size()) return fallback;
        return values_[pos_++];
    }
    std::mutex m_;
    std::vector<long long> values_;
    std::size_t pos_ = 0;
};

}  // namespace engine
