#pragma once
// Server side of a local pipe: listens on a named endpoint in the private
// per-user folder and accepts clients that run as the same user (others are
// dropped at once).
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/pipe_transport.h"

namespace platform {

class PipeListener {
public:
    PipeListener();
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Binds and listens on endpoint `name`. A stale socket file left by a dead
    // server is replaced; an endpoint that another live server still serves is
    // refused (PipeError with EADDRINUSE). Throws PipeError.
    void listen(const std::string& name, const std::string& runtime_dir = {});

    // Waits for the next client of the same user. Returns nullptr when the
    // time limit passed or shutdown() was called. Throws PipeError on failure.
    std::unique_ptr<PipeTransport> accept(PipeTransport::Timeout timeout = std::nullopt);

    // Wakes a blocked accept() from any thread; later accepts return nullptr.
    void shutdown();
    // Stops listening and removes the socket file. Idempotent.
    void close();

    bool is_listening() const { return fd_.load() >= 0; }
    const std::string& path() const { return path_; }

private:
    std::atomic<int> fd_{-1};
    int wake_fd_ = -1;  // eventfd that shutdown() signals
    std::atomic<bool> shut_down_{false};
    std::string path_;
};

}  // namespace platform
