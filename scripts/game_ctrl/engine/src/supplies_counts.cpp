// Quick-slot count reading and the restock trigger: the digit model reads the
// numbers under the quick-slot icons, a vote per item kind decides a
// shortage, and a shortage sends the character home to restock.
#include <algorithm>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/identity.h"
#include "game_ctrl/digit_reader.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "image_files/image_files.h"
#include "signal/main_ui_signal.h"

namespace {

bool is_expanded_slot(const std::string& slot) {
    return slot == "expanded_1" || slot == "expanded_2" || slot == "expanded_3" || slot == "expanded_4";
}

// Count area of one slot, clipped to the frame; empty when nothing is left.
cv::Mat crop_count_area(const cv::Mat& frame, int x, int y, int w, int h, int resize_w, int resize_h) {
    if (frame.empty() || w <= 0 || h <= 0 || resize_w <= 0 || resize_h <= 0) return {};
    const cv::Rect area = cv::Rect(x, y, w, h) & cv::Rect(0, 0, frame.cols, frame.rows);
    if (area.width <= 0 || area.height <= 0) return {};
    return DigitReader::prepare_crop(frame, area.x, area.y, area.width, area.height, resize_w, resize_h);
}

void show_slot_text(Main_UI_Signal* sig, const std::string& slot, const std::string& text) {
    if (!sig) return;
    if (slot == "HP") {
        sig->set_label_HP_detect(text);
        return;
    }
    if (slot.size() == 1 && slot[0] >= '1' && slot[0] <= '8') sig->set_label_n_detect(slot[0] - '0', text);
}

struct ItemRule {
    const char* kind;
    int Game_Ctrl::*min;
    std::vector<int> Game_Ctrl::*vote;
    const char* zh_label;
    const char* en_label;
};

const ItemRule kItemRules[] = {
    {"HP", &Game_Ctrl::HP_min, &Game_Ctrl::HP_num_list, "血瓶剩 ", " (HP remaining "},
    {"Blue", &Game_Ctrl::Blue_min, &Game_Ctrl::Blue_num_list, "藍水剩 ", " (Blue remaining "},
    {"White", &Game_Ctrl::White_min, &Game_Ctrl::White_num_list, "白水剩 ", " (White remaining "},
    {"TP", &Game_Ctrl::TP_min, &Game_Ctrl::TP_num_list, "瞬間移動卷軸剩 ", " (TP remaining "},
    {"Base", &Game_Ctrl::Base_min, &Game_Ctrl::Base_num_list, "回城卷軸剩 ", " (Base remaining "},
};

}  // namespace

int Game_Ctrl::parse_water_count(const std::string& text) {
    // At most 9 digits after the leading zeros: always fits an int.
    constexpr std::size_t kMaxDigits = 9;
    if (text.empty()) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    if (text.size() - first > kMaxDigits) return -1;
    int value = 0;
    for (std::size_t i = first; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
    return value;
}

std::string Game_Ctrl::digit_detect(const cv::Mat& img_cv2) {
    if (!digit_reader) throw std::logic_error("digit_detect: the digit model is not loaded");
    return digit_reader->digit_detect(img_cv2);
}

Game_Ctrl::WaterCounts Game_Ctrl::detect_water_num() {
    const int resize_w = static_cfg_int("water_resize_w");
    const int resize_h = static_cfg_int("water_resize_h");
    const int water_w = static_cfg_int("water_w");
    const int water_h = static_cfg_int("water_h");
    const bool debug = identity::build_switch(&identity::Tamsell::IS_DEBUG, false);

    auto read_one = [&](const std::string& slot, int x, int y) {
        const cv::Mat crop = crop_count_area(img, x, y, water_w, water_h, resize_w, resize_h);
        if (debug && !crop.empty()) {
            std::error_code ec;
            std::filesystem::create_directories("temp", ec);
            image_files::imwrite("temp/" + std::string(slot == "HP" ? "HP" : "water_" + slot) + ".jpg", crop);
        }
        // An area entirely outside the frame has nothing to read.
        const std::string text = crop.empty() ? std::string() : digit_detect(crop);
        show_slot_text(main_ui_signal, slot, text);
        return parse_water_count(text);
    };

    WaterCounts detect_dict;
    const nlohmann::ordered_json items = vars.cfg_value("item_dict");
    if (items.is_object()) {
        for (const auto& [kind, slot_json] : items.items()) {
            if (!slot_json.is_string()) continue;
            const std::string slot = slot_json.get<std::string>();
            if (is_expanded_slot(slot)) continue;
            const int x = static_cfg_int("water_" + slot + "_x");
            const int y = static_cfg_int("water_" + slot + "_y");
            detect_dict.emplace_back(kind, read_one(slot, x, y));
        }
    }
    detect_dict.emplace_back("HP", read_one("HP", static_cfg_int("water_HP_x"), static_cfg_int("water_HP_y")));
    now_water_num.clear();
    for (const auto& [kind, count] : detect_dict) now_water_num[kind] = count;
    return detect_dict;
}

void Game_Ctrl::auto_buy_water(const DataDict& data_dict) {
    if (!data_dict.has("gaming_tag") || data_dict.has("confirm") || data_dict.has("cancel")) return;

    const WaterCounts detect_dict = detect_water_num();
    if (identity::build_switch(&identity::Tamsell::IS_DEBUG, false)) {
        std::string s;
        for (const auto& [kind, count] : detect_dict)
            s += (s.empty() ? "" : ", ") + kind + ": " + std::to_string(count);
        logger.info("detect digit: {" + s + "}");
    }

    bool low_water = false;
    std::string low_water_msg;
    for (const auto& [kind, count] : detect_dict) {
        if (count == -1) continue;
        const ItemRule* rule = nullptr;
        for (const ItemRule& r : kItemRules)
            if (kind == r.kind) rule = &r;
        if (!rule) continue;
        const int minimum = this->*(rule->min);
        std::vector<int>& vote = this->*(rule->vote);
        vote.push_back(count < minimum ? 1 : -1);
        if (static_cast<int>(vote.size()) == water_success_num) {
            int sum = 0;
            for (int v : vote) sum += v;
            if (sum == water_success_num) {
                vote.clear();
                low_water = true;
                const std::string n = std::to_string(count), m = std::to_string(minimum);
                low_water_msg = std::string(rule->zh_label) + n + ", 小於設定值 " + m + rule->en_label + n +
                                ", less than set value " + m + ")";
            } else {
                vote.erase(vote.begin());
            }
        }
    }
    if (!low_water) return;

    logger.info("消耗品不足, 返回據點");
    if (main_ui_signal) main_ui_signal->set_label_log("消耗品不足, 返回據點 (Insufficient consumables, returning to the base.)");
    press_return_base();
    const bool zh = supplies_zh();
    supplies_entry(img_copy,
                       telegram_msg_name +
                           (zh ? " 消耗品不足, 返回據點  |  " : " Insufficient consumables, returning to the base.  |  ") +
                           low_water_msg, true);

    const double now = clock->now();
    std::erase_if(auto_buy_water_num_list,
                  [&](double t) { return now - t > auto_buy_water_calculate_num_max_time; });
    auto_buy_water_num_list.push_back(now);
    if (static_cast<int>(auto_buy_water_num_list.size()) >= auto_buy_water_num_max) {
        const std::string text = zh ? "停止掛機, 消耗品一直不足" : "Stop running, Consumables are always insufficient";
        supplies_stop(text, img_copy, telegram_msg_name + " " + text, true);
    }
    change_state("go_base");
    check_breakloop(5.0);
}
