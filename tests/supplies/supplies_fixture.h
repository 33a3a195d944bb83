#pragma once
// A running controller whose trips see scripted detection records: each
// fresh look at the screen takes the next queued record (none queued: an
// empty record). Input is read back as client points and key codes.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "game_variables/variables.h"

namespace supplies_test {

using engine_test::EngineHarness;
using platform::InputEvent;
using Point = std::pair<int, int>;

struct Box {
    std::string cls;
    int x = 0, y = 0;  // centre, client pixels
};

inline const std::vector<std::string>& class_names() {
    static const std::vector<std::string> names = {
        "gaming_tag", "close_left", "confirm", "cancel", "map", "lock", "sundries", "bf_icon", "dismantle",
        "red", "gray", "gray_circle", "bf_1", "bf_2", "bf_3", "enter_to_bf_1", "enter_to_bf_2", "enter_to_bf_3",
        "close_target"};
    return names;
}

inline DataDict dd(const std::vector<Box>& boxes) {
    DataDict d;
    for (const auto& n : class_names()) d.obj_name_obj_index_dict[n] = {};
    for (const Box& b : boxes) {
        const int i = d.obj_num++;
        d.cls_str_list.push_back(b.cls);
        d.obj_center_list.emplace_back(b.x, b.y);
        d.obj_x1_list.push_back(b.x - 5);
        d.obj_y1_list.push_back(b.y - 5);
        d.obj_x2_list.push_back(b.x + 5);
        d.obj_y2_list.push_back(b.y + 5);
        d.obj_name_obj_index_dict[b.cls].push_back(i);
    }
    return d;
}

struct Entry {
    bool has_img = false;
    std::string text;
    bool telegram = false;
};

// Key codes of the default bindings.
constexpr int kEsc = 27, kMap = 'M', kJump = 32, kBag = 'I', kSleep = 'L', kReturnScroll = '3';

class SuppliesTest : public ::testing::Test {
protected:
    EngineHarness h;
    std::deque<DataDict> frames;
    std::vector<Entry> entries;
    int looks = 0;

    void SetUp() override {
        std::ifstream in(std::string(DM_SOURCE_DIR) + "/data/static_cfg.json");
        h.set_static_cfg(nlohmann::json::parse(in));
        h.set_cfg("item_dict", {{"Base", "3"}, {"Blue", "1"}});
        h.rebuild_item_hotkeys();
        h.set_cfg("now_language", "en-US");
        h.set_cfg("is_telegram_id", false);  // entries stay local; the observer sees the flag
        h.set_running();
        Game_Ctrl& g = ctrl();
        g.telegram_msg_name = "bob";
        g.supplies_infer = [this] {
            ++looks;
            ctrl().img = cv::Mat(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
            ctrl().img_copy = ctrl().img.clone();
            if (frames.empty()) return dd({});
            DataDict d = frames.front();
            frames.pop_front();
            return d;
        };
        g.supplies_capture = [] { return cv::Mat(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0)); };
        g.supplies_entry_observer = [this](const std::optional<cv::Mat>& img, const std::string& s, bool tg) {
            entries.push_back({img.has_value() && !img->empty(), s, tg});
        };
        h.clear_records();
    }

    Game_Ctrl& ctrl() { return h.ctrl(); }
    void push(const std::vector<Box>& boxes, int times = 1) {
        for (int i = 0; i < times; ++i) frames.push_back(dd(boxes));
    }

    // Client points of every click, in order.
    std::vector<Point> clicks() {
        std::vector<Point> out;
        for (const InputEvent& e : h.events())
            if (e.kind == InputEvent::Kind::Click) out.emplace_back(e.to.x - ctrl().x1, e.to.y - ctrl().y1);
        return out;
    }
    std::vector<int> keys() {
        std::vector<int> out;
        for (const InputEvent& e : h.events())
            if (e.kind == InputEvent::Kind::KeyDown) out.push_back(e.vk_code);
        return out;
    }
    int drags() {
        int n = 0;
        for (const InputEvent& e : h.events())
            if (e.kind == InputEvent::Kind::Drag) ++n;
        return n;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& e : h.signals().of("set_label_log_Signal")) out.push_back(e.args.at(0));
        return out;
    }
    std::vector<std::string> stops() {
        std::vector<std::string> out;
        for (const auto& e : h.signals().of("stop_signal")) out.push_back(e.args.at(0));
        return out;
    }
    const Entry* entry_with(const std::string& text) const {
        for (const Entry& e : entries)
            if (e.text == text) return &e;
        return nullptr;
    }
    double total_sleep() {
        double s = 0;
        for (double d : h.clock().sleeps()) s += d;
        return s;
    }
    Point pt(const std::string& stem) {
        return {ctrl().static_cfg_int(stem + "_x"), ctrl().static_cfg_int(stem + "_y")};
    }
};

}  // namespace supplies_test
