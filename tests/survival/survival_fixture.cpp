#include "survival_fixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "game_ctrl/run_report/log_viewer.h"
#include "game_variables/variables.h"

namespace survival_test {

namespace {

const std::vector<std::string> kClasses = {"gaming_tag", "close_left", "confirm",  "cancel",  "dead",
                                           "dead_icon",  "combat",     "under_attack", "warning", "map"};

}  // namespace

cv::Mat bar_frame(int cols, cv::Scalar bgr) {
    cv::Mat f(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
    if (cols > 0) cv::rectangle(f, cv::Rect(kBarX, kBarY, cols, kBarH), bgr, cv::FILLED);
    return f;
}

cv::Mat hp_frame(std::optional<int> hp) {
    if (!hp) return bar_frame(0);
    if (*hp >= 99) return bar_frame(kBarW);
    // Split column 154, 46 upper columns: each 2 dilated columns are one
    // percent above 76; the dilation adds one column to the painted fill.
    const int upper = 2 * (*hp - 76);
    return bar_frame(154 + upper - 1);
}

SurvivalTest::SurvivalTest() {
    h.set_running();
    Game_Ctrl& c = g();
    det = std::make_shared<engine_test::ScriptedDetector>(kClasses);
    c.detector = det;
    c.cls_map_list = kClasses;
    c.w_ratio = c.w / 640.0;
    c.h_ratio = c.h / 640.0;
    c.telegram_msg_name = "tester";
    c.state = "normal";
    c.bf_farm_state = "arrival";
    c.escape_cd_time = h.clock().now() - c.escape_cd;
    h.set_cfg("is_telegram_id", false);
    h.set_cfg("now_language", "en-US");
    h.set_cfg("escape_method", 1);
    h.set_cfg("is_return_to_afk", true);
    h.set_cfg("is_detect_HP", true);
    h.set_cfg("is_detect_atk_escape", false);
    h.set_cfg("slider_escape_HP", 80);
    h.set_cfg("slider_escape_return_delay", 0);
    h.set_static_cfg({{"HP_x1", kBarX}, {"HP_y1", kBarY}, {"HP_w", kBarW}, {"HP_h", kBarH}});
    h.vars().item_dict_mapping_hotkey = {{"Base", "3"}, {"TP", "4"}};
    h.desktop().set_frame_source([this](const platform::Rect&) { return hp_frame(screen_hp); });
    on_main_sleep(nullptr);
}

void SurvivalTest::on_main_sleep(std::function<void(double)> hook) {
    h.clock().set_on_sleep([this, hook = std::move(hook)](double s) {
        if (std::this_thread::get_id() != main_thread)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        else if (hook)
            hook(s);
    });
}

SurvivalTest::~SurvivalTest() { g().stop_escape_threads(); }

DataDict SurvivalTest::scene(const std::vector<Obj>& objs) const {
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

DataDict SurvivalTest::game_view(std::vector<Obj> extra) const {
    extra.insert(extra.begin(), Obj{"gaming_tag", 1200, 690});
    return scene(extra);
}

void SurvivalTest::push_fresh(const std::vector<Obj>& objs) {
    const Game_Ctrl& c = g();
    std::vector<engine_test::ScriptedDetector::Box> boxes;
    for (const auto& o : objs) {
        auto mx = [&](int v) { return static_cast<float>((v + 0.5) / c.w_ratio); };
        auto my = [&](int v) { return static_cast<float>((v + 0.5) / c.h_ratio); };
        boxes.push_back({o.cls, mx(o.x - 4), my(o.y - 4), mx(o.x + 4), my(o.y + 4)});
    }
    det->push(boxes);
}

std::vector<int> SurvivalTest::keys() const {
    std::vector<int> out;
    for (const auto& e : h.events())
        if (e.kind == platform::InputEvent::Kind::KeyDown) out.push_back(e.vk_code);
    return out;
}

int SurvivalTest::key_count(int vk) const {
    int n = 0;
    for (int k : keys()) n += k == vk;
    return n;
}

std::vector<Point> SurvivalTest::clicks() const {
    const Game_Ctrl& c = const_cast<engine_test::EngineHarness&>(h).ctrl();
    std::vector<Point> out;
    for (const auto& e : h.events())
        if (e.kind == platform::InputEvent::Kind::Click) out.emplace_back(e.to.x - c.x1, e.to.y - c.y1);
    return out;
}

std::vector<std::string> SurvivalTest::signal_texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& e : const_cast<engine_test::EngineHarness&>(h).signals().of(name))
        out.push_back(e.args.empty() ? std::string() : e.args.front());
    return out;
}

std::vector<std::string> SurvivalTest::log_texts() {
    std::vector<std::string> out;
    std::ifstream in(g().log_viewer().source_json_path());
    if (!in) return out;
    const auto j = nlohmann::ordered_json::parse(in, nullptr, false);
    if (j.is_discarded()) return out;
    for (const auto& [k, v] : j.items()) out.push_back(v.value("text", ""));
    return out;
}

std::optional<cv::Size> SurvivalTest::entry_image_size(const std::string& suffix) {
    const auto src = g().log_viewer().source_json_path();
    std::ifstream in(src);
    if (!in) return std::nullopt;
    const auto j = nlohmann::ordered_json::parse(in, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    for (const auto& [k, v] : j.items()) {
        const std::string text = v.value("text", "");
        if (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string img = v.value("img", "");
        if (img.empty()) return std::nullopt;
        const cv::Mat m = cv::imread((src.parent_path() / img).string());
        if (m.empty()) return std::nullopt;
        return m.size();
    }
    return std::nullopt;
}

bool SurvivalTest::threads_alive_within(std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (g().escape_threads_alive() <= n) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool SurvivalTest::threads_end_by_themselves() { return threads_alive_within(0); }

}  // namespace survival_test
