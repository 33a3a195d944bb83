#pragma once
// A walking key held down for as long as the guard lives. The key goes down
// in the constructor and up in release() or, at the latest, in the
// destructor, so a stop (BreakLoopException) in the middle of a walk never
// leaves the character walking.
#include <optional>

#include "platform/types.h"

class Game_Ctrl;

class KeyHold {
public:
    enum class Direction { Forward, Backward };

    KeyHold(Game_Ctrl& ctrl, Direction direction, std::optional<platform::WindowId> hwnd = std::nullopt);
    ~KeyHold();
    KeyHold(const KeyHold&) = delete;
    KeyHold& operator=(const KeyHold&) = delete;

    // Releases the key now; errors pass to the caller. Does nothing the
    // second time.
    void release();
    bool held() const { return held_; }

private:
    Game_Ctrl& ctrl_;
    Direction direction_;
    std::optional<platform::WindowId> hwnd_;
    bool held_ = false;
};
