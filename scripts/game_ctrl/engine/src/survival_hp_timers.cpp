// The HP bar reading and the four hotkey rules (two on low HP, two on a
// fixed interval).
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

// Only the part of the bar from 77 % up is measured.
constexpr int kLowestHpPercent = 77;
// Result of a bar that cannot be read: high enough to trigger no escape.
constexpr int kUnreadableHp = 99;
// Band of the bar that is read: rows 5..10, averaged over 6 rows.
constexpr int kFirstRow = 5;
constexpr int kRowCount = 6;
// Fewer set columns than this in the band: no bar on screen.
constexpr int kMinBarWidth = 10;
constexpr double kRulePause = 0.3;

const cv::Scalar kRedLow(20, 20, 130), kRedHigh(68, 88, 255);
const cv::Scalar kWhiteLow(200, 210, 215), kWhiteHigh(245, 245, 250);

}  // namespace

// ---------------------------------------------------------------------------
// HP bar reading
// ---------------------------------------------------------------------------

std::optional<int> Game_Ctrl::read_HP_percent(const cv::Mat& frame) {
    // A broken static table is not a reading failure: it passes up.
    const int bx = static_cfg_int("HP_x1");
    const int by = static_cfg_int("HP_y1");
    const int bw = static_cfg_int("HP_w");
    const int bh = static_cfg_int("HP_h");
    // Column of the box where the 77 % part of the bar begins.
    const int split = static_cast<int>(bw * kLowestHpPercent / 100.0);
    const int HP_num_max = bw - split;

    auto label = [this](const std::string& text) {
        if (main_ui_signal) main_ui_signal->set_label_HP(text);
    };

    try {
        const bool zh = vars.cfg_get<std::string>("now_language") == "zh-TW";
        if (frame.empty()) throw std::runtime_error("no frame");
        if (frame.type() != CV_8UC3) throw std::runtime_error("frame is not an 8-bit BGR image");
        if (bw <= 0 || bh <= 0 || HP_num_max <= 0) throw std::runtime_error("HP bar box has no size");

        // The box, cut at the frame's edges.
        const cv::Rect box(bx, by, bw, bh);
        const cv::Rect vis = box & cv::Rect(0, 0, frame.cols, frame.rows);
        if (vis.empty()) throw std::runtime_error("HP bar box lies outside the frame");
        const cv::Mat crop = frame(vis).clone();
        vars.img_cv2_HP.set(std::make_shared<const cv::Mat>(crop.clone()));
        if (main_ui_signal) main_ui_signal->set_label_img_HP();

        cv::Mat mask_red, mask_white, mask_combined, dilated;
        cv::inRange(crop, kRedLow, kRedHigh, mask_red);
        cv::inRange(crop, kWhiteLow, kWhiteHigh, mask_white);
        cv::bitwise_or(mask_red, mask_white, mask_combined);
        // Pixels beyond the crop count as unset (constant border of dilate).
        cv::dilate(mask_combined, dilated, cv::Mat::ones(3, 3, CV_8U), cv::Point(-1, -1), 1);

        // Rows and columns are those of the whole box; the crop may start
        // inside it when the box reaches past the frame's left or top edge.
        const int dx = vis.x - bx;
        const int dy = vis.y - by;
        const int r0 = std::clamp(kFirstRow - dy, 0, dilated.rows);
        const int r1 = std::clamp(kFirstRow + kRowCount - dy, 0, dilated.rows);
        const int c0 = std::clamp(split - dx, 0, dilated.cols);
        int band_all = 0, band_upper = 0;
        if (r1 > r0) {
            band_all = cv::countNonZero(dilated.rowRange(r0, r1));
            if (dilated.cols > c0) band_upper = cv::countNonZero(dilated(cv::Range(r0, r1), cv::Range(c0, dilated.cols)));
        }
        const int total_HP_num = band_all / kRowCount;
        const double HP_num = static_cast<double>(band_upper) / kRowCount;
        int now_HP_percent = static_cast<int>(HP_num / HP_num_max * (100 - kLowestHpPercent) + kLowestHpPercent - 1);
        now_HP_percent = std::clamp(now_HP_percent, kLowestHpPercent - 1, kUnreadableHp);

        if (total_HP_num < kMinBarWidth) {
            // No bar on screen: say so instead of showing a made-up value.
            label(zh ? "HP : 讀不到血條" : "HP : bar not found");
            if (HP_bar_readable) logger.warning("讀不到血條 (HP bar not found), HP 以 99 計");
            HP_bar_readable = false;
            return std::nullopt;
        }
        if (!HP_bar_readable) logger.info("血條恢復讀取 (HP bar found again)");
        HP_bar_readable = true;

        if (now_HP_percent <= kLowestHpPercent)
            label((zh ? "血量低於 " : "HP below ") + std::to_string(kLowestHpPercent) + "%");
        else
            label("HP : " + std::to_string(now_HP_percent) + "%");
        return now_HP_percent;
    } catch (const std::exception& e) {
        logger.error(std::string("detect_HP_MP error: ") + e.what());
        label("HP : Error");
        HP_bar_readable = false;
        return std::nullopt;
    }
}

