#pragma once
// Control-flow signals of the engine's loops. They deliberately do not derive
// from std::exception, so a `catch (const std::exception&)` guard never
// swallows them; catch them by type where the loop begins.
#include <string>
#include <utility>

class BreakLoopException {
public:
    BreakLoopException() = default;
    explicit BreakLoopException(std::string what) : what_(std::move(what)) {}
    const std::string& what() const noexcept { return what_; }
private:
    std::string what_;
};

class ContinueLoopException {
public:
    ContinueLoopException() = default;
    explicit ContinueLoopException(std::string what) : what_(std::move(what)) {}
    const std::string& what() const noexcept { return what_; }
private:
    std::string what_;
};
