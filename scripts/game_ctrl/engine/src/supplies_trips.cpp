// Supply trips: the base shop trip, the walk to the sundries shop and its
// purchase, the shelter restock and the loot dismantling. Each trip runs
// inside one pass of the game loop; every wait is the interruptible wait.
#include <string>
#include <utility>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

constexpr int kShopSearchAttempts = 60;
constexpr int kShopArrivalChecks = 90;
// A "sundries" detection left of this x is the entry of the list at the left
// edge of the screen.
constexpr int kLeftListLimit = 210;
constexpr double kDetectWait = 1.0;

bool left_list_sundries(const DataDict& dd) {
    for (int i : dd.indices("sundries"))
        if (dd.obj_center_list[i].first < kLeftListLimit) return true;
    return false;
}

bool has_dialog(const DataDict& dd) { return dd.has("confirm") || dd.has("cancel"); }

// The walk has reached the shop when the left list no longer shows the shop
// entry. A pop-up asking to confirm, or a frame in which nothing of the game
// is recognised (a loading screen), hides the list and says nothing. The
// shop's own panel carries a "cancel" button of its own: a "cancel" alone is
// the shop screen, so it counts as arrived.
bool arrived_at_shop(const DataDict& dd) {
    if (left_list_sundries(dd)) return false;
    if (dd.has("confirm")) return false;
    return !dd.cls_str_list.empty();
}

