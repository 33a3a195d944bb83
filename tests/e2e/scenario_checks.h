#pragma once
// Checks shared by the end-to-end scenarios.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scenario.h"

namespace e2e {

// `want` appears in `have` in this order (other entries may come between).
inline testing::AssertionResult in_order(const std::vector<std::string>& have, const std::vector<std::string>& want,
                                         const Scenario& s) {
    std::size_t i = 0;
    for (const auto& h : have)
        if (i < want.size() && h == want[i]) ++i;
    if (i == want.size()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected \"" << want[i] << "\" after \"" << (i ? want[i - 1] : "(start)")
                                       << "\" in the game journal\n"
                                       << s.story();
}

inline std::size_t count_of(const std::vector<std::string>& v, const std::string& x) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), x));
}

// Position of the first `x` in `v` (v.size() when absent).
inline std::size_t index_of(const std::vector<std::string>& v, const std::string& x) {
    return static_cast<std::size_t>(std::find(v.begin(), v.end(), x) - v.begin());
}

inline bool any_contains(const std::vector<std::string>& v, const std::string& part) {
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

inline bool telegram_has(const Scenario& s, const std::string& part) {
    const auto tg = s.telegram();
    return std::any_of(tg.begin(), tg.end(),
                       [&](const Scenario::TelegramRequest& r) { return r.text.find(part) != std::string::npos; });
}

// The program survived the session: no worker failure, the loop returned
// because the window closed.
inline void expect_program_healthy(const Scenario& s) {
    EXPECT_FALSE(s.program_failed()) << s.story();
    EXPECT_TRUE(s.loop_returned_cleanly()) << s.story();
}

// True the first time only: a scripted event that happens once.
struct Once {
    bool done = false;
    bool operator()() {
        if (done) return false;
        done = true;
        return true;
    }
};

// The user presses Stop once the character has farmed `seconds` at `point`
// with automatic combat on.
inline void stop_after_farming(Scenario& s, Place point, double seconds) {
    auto stopped = std::make_shared<bool>(false);
    s.on_tick = [&s, point, seconds, stopped](double) {
        auto& g = s.game();
        if (!*stopped && g.place == point && g.auto_on && s.ctrl().clock->now() - g.at_point_since > seconds) {
            *stopped = true;
            s.press_stop();
        }
    };
}

// Tower farming where the character stands, escaping by teleport scroll
// from attackers and alert targets.
inline void farm_tower_in_place(Scenario& s) {
    s.set("is_bf_farm", false);
    s.set("is_quellspire_farm", true);
    s.set("escape_method", 2);
    s.set("is_detect_atk_escape", true);
    s.set("is_auto_buy_water", false);
    s.set("is_bf_farm_start_directly", true);
    s.set("is_return_to_afk", false);
    s.set("is_detect_warning_escape", true);
    s.game().place = Place::Tower;
    s.game().at_point_since = 0.0;
}

}  // namespace e2e
