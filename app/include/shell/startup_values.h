#pragma once
// Values the GUI thread and the start-up worker share while start-up runs,
// each written whole by one side and polled by the other.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

enum LoadingState : int {
    kLoadingRunning = -1,
    kLoadingClosedByUser = 0,
    kLoadingFailed = 1,
    kLoadingDone = 2,
    kLoadingUpdateQuestion = 3,
};

enum UpdateAnswer : int {
    kUpdateNotAsked = -1,
    kUpdateDeclined = 0,
    kUpdateAccepted = 1,
    kUpdatePatchReady = 2,
};

// A message box carried to the end of the program: (text, title).
using MessageBoxPair = std::pair<std::string, std::string>;

class StartupValues {
public:
    std::atomic<int> LOADING_STATE{kLoadingRunning};
    std::atomic<int> NEED_TO_UPDATE{kUpdateNotAsked};

    void set_error_msg_box(std::string text, std::string title) {
        std::lock_guard<std::mutex> lk(mutex_);
        error_msg_box_ = MessageBoxPair{std::move(text), std::move(title)};
    }
    std::optional<MessageBoxPair> error_msg_box() const {
        std::lock_guard<std::mutex> lk(mutex_);
        return error_msg_box_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<MessageBoxPair> error_msg_box_;
};

// The bot controller as the shell sees it: an owner handle and the bodies of
// the long-lived worker threads, in start order.
struct BotController {
    std::shared_ptr<void> object;
    std::vector<std::pair<std::string, std::function<void()>>> thread_targets;
};

// Unbounded thread-safe first-in first-out queue (carries the controller).
template <class T>
class HandOverQueue {
public:
    void put(T item) {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            items_.push_back(std::move(item));
        }
        cv_.notify_one();
    }
    T take() {
        std::unique_lock<std::mutex> lk(mutex_);
        cv_.wait(lk, [this] { return !items_.empty(); });
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lk(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<T> items_;
};

}  // namespace shell