int Game_Ctrl::detect_HP_MP(const cv::Mat& frame) { return read_HP_percent(frame).value_or(kUnreadableHp); }

// ---------------------------------------------------------------------------
// Hotkey rules
// ---------------------------------------------------------------------------

// A close button in the top-left corner: a full-window panel covers the view.
bool Game_Ctrl::panel_covers_view(const DataDict& d) {
    for (int i : d.indices("close_left")) {
        if (i < 0 || static_cast<std::size_t>(i) >= d.obj_center_list.size()) continue;
        const auto& c = d.obj_center_list[static_cast<std::size_t>(i)];
        if (c.first < 40 && c.second < 100) return true;
    }
    return false;
}

bool Game_Ctrl::plain_game_view(const DataDict& d) {
    const auto has = [&d](const char* cls) {
        return std::find(d.cls_str_list.begin(), d.cls_str_list.end(), cls) != d.cls_str_list.end();
    };
    return has("gaming_tag") && !has("confirm") && !has("cancel");
}

namespace {

// The gate of the four rules: the plain game view at the farming spot.
bool hotkey_gate_open(const Game_Ctrl& g, const DataDict& d) {
    if (g.state != "normal") return false;
    if (Game_Ctrl::panel_covers_view(d)) return false;
    return Game_Ctrl::plain_game_view(d) && g.bf_farm_state == "arrival";
}

void hp_rule(Game_Ctrl& g, const DataDict& d, const std::string& hotkey, int threshold) {
    if (!hotkey_gate_open(g, d)) return;
    const int reading = g.detect_HP_MP(g.img_copy);
    if (reading < threshold) {
        g.logger.info("HP 低於 " + std::to_string(threshold) + ", 按下快捷鍵 " + hotkey);
        g.press_hotkey(hotkey);
        g.check_breakloop(kRulePause);
    }
}

void interval_rule(Game_Ctrl& g, const DataDict& d, const std::string& hotkey, int interval, double& last_press) {
    if (!hotkey_gate_open(g, d)) return;
    if (g.clock->now() - last_press >= interval) {
        g.press_hotkey(hotkey);
        last_press = g.clock->now();
        g.check_breakloop(kRulePause);
    }
}

}  // namespace

void Game_Ctrl::HP_low_click_num_func(const DataDict& data_dict) {
    hp_rule(*this, data_dict, HP_low_click_hotkey, HP_low_click_num_percent);
}

void Game_Ctrl::HP_low_click_num_func_2(const DataDict& data_dict) {
    hp_rule(*this, data_dict, HP_low_click_hotkey_2, HP_low_click_num_percent_2);
}

void Game_Ctrl::fixed_interval_click_num_func(const DataDict& data_dict) {
    interval_rule(*this, data_dict, fixed_interval_click_hotkey, fixed_interval_click_num_time,
                  fixed_interval_click_num_time_now);
}

void Game_Ctrl::fixed_interval_click_num_func_2(const DataDict& data_dict) {
    interval_rule(*this, data_dict, fixed_interval_click_hotkey_2, fixed_interval_click_num_2_time,
                  fixed_interval_click_num_2_time_now);
}

int Game_Ctrl::fixed_interval_seconds(int raw) {
    if (raw <= 1) return 1;
    if (raw <= 60) return raw;
    return (raw - 59) * 60;
}
