#pragma once
// Errors of the local pipe layer. PipeError is a failed system call and
// carries its error number, the name of the call and the system's message;
// the two subclasses name the cases callers treat on their own.
#include <stdexcept>
#include <string>

namespace platform {

class PipeError : public std::runtime_error {
public:
    PipeError(int code, std::string call, std::string message);
    int code() const noexcept { return code_; }
    const std::string& call() const noexcept { return call_; }
    const std::string& message() const noexcept { return message_; }

private:
    int code_;
    std::string call_;
    std::string message_;
};

// The peer ended the stream (end of file before the requested bytes arrived).
class PipeClosedError : public PipeError {
public:
    PipeClosedError(std::string call, std::size_t received, std::size_t wanted);
    std::size_t received() const noexcept { return received_; }
    std::size_t wanted() const noexcept { return wanted_; }

private:
    std::size_t received_;
    std::size_t wanted_;
};

// A read or an accept did not complete within its time limit.
class PipeTimeoutError : public PipeError {
public:
    PipeTimeoutError(std::string call, std::size_t received, std::size_t wanted);
    std::size_t received() const noexcept { return received_; }

private:
    std::size_t received_;
};

// Builds a PipeError from errno (or `code`) for the named call.
[[noreturn]] void throw_pipe_error(const std::string& call, int code);

}  // namespace platform
