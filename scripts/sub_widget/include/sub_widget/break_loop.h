#pragma once
// The dialog module's stop request for a worker. Unlike the engine's loop
// exceptions it derives from std::exception, so a general handler catches it
// too: every handler that must tell it apart from errors catches it first.
#include <exception>
#include <string>

namespace sub_widget {

class BreakLoopException : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

// True when the exception being handled (call inside a catch block) is a
// stop request of any module: its printed form (type name and message)
// names "BreakLoopException".
bool current_is_break_loop();

}  // namespace sub_widget
