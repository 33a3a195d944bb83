#include "farm_fixture.h"

#include <fstream>
#include <functional>
#include <map>
#include <ostream>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "game_ctrl/run_report/log_viewer.h"
#include "game_variables/variables.h"

namespace farm_test {

namespace {

const std::vector<std::string> kClasses = {
    "gaming_tag", "map",   "lock",  "auto_on",    "auto_off",  "close_left", "close_target", "target_with_close",
    "collapse",   "move",  "bf_1",  "bf_2",       "bf_3",      "bf_4",       "bf_5",         "red",
    "blue_house", "blue_wind", "gray", "dead",   "combat",    "under_attack", "warning",     "confirm",
    "cancel"};

}  // namespace

void PrintTo(const Act& a, std::ostream* os) {
    switch (a.kind) {
        case Act::Key: *os << "key(" << a.vk << ")"; break;
        case Act::Click: *os << "click(" << a.at.first << "," << a.at.second << ")"; break;
        case Act::Drag:
            *os << "drag(" << a.from.first << "," << a.from.second << " -> " << a.at.first << "," << a.at.second
                << ")";
            break;
        case Act::Wheel: *os << "wheel(" << a.vk << ")"; break;
    }
}

Act key(int vk) { return Act{Act::Key, vk, {}, {}}; }
Act click(int x, int y) { return Act{Act::Click, 0, {x, y}, {}}; }
Act drag(Point from, Point to) { return Act{Act::Drag, 0, to, from}; }

FarmTest::FarmTest() {
    h.set_running();
    Game_Ctrl& c = h.ctrl();
    det = std::make_shared<engine_test::ScriptedDetector>(kClasses);
    c.detector = det;
    c.cls_map_list = kClasses;
    c.w_ratio = c.w / 640.0;
    c.h_ratio = c.h / 640.0;
    c.wait_time = 0.4;
    c.telegram_msg_name = "tester";
    h.desktop().set_frame_source(
        [](const platform::Rect& r) { return cv::Mat(r.height(), r.width(), CV_8UC3, cv::Scalar(0, 0, 0)); });
    h.set_cfg("is_telegram_id", false);
    h.set_cfg("now_language", "en-US");

    nlohmann::json t = {{"bookmark_x", kBookmark.first},
                        {"bookmark_y", kBookmark.second},
                        {"bookmark_y_offset", kBookmarkYOffset},
                        {"tp_bookmark_confirm_x", kConfirm.first},
                        {"tp_bookmark_confirm_y", kConfirm.second},
                        {"bf_map_collapse_x", kCollapse.first},
                        {"bf_map_collapse_y", kCollapse.second},
                        {"EPIC_HS_90_walk_sec", 12}};
    for (int i = 0; i < 8; ++i) {
        t["bookmark_" + std::to_string(i) + "_x"] = row(i).first;
        t["bookmark_" + std::to_string(i) + "_y"] = row(i).second;
    }
    for (const char* m : {"EPIC_HS_90_0", "EPIC_HS_90_0_private", "EPIC_HS_90_1", "EPIC_HS_90_1_private"}) {
        const std::string p = m;
        t[p + "_first_point_x"] = 400;
        t[p + "_first_point_y"] = 300;
        t[p + "_click_move_point_x"] = 1000;
        t[p + "_click_move_point_y"] = 620;
        t[p + "_cancel_move_point_x"] = 1060;
        t[p + "_cancel_move_point_y"] = 620;
    }
    h.set_static_cfg(t);
}

DataDict FarmTest::scene(const std::vector<Obj>& objs) {
    DataDict d;
    for (const auto& n : kClasses) d.obj_name_obj_index_dict[n];
    for (const auto& o : objs) {
        d.obj_name_obj_index_dict[o.cls].push_back(d.obj_num++);
        d.cls_str_list.push_back(o.cls);
        d.obj_x1_list.push_back(o.x - 4);
        d.obj_y1_list.push_back(o.y - 4);
        d.obj_x2_list.push_back(o.x + 4);
        d.obj_y2_list.push_back(o.y + 4);
        d.obj_center_list.emplace_back(o.x, o.y);
    }
    return d;
}

void FarmTest::push_fresh(const std::vector<Obj>& objs) {
    // Model-space boxes whose scaled, truncated edges land on centre +- 4.
    Game_Ctrl& c = h.ctrl();
    std::vector<engine_test::ScriptedDetector::Box> boxes;
    for (const auto& o : objs) {
        auto mx = [&](int v) { return static_cast<float>((v + 0.5) / c.w_ratio); };
        auto my = [&](int v) { return static_cast<float>((v + 0.5) / c.h_ratio); };
        boxes.push_back({o.cls, mx(o.x - 4), my(o.y - 4), mx(o.x + 4), my(o.y + 4)});
    }
    det->push(boxes);
}

std::vector<Act> FarmTest::acts() {
    Game_Ctrl& c = h.ctrl();
    std::vector<Act> out;
    for (const auto& e : h.events()) {
        using K = platform::InputEvent::Kind;
        if (e.kind == K::KeyDown) out.push_back(key(e.vk_code));
        if (e.kind == K::Click) out.push_back(click(e.to.x - c.x1, e.to.y - c.y1));
        if (e.kind == K::Drag)
            out.push_back(drag({e.from.x - c.x1, e.from.y - c.y1}, {e.to.x - c.x1, e.to.y - c.y1}));
        if (e.kind == K::Wheel) out.push_back(Act{Act::Wheel, e.amount, {}, {}});
    }
    return out;
}

namespace {

struct ActSpan {
    Act::Kind kind;
    double start, last;  // first and last event of the act
};

std::vector<ActSpan> act_spans(const std::vector<platform::InputEvent>& events) {
    using K = platform::InputEvent::Kind;
    std::vector<ActSpan> out;
    double pending_move = -1.0;  // a pointer move that opens a click
    for (const auto& e : events) {
        switch (e.kind) {
            case K::MoveTo: pending_move = e.time; break;
            case K::Click:
                out.push_back({Act::Click, pending_move >= 0 ? pending_move : e.time, e.time});
                pending_move = -1.0;
                break;
            case K::KeyDown: out.push_back({Act::Key, e.time, e.time}); break;
            case K::KeyUp:
                if (!out.empty() && out.back().kind == Act::Key) out.back().last = e.time;
                break;
            case K::Drag: out.push_back({Act::Drag, e.time, e.time + e.duration}); break;
            case K::Wheel: out.push_back({Act::Wheel, e.time, e.time}); break;
            default: break;
        }
    }
    return out;
}

}  // namespace

std::vector<double> FarmTest::waits_between_acts() {
    // Each kind's own pause after its last event, measured once on this clock.
    const auto events = h.events();
    std::map<Act::Kind, double> tail;
    const auto measure = [&](Act::Kind kind, const std::function<void()>& act) {
        h.clear_records();
        const double t0 = h.clock().now();
        act();
        const auto spans = act_spans(h.events());
        tail[kind] = spans.empty() ? 0.0 : h.clock().now() - t0 - (spans.back().last - spans.front().start);
    };
    Game_Ctrl& c = h.ctrl();
    measure(Act::Click, [&] { c.mouse_click_left({5, 5}); });
    measure(Act::Key, [&] { c.press_esc(); });
    measure(Act::Wheel, [&] { c.mouse_scroll("down", 1); });
    h.clear_records();

    const auto spans = act_spans(events);
    std::vector<double> out;
    for (std::size_t i = 1; i < spans.size(); ++i)
        out.push_back(spans[i].start - spans[i - 1].last - tail[spans[i - 1].kind]);
    return out;
}

std::vector<std::string> FarmTest::log_texts() {
    std::vector<std::string> out;
    std::ifstream in(h.ctrl().log_viewer().source_json_path());
    if (!in) return out;
    const auto j = nlohmann::ordered_json::parse(in, nullptr, false);
    if (j.is_discarded()) return out;
    for (const auto& [k, v] : j.items()) out.push_back(v.value("text", ""));
    return out;
}

}  // namespace farm_test
