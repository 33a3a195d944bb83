#include "fake_game.h"

#include <algorithm>
#include <cmath>

namespace e2e {

namespace {

// Where things sit on the screen (client pixels).
const Box kGamingTag{"gaming_tag", 600, 690, 680, 715};
const Box kMapTag{"map", 560, 10, 720, 40};
const Box kAutoIcon{"", 1200, 600, 1240, 640};
const Box kCombat{"combat", 600, 300, 680, 340};
const Box kUnderAttack{"under_attack", 560, 90, 720, 110};
const Box kWarning{"warning", 80, 110, 120, 150};            // inside the left alert box
const Box kDead{"dead", 600, 480, 680, 520};
const Box kLeftSundries{"sundries", 60, 180, 140, 220};      // left list of the base
const Box kCampSundries{"sundries", 700, 200, 740, 240};     // the battlefield camp's shop
const Box kMenuBfIcon{"bf_icon", 980, 280, 1020, 320};       // right half of the menu
const Box kPilot{"", 600, 380, 680, 420};
const Box kWalkTarget{"target_with_close", 900, 100, 960, 130};
const Box kDungeonRed{"red", 1080, 280, 1120, 320};
const Box kDungeonGray{"gray", 1080, 380, 1120, 420};
const Box kDungeonGray2{"gray", 1080, 480, 1120, 520};  // EPIC_HS_90 shows two
const Box kBfTitle{"", 20, 20, 120, 50};
const Box kDeadIcon{"dead_icon", 300, 300, 340, 340};        // the death-penalty icon
const Box kQueueConfirm{"confirm", 600, 420, 680, 450};       // the battlefield queue's dialog
const Box kShopCancel{"cancel", 900, 640, 980, 670};           // the shop panel's own close button
constexpr int kMoveDx = 60, kMoveDy = 40, kMoveHalf = 20;
constexpr int kChromeBelowY = 120;  // clicks above this line on the map are buttons, not map points

Box with_cls(Box b, const std::string& cls) {
    b.cls = cls;
    return b;
}

bool near(std::pair<int, int> p, int x, int y, int tol = 6) {
    return std::abs(p.first - x) <= tol && std::abs(p.second - y) <= tol;
}

}  // namespace

const char* to_string(Place p) {
    switch (p) {
        case Place::BfSpawn: return "battlefield camp";
        case Place::BfZone: return "battlefield zone";
        case Place::BfPoint: return "battlefield farming point";
        case Place::Base: return "base";
        case Place::Shop: return "shop";
        case Place::ToPilot: return "way to the pilot";
        case Place::Dungeon: return "dungeon";
        case Place::DungeonPoint: return "dungeon farming point";
        case Place::Tower: return "tower";
    }
    return "?";
}

std::pair<int, int> GameLayout::pt(const std::string& name) const {
    return {static_cfg.at(name + "_x").get<int>(), static_cfg.at(name + "_y").get<int>()};
}

FakeGame::FakeGame(GameLayout layout) : layout_(std::move(layout)) {
    slot_counts = {{"1", 50}, {"2", 50}, {"HP", 99}};
}

std::vector<std::string> FakeGame::journal() const {
    std::lock_guard<std::recursive_mutex> lk(mu);
    return journal_;
}

int FakeGame::scroll_keys() const {
    std::lock_guard<std::recursive_mutex> lk(mu);
    return scroll_keys_;
}

void FakeGame::note(const std::string& what) {
    std::lock_guard<std::recursive_mutex> lk(mu);
    if (journal_.empty() || journal_.back() != what) journal_.push_back(what);
}

bool FakeGame::at_farming_place() const {
    return place == Place::BfSpawn || place == Place::BfZone || place == Place::BfPoint || place == Place::Dungeon ||
           place == Place::DungeonPoint || place == Place::Tower;
}

void FakeGame::set_place(Place p, double now) {
    place = p;
    const bool at_point = p == Place::BfPoint || p == Place::DungeonPoint || p == Place::Tower;
    at_point_since = at_point ? now : -1.0;
    if (!at_point) auto_on = false;  // the game drops automatic combat on every move
}

void FakeGame::teleport_to_base(const char* why, double now) {
    set_place(Place::Base, now);
    map_open = bookmark_open = menu_open = dungeon_menu = false;
    walking = false;
    destination.reset();
    attacked = alert = false;
    hp = 100;  // the base heals
    note(why);
}

void FakeGame::restock() {
    for (auto& [slot, n] : slot_counts) n = 99;
    ++purchases;
    note("bought supplies");
}

void FakeGame::key(int vk, double now) {
    std::lock_guard<std::recursive_mutex> lk(mu);
    now_ = now;
    if (vk == layout_.vk_base || vk == layout_.vk_tp) ++scroll_keys_;
    if (vk == layout_.vk_map) {
        map_open = !map_open;
        bookmark_open = false;
        if (map_open) note("map opened");
    } else if (vk == layout_.vk_esc) {
        if (bookmark_open)
            bookmark_open = false;
        else if (map_open)
            map_open = false;
        else if (menu_open)
            menu_open = false;
    } else if (vk == layout_.vk_auto) {
        if (auto_key_ignored) {
            note("automatic combat key ignored");
        } else if (at_farming_place() && !dead) {
            auto_on = !auto_on;
            note(auto_on ? "automatic combat on" : "automatic combat off");
        }
    } else if ((vk == layout_.vk_base || vk == layout_.vk_tp) && scrolls_blocked) {
        note("scroll did nothing");
    } else if (vk == layout_.vk_base) {
        if (!dead && place != Place::Base && place != Place::Shop && place != Place::ToPilot) {
            --slot_counts["2"];
            teleport_to_base("return scroll to base", now);
        }
    } else if (vk == layout_.vk_tp) {
        if (!dead && (attacked || alert)) {
            --slot_counts["1"];
            attacked = alert = false;
            note("teleport scroll");
        }
    }
}

void FakeGame::click(int x, int y, double now) {
    std::lock_guard<std::recursive_mutex> lk(mu);
    now_ = now;
    const std::pair<int, int> p{x, y};
    if (dead) {
        if (kDead.contains(x, y)) {
            dead = false;
            teleport_to_base("resurrected at base", now);
            penalty_icon_shown = death_penalty_icon;
        }
        return;
    }
    if (bookmark_open) {
        for (int row = 0; row < 8; ++row) {
            const auto rp = layout_.pt("bookmark_" + std::to_string(row));
            const int off = layout_.static_cfg.value("bookmark_y_offset", 0);
            if (near(rp, x, y) || near({rp.first, rp.second + off}, x, y)) bookmark_row = row;
        }
        if (near(layout_.pt("tp_bookmark_confirm"), x, y) && bookmark_row >= 0) {
            note("bookmark teleport row " + std::to_string(bookmark_row));
            const bool in_dungeon = place == Place::Dungeon || place == Place::DungeonPoint;
            set_place(in_dungeon ? Place::Dungeon : Place::BfZone, now);
            relay_pending = relay_leg && !in_dungeon;
            map_open = bookmark_open = false;
            walking = false;
            destination.reset();
            bookmark_row = -1;
        }
        return;
    }
    if (map_open) {
        const auto bp = layout_.pt("bookmark");
        const int time_off = layout_.static_cfg.value("bookmark_y_offset", 0);
        if (near(bp, x, y) || near({bp.first, bp.second + time_off}, x, y)) {
            bookmark_open = true;
            bookmark_row = -1;
            return;
        }
        if (destination && !walking) {
            const Box move{"move", destination->first + kMoveDx - kMoveHalf, destination->second + kMoveDy - kMoveHalf,
                           destination->first + kMoveDx + kMoveHalf, destination->second + kMoveDy + kMoveHalf};
            if (move.contains(x, y)) {
                walking = true;
                walking_to_relay = relay_pending;
                relay_pending = false;
                walk_end = now + (walking_to_relay ? relay_seconds : walk_seconds);
                note(walking_to_relay ? "move order to the relay" : "move order");
                return;
            }
        }
        if (y > kChromeBelowY && !walking && at_farming_place()) destination = p;
        return;
    }
    // Game view.
    if (penalty_icon_shown && kDeadIcon.contains(x, y)) {
        penalty_icon_shown = false;
        note("death penalty icon cleared");
        return;
    }
    if (near(layout_.pt("menu"), x, y)) {
        if (place == Place::Base || place == Place::Shop) menu_open = true;
        return;
    }
    if (menu_open) {
        if (kMenuBfIcon.contains(x, y)) {
            menu_open = false;
            set_place(Place::ToPilot, now);
            pilot_ready_at = now + pilot_seconds;
            note("menu: battlefield");
        } else if (near(layout_.pt("menu_dungeon"), x, y)) {
            menu_open = false;
            dungeon_menu = true;
            note("menu: dungeon");
        }
        return;
    }
    if (dungeon_menu) {
        if (near({715, 450}, x, y)) {
            dungeon_menu = false;
            set_place(Place::Dungeon, now);
            note("entered dungeon");
        }
        return;
    }
    if (place == Place::Base && kLeftSundries.contains(x, y) && shop_walk_end < 0) {
        shop_walk_end = now + shop_walk_seconds;
        note("walking to the shop");
        return;
    }
    if (place == Place::Shop && (near(layout_.pt("purchase"), x, y) || near(layout_.pt("purchase_all"), x, y))) {
        if (slot_counts["HP"] < 99 || slot_counts["1"] < 99 || slot_counts["2"] < 99) restock();
        return;
    }
    if (place == Place::ToPilot && pilot_ready_at >= 0 && now >= pilot_ready_at && kPilot.contains(x, y) &&
        queue_seconds > 0) {
        pilot_ready_at = -1.0;
        queue_until = now + queue_seconds;
        note("battlefield full: queue");
        return;
    }
    if (place == Place::ToPilot && pilot_ready_at >= 0 && now >= pilot_ready_at && kPilot.contains(x, y)) {
        pilot_ready_at = -1.0;
        set_place(Place::BfSpawn, now);
        note("entered battlefield");
        return;
    }
}

void FakeGame::wheel(double now) {
    std::lock_guard<std::recursive_mutex> lk(mu);
    now_ = now;
    bookmark_open = false;  // the map zooms; the bookmark list goes
}

void FakeGame::drag(int dx, int dy, double now) {
    std::lock_guard<std::recursive_mutex> lk(mu);
    now_ = now;
    ++drags;
    last_drag = {dx, dy};
}

void FakeGame::advance(double now) {
    std::lock_guard<std::recursive_mutex> lk(mu);
    now_ = now;
    if (walking && walking_to_relay && now >= walk_end) {
        walking = walking_to_relay = false;
        destination.reset();
        note("reached the relay");
    }
    if (walking && now >= walk_end) {
        walking = false;
        destination.reset();
        set_place(place == Place::Dungeon ? Place::DungeonPoint : Place::BfPoint, now);
        note("arrived at farming point");
    }
    if (queue_until >= 0 && now >= queue_until) {
        queue_until = -1.0;
        set_place(Place::BfSpawn, now);
        note("entered battlefield");
    }
    if (shop_walk_end >= 0 && now >= shop_walk_end) {
        shop_walk_end = -1.0;
        if (place == Place::Base) {
            set_place(Place::Shop, now);
            note("reached the shop");
        }
    }
    if (script) script(*this, now);
}

std::vector<Box> FakeGame::scene() const {
    std::lock_guard<std::recursive_mutex> lk(mu);
    std::vector<Box> out;
    if (now_ < blank_until) return out;
    const bool in_bf = place == Place::BfSpawn || place == Place::BfZone || place == Place::BfPoint;
    const bool in_dungeon = place == Place::Dungeon || place == Place::DungeonPoint;
    if (map_open) {
        out.push_back(kMapTag);
        if (in_bf) out.push_back(with_cls(kBfTitle, layout_.bf_title));
        if (in_dungeon) {
            out.push_back(kDungeonRed);
            out.push_back(kDungeonGray);
            if (dungeon == "EPIC_HS_90") out.push_back(kDungeonGray2);
        }
        if (walking && !walk_marker_missed) out.push_back(kWalkTarget);
        if (destination && !walking)
            out.push_back({"move", destination->first + kMoveDx - kMoveHalf, destination->second + kMoveDy - kMoveHalf,
                           destination->first + kMoveDx + kMoveHalf, destination->second + kMoveDy + kMoveHalf});
        return out;
    }
    out.push_back(kGamingTag);
    if (penalty_icon_shown) out.push_back(kDeadIcon);
    if (dead) {
        out.push_back(kDead);
        return out;
    }
    switch (place) {
        case Place::Base:
            if (shop_walk_end < 0 || now_ < shop_walk_end) out.push_back(kLeftSundries);
            if (menu_open) out.push_back(kMenuBfIcon);
            return out;
        case Place::Shop:
            // The shop's panel, with its own cancel button, until the menu covers it.
            if (menu_open) out.push_back(kMenuBfIcon);
            else out.push_back(kShopCancel);
            return out;
        case Place::ToPilot:
            if (queue_until >= 0) out.push_back(kQueueConfirm);
            if (pilot_ready_at >= 0 && now_ >= pilot_ready_at) out.push_back(with_cls(kPilot, layout_.pilot_cls));
            return out;
        case Place::BfSpawn:
            out.push_back(kCampSundries);
            break;
        default:
            break;
    }
    out.push_back(with_cls(kAutoIcon, auto_on ? "auto_on" : "auto_off"));
    if (attacked) {
        out.push_back(kCombat);
        out.push_back(kUnderAttack);
    }
    if (alert) out.push_back(kWarning);
    return out;
}

cv::Mat FakeGame::render() {
    std::lock_guard<std::recursive_mutex> lk(mu);
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
    const auto& t = layout_.static_cfg;
    paint_hp(frame, t.at("HP_x1").get<int>(), t.at("HP_y1").get<int>(), t.at("HP_w").get<int>(),
             t.at("HP_h").get<int>(), hp);
    const int wh = t.at("water_h").get<int>();
    for (const auto& [slot, n] : slot_counts) {
        const std::string key = "water_" + slot;
        if (!t.contains(key + "_x")) continue;
        paint_count(frame, t.at(key + "_x").get<int>(), t.at(key + "_y").get<int>(), wh, std::to_string(std::max(n, 0)));
    }
    last_scene_ = scene();
    return frame;
}

std::vector<Box> FakeGame::last_scene() const {
    std::lock_guard<std::recursive_mutex> lk(mu);
    return last_scene_;
}

void paint_count(cv::Mat& frame, int x, int y, int h, const std::string& text) {
    int col = x;
    for (char c : text) {
        const int idx = c == 'N' ? 11 : c - '0' + 1;
        const auto v = static_cast<uchar>(std::lround(idx * 255.0 / 11.0));
        const cv::Rect r = cv::Rect(col, y, 1, h) & cv::Rect(0, 0, frame.cols, frame.rows);
        if (!r.empty()) frame(r).setTo(cv::Scalar(v, v, v));
        col += 2;
    }
}

void paint_hp(cv::Mat& frame, int x, int y, int w, int h, int percent) {
    const int filled = w * std::clamp(percent, 0, 100) / 100;
    const cv::Rect r = cv::Rect(x, y, filled, h) & cv::Rect(0, 0, frame.cols, frame.rows);
    if (!r.empty()) frame(r).setTo(cv::Scalar(40, 40, 200));
}

}  // namespace e2e
