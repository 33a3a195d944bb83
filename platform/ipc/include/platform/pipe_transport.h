#pragma once
// Client side of a local pipe: a connected byte stream to a named endpoint
// (see pipe_endpoint.h). After connecting, the peer must run as the same user.
//
// Threading: one reader and one writer may work at once; shutdown() may be
// called from any thread to wake a blocked reader, which then sees end of
// stream. close() must not race with a read or write in progress.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pipe_error.h"

namespace platform {

class PipeTransport {
public:
    using Timeout = std::optional<std::chrono::milliseconds>;  // nullopt: wait for ever

    PipeTransport() = default;
    // Adopts a connected socket (used by PipeListener::accept).
    explicit PipeTransport(int fd);
    ~PipeTransport();
    PipeTransport(const PipeTransport&) = delete;
    PipeTransport& operator=(const PipeTransport&) = delete;

    // Connects to endpoint `name`. While the endpoint is absent or refuses,
    // tries again every 20 ms until `timeout` has passed; a zero timeout makes
    // exactly one attempt. Throws PipeError (the last failure) when it gives up,
    // and when the peer runs as another user. Closes any earlier connection.
    void connect(const std::string& name, std::chrono::milliseconds timeout = std::chrono::milliseconds(0),
                 const std::string& runtime_dir = {});

    // Writes every byte (loops over partial writes). Throws PipeError, and
    // PipeTimeoutError when the peer has not taken every byte within
    // `timeout` (a peer that stops reading cannot hold the writer).
    void write_all(std::string_view bytes, Timeout timeout = std::nullopt);

    // Waits for at least one byte and returns up to `max` bytes. Returns an
    // empty string only after shutdown() was called on this side. Throws
    // PipeClosedError at end of stream from the peer, PipeTimeoutError when
    // nothing arrived in time, PipeError on other failures.
    std::string read_some(std::size_t max, Timeout timeout = std::nullopt);

    // Reads exactly `n` bytes (n == 0 reads nothing). The time limit covers the
    // whole read. Throws as read_some; after a local shutdown() it throws
    // PipeClosedError. Bytes already read are dropped when it throws.
    std::string read_exact(std::size_t n, Timeout timeout = std::nullopt);

    // Ends both directions of the stream without releasing the socket; a
    // reader blocked in another thread wakes up. Safe to call at any time.
    void shutdown();
    // Releases the socket. Idempotent.
    void close();
    bool is_open() const { return fd_.load() >= 0; }
    bool was_shut_down() const { return shut_down_.load(); }

    // User id of the peer process (after connect / accept).
    unsigned peer_uid() const;

private:
    std::atomic<int> fd_{-1};
    std::atomic<bool> shut_down_{false};
};

}  // namespace platform