// After the purchase the trip clicks the main menu: the shop is closed when
// the game view or the opened menu (its battlefield icon) shows, with no
// button of the shop or of a pop-up left.
bool shop_closed(const DataDict& dd) {
    return (dd.has("gaming_tag") || dd.has("bf_icon")) && !has_dialog(dd);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------

bool Game_Ctrl::supplies_zh() const { return vars.cfg_get<std::string>("now_language") == "zh-TW"; }

DataDict Game_Ctrl::supplies_detect(double wait_before) {
    if (wait_before > 0.0) check_breakloop(wait_before);
    DataDict dd = supplies_infer ? supplies_infer() : model_infer_to_data_dict();
    check_breakloop(0.0);
    return dd;
}

cv::Mat Game_Ctrl::supplies_capture_frame() { return supplies_capture ? supplies_capture() : capture_game_window(); }

void Game_Ctrl::supplies_entry(std::optional<cv::Mat> img, const std::string& my_str, bool telegram_notify) {
    if (img && img->empty()) img.reset();  // no frame taken yet: a text-only entry
    if (supplies_entry_observer) supplies_entry_observer(img, my_str, telegram_notify);
    save_to_log_viewer(std::move(img), my_str, telegram_notify);
}

void Game_Ctrl::supplies_label(const std::string& text) {
    if (main_ui_signal) main_ui_signal->set_label_log(text);
}

void Game_Ctrl::supplies_stop(const std::string& stop_text, std::optional<cv::Mat> entry_img, const std::string& entry_text,
                              bool telegram_notify) {
    if (main_ui_signal) main_ui_signal->send_stop_signal(stop_text, stop_text);
    supplies_entry(std::move(entry_img), entry_text, telegram_notify);
    throw BreakLoopException();
}

// ---------------------------------------------------------------------------
// Base shop trip
// ---------------------------------------------------------------------------

void Game_Ctrl::in_base_buy_water(const DataDict& data_dict) {
    const bool zh = supplies_zh();
    bool clicked = false;
    for (int attempt = 0; attempt < kShopSearchAttempts && !clicked; ++attempt) {
        const DataDict dd = supplies_detect(kDetectWait);
        if (dd.has("confirm")) {
            logger.info("in_base_buy_water, 找到 confirm");
            click_first_item("confirm", dd.obj_name_obj_index_dict, dd.obj_center_list);
        } else if (dd.has("cancel")) {
            logger.info("in_base_buy_water, 找到 cancel");
            click_first_item("cancel", dd.obj_name_obj_index_dict, dd.obj_center_list);
        }
        if (dd.has("gaming_tag")) {
            for (int i : dd.indices("sundries")) {
                const Point c = dd.obj_center_list[i];
                if (c.first >= kLeftListLimit) continue;
                logger.info("找到左側 sundries");
                mouse_click_left(c);
                logger.info("in_base_buy_water, 已點擊左側 sundries");
                clicked = true;
                break;
            }
        }
        if (!clicked) drag_from_A_to_B({120, 77}, {120, 295}, 0.3);
    }
    if (!clicked) {
        logger.info("一直找不到左側 sundries");
        const std::string text = zh ? "停止掛機, 無法偵測到雜貨店圖示" : "Stop running, unable to detect the sundries icon";
        supplies_stop(text, img_copy, telegram_msg_name + " " + text, true);
    }

    {
        const cv::Mat frame = supplies_capture_frame();
        const std::string text = zh ? "正在據點, 前往購買消耗品" : "In the base, going to buy consumables";
        supplies_label(text);
        supplies_entry(frame, telegram_msg_name + " " + text, false);
    }

    go_to_sundries_buy_water(data_dict, "Base");

    // The purchase counts as done only when the shop has closed and the
    // normal game view is back; anything else is reported as unconfirmed.
    const DataDict after = supplies_detect(kDetectWait);
    if (shop_closed(after)) {
        logger.info("in_base_buy_water, 消耗品已購買完畢");
        const std::string text = zh ? "消耗品已購買完畢" : "Consumables have been purchased.";
        supplies_label(text);
        supplies_entry(img_copy, telegram_msg_name + " " + text, false);
    } else {
        logger.info("in_base_buy_water, 無法確認消耗品已購買");
        const std::string text =
            zh ? "無法確認消耗品已購買, 繼續前往掛機地點" : "Could not confirm the purchase, going on to the farming area.";
        supplies_label(text);
        supplies_entry(img_copy, telegram_msg_name + " " + text, true);
    }

    if (vars.cfg_get<bool>("is_bf_farm"))
        change_state("from_base_to_bf");
    else if (vars.cfg_get<bool>("is_EPIC_farm"))
        change_state("from_base_to_EPIC");
}

void Game_Ctrl::go_to_sundries_buy_water(const DataDict& /*data_dict*/, const std::string& /*place*/) {
    const bool zh = supplies_zh();
    logger.info("正在前往雜貨");
    supplies_label(zh ? "正在前往雜貨" : "Walking to the sundries");

    bool arrived = false;
    for (int check = 0; check < kShopArrivalChecks && !arrived; ++check) {
        const DataDict dd = supplies_detect(kDetectWait);
        if (left_list_sundries(dd)) {
            logger.info("找到左側 sundries, 代表還沒走到雜貨店");
            continue;
        }
        arrived = arrived_at_shop(dd);
    }

    if (!arrived) {
        logger.info("無法到達雜貨店");
        if (sundries_failed_num >= sundries_failed_num_max) {
            const std::string text = zh ? "停止掛機, 無法到達雜貨店" : "Stop running, Unable to reach the sundries";
            supplies_stop(text, img_copy,
                          telegram_msg_name + (zh ? " 停止掛機, 無法到達雜貨店" : " Unable to reach the sundries, stop running"),
                          true);
        }
        logger.info("無法到達雜貨店, 再試一次");
        bf_farm_search_zuve_timeout = clock->now();
        ++sundries_failed_num;
        supplies_label(zh ? "無法到達雜貨店, 再試一次" : "Unable to reach the sundries, trying again.");
        check_breakloop(0.0);
        change_state("go_base");
        press_return_base();
        throw ContinueLoopException();
    }

    logger.info("已到達雜貨店");
    sundries_failed_num = 0;
    {
        const cv::Mat frame = supplies_capture_frame();
        const std::string text = zh ? "已到達雜貨店" : "Arrived at the sundries";
        supplies_label(text);
        supplies_entry(frame, telegram_msg_name + " " + text, false);
    }

    check_breakloop(1.0);
    click_purchase_all();
    check_breakloop(1.0);
    click_purchase();
    check_breakloop(1.0);
    for (int i = 0; i < 5; ++i) click_purchase();
    check_breakloop(1.5);
    click_menu();
    check_breakloop(1.0);
}

// ---------------------------------------------------------------------------
// Shelter restock
// ---------------------------------------------------------------------------

void Game_Ctrl::in_shelter_buy_water(const DataDict& data_dict) {
    const bool zh = supplies_zh();
    const double now = clock->now();
    const bool ready = data_dict.has("sundries") && data_dict.has("gaming_tag") && !has_dialog(data_dict);
    if (ready) {
        shelter_wait_start = 0.0;
        supplies_label(zh ? "正在防護所買消耗品" : "Buying consumables at the shelter.");
        go_to_sundries_buy_water(data_dict, "shelter");
        check_breakloop(1.0);
        logger.info("in_shelter_buy_water, 消耗品已購買完畢, 準備前往掛機地點");
        supplies_label(zh ? "消耗品已購買完畢, 準備前往掛機地點"
                          : "Consumables have been purchased. Preparing to go to the BF farming location.");
        change_state("normal");
        bf_farm_state = "init";
        return;
    }

    // The waiting passes follow each other closely; a long gap means an
    // earlier wait ended without a purchase (a stopped run) and a new one starts.
    if (shelter_wait_start <= 0.0 || now - shelter_wait_last > shelter_wait_gap) shelter_wait_start = now;
    shelter_wait_last = now;
    if (now - shelter_wait_start > shelter_wait_limit) {
        logger.info("in_shelter_buy_water, 等待雜貨超時");
        shelter_wait_start = 0.0;
        const std::string text =
            zh ? "停止掛機, 超過 10 分鐘都沒看到防護所的雜貨" : "Stop running, the shelter sundries did not show up within 10 min";
        supplies_stop(text, img_copy, telegram_msg_name + " " + text, true);
    }

    logger.info("in_shelter_buy_water, 等待雜貨出現");
    supplies_label(zh ? "等待 雜貨 出現" : "Wating for sundries icon");
    check_breakloop(1.0);
}

// ---------------------------------------------------------------------------
// Loot dismantling
// ---------------------------------------------------------------------------

void Game_Ctrl::auto_dismantle(const DataDict& data_dict) {
    if (!(data_dict.has("gaming_tag") || data_dict.has("lock"))) return;
    if (clock->now() - dismantle_time < dismantle_timeout) return;
    if (bf_farm_state != "arrival") return;

    dmlog::get_logger("root").info("auto dismantle");
    bool has_lock = false;
    if (data_dict.has("lock")) {
        press_sleep_mode();
        check_breakloop(0.8);
        has_lock = true;
        const DataDict dd = supplies_detect(0.0);
        if (!dd.has("gaming_tag")) return;
        if (!dd.has("dismantle")) {
            press_bag();
            check_breakloop(0.8);
        }
    } else if (!data_dict.has("dismantle")) {
        press_bag();
        check_breakloop(0.8);
    }

    const DataDict dd = supplies_detect(0.0);
    if (!dd.has("dismantle")) {
        logger.info("no dismantle item");
        return;
    }
    click_first_item("dismantle", dd.obj_name_obj_index_dict, dd.obj_center_list);
    check_breakloop(0.6);
    click_dismantle_common();
    check_breakloop(0.6);
    if (vars.cfg_get<int>("dismantle_IR") == 1) {
        click_dismantle_uncommon();
        check_breakloop(0.6);
    }
    click_dismantle_collect();
    check_breakloop(0.6);
    click_dismantle_OK();
    check_breakloop(2.0);
    click_dismantle_Cancel();
    check_breakloop(0.5);
    press_bag();
    if (has_lock) {
        check_breakloop(0.8);
        press_sleep_mode();
    }
    supplies_entry(std::nullopt,
                       telegram_msg_name +
                           (supplies_zh() ? " 已自動分解裝備" : " Equipment has been automatically dismantled."), false);
    check_breakloop(0.0);
    dismantle_time = clock->now();
}
