// Death and resurrection, the escapes by scroll with their pressing threads,
// the low-HP / under-attack escape and the alert-target escape.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/pyfmt.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

constexpr int kEscapeChecks = 15;
constexpr double kDeadClickWait = 8.0;
constexpr double kDeadRecoveryWait = 120.0;
constexpr double kSecondRecoveryWait = 30.0;
constexpr double kHpAgainWait = 90.0;

bool has_cls(const DataDict& d, const std::string& cls) {
    return std::find(d.cls_str_list.begin(), d.cls_str_list.end(), cls) != d.cls_str_list.end();
}

bool zh_texts(const Game_Ctrl& g) { return g.vars.cfg_get<std::string>("now_language") == "zh-TW"; }

// A setting's number as the settings hold it ("2", "2.5").
std::string setting_text(const Game_Ctrl& g, const std::string& key) {
    return pyfmt::py_repr_json(g.vars.cfg_value(key));
}

void show_log(Game_Ctrl& g, const std::string& text) {
    if (g.main_ui_signal) g.main_ui_signal->set_label_log(text);
}

[[noreturn]] void stop_run(Game_Ctrl& g, const std::string& status, const std::string& popup,
                           std::optional<cv::Mat> img, const std::string& entry) {
    if (g.main_ui_signal) g.main_ui_signal->send_stop_signal(status, popup);
    g.save_to_log_viewer(std::move(img), g.telegram_msg_name + entry, true);
    throw BreakLoopException();
}

}  // namespace

// ---------------------------------------------------------------------------
// Pressing threads
// ---------------------------------------------------------------------------

struct Game_Ctrl::EscapeThreadSet {
    struct Entry {
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };

    ~EscapeThreadSet() { stop_all(); }

    void start(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<std::atomic<bool>> done,
               std::function<void()> body) {
        std::lock_guard<std::mutex> lk(mu);
        reap_locked();
        Entry e{std::move(stop), std::move(done), std::thread()};
        e.thread = std::thread(std::move(body));
        entries.push_back(std::move(e));
    }

    void stop_all() {
        std::lock_guard<std::mutex> lk(mu);
        for (auto& e : entries) e.stop->store(true);
        for (auto& e : entries)
            if (e.thread.joinable()) e.thread.join();
        entries.clear();
    }

    std::size_t alive() {
        std::lock_guard<std::mutex> lk(mu);
        reap_locked();
        return entries.size();
    }

private:
    // Joins the threads that have ended.
    void reap_locked() {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->done->load()) {
                if (it->thread.joinable()) it->thread.join();
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mu;
    std::vector<Entry> entries;
};

std::shared_ptr<Game_Ctrl::EscapeThreadSet> Game_Ctrl::make_escape_thread_set() {
    return std::make_shared<EscapeThreadSet>();
}

void Game_Ctrl::stop_escape_threads() {
    if (escape_threads) escape_threads->stop_all();
    success_escape_flag = true;
}

std::size_t Game_Ctrl::escape_threads_alive() const { return escape_threads ? escape_threads->alive() : 0; }

namespace {

enum class Scroll { Base, TP };

// Body of a pressing thread: presses the scroll key until its own escape
// tells it to stop or the run must end. Nothing escapes it.
void press_scroll_forever(Game_Ctrl& g, Scroll scroll, const std::shared_ptr<std::atomic<bool>>& stop) {
    try {
        g.logger.info(scroll == Scroll::Base ? "血量過低, 已按下據點返回卷軸" : "血量過低, 已按下瞬移卷軸");
        for (;;) {
            if (scroll == Scroll::Base)
                g.press_return_base();
            else
                g.press_tp();
            if (stop->load()) break;
            if (g.check_conditions_to_stop_running()) break;
        }
    } catch (const std::exception& e) {
        g.logger.error(std::string("scroll pressing thread ended by an error: ") + e.what());
    } catch (...) {
        g.logger.error("scroll pressing thread ended by an unknown error");
    }
}

std::string escape_failed_label(const Game_Ctrl& g, Scroll scroll) {
    const bool zh = zh_texts(g);
    if (scroll == Scroll::Base)
        return zh ? "逃脫失敗: 使用據點返回卷軸後仍在戰鬥中" : "Escape failed: still in combat after using the return scroll";
    return zh ? "逃脫失敗: 使用瞬移卷軸後仍被攻擊" : "Escape failed: still under attack after using the teleport scroll";
}

bool scroll_escape(Game_Ctrl& g, Scroll scroll) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Whatever way this returns, its own thread is told to stop.
    struct StopOnExit {
        Game_Ctrl& g;
        std::shared_ptr<std::atomic<bool>> stop;
        ~StopOnExit() {
            stop->store(true);
            g.success_escape_flag = true;
        }
    } guard{g, stop};

    g.success_escape_flag = false;
    g.escape_threads->start(stop, done, [&g, scroll, stop, done] {
        press_scroll_forever(g, scroll, stop);
        done->store(true);
    });

    const bool base = scroll == Scroll::Base;
    const double pause = base ? 0.5 : 0.3;
    const std::string danger = base ? "combat" : "under_attack";
    for (int i = 0; i < kEscapeChecks; ++i) {
        g.check_breakloop(pause);
        const DataDict tmp_data_dict = g.model_infer_to_data_dict();
        g.check_breakloop(0.0);
        if (!has_cls(tmp_data_dict, danger)) return true;
        g.logger.info(base ? "逃跑失敗, 再次使用據點返回卷軸" : "逃跑失敗, 再次使用瞬移卷軸");
    }

    // The danger never left the screen: tell the user, then the caller goes
    // on with its own waits and checks.
    g.logger.warning(base ? "據點返回卷軸檢查 15 次仍在戰鬥中, 逃脫失敗" : "瞬移卷軸檢查 15 次仍被攻擊, 逃脫失敗");
    show_log(g, escape_failed_label(g, scroll));
    return false;
}

}  // namespace

bool Game_Ctrl::success_escape_to_base() { return scroll_escape(*this, Scroll::Base); }
bool Game_Ctrl::success_tp() { return scroll_escape(*this, Scroll::TP); }

// ---------------------------------------------------------------------------
// Death and resurrection
// ---------------------------------------------------------------------------

void Game_Ctrl::detect_dead(const DataDict& data_dict) {
    if (state != "normal") return;
    if (!has_cls(data_dict, "dead")) {
        dead_success_cou = 0;
        return;
    }
    logger.info("偵測到 已死亡");
    ++dead_success_cou;
    if (dead_success_cou < 2) return;

    save_to_log_viewer(img.empty() ? std::nullopt : std::optional<cv::Mat>(img.clone()),
                       telegram_msg_name + " 已死亡(Dead)", true);
    check_breakloop(kDeadClickWait);
    click_first_item("dead", data_dict.obj_name_obj_index_dict, data_dict.obj_center_list);
    logger.info("已點 復活");
    dead_success_cou = 0;
    ++dead_num;

    const bool zh = zh_texts(*this);
    if (!vars.cfg_get<bool>("is_return_to_afk")) {
        const std::string t = zh ? "停止掛機, 偵測到已死亡, 不自動返回掛機" : "Stop running, Detected dead, not return back AFK";
        stop_run(*this, t, t, std::nullopt, " " + t);
    }
    if (vars.cfg_get<int>("escape_method") == 2) {
        if (zh) {
            const std::string t = "停止掛機, 偵測到已死亡, 冰洞掛機不自動返回";
            stop_run(*this, t, t, std::nullopt, " " + t);
        }
        stop_run(*this, "Stop running. Detected dead, quellspire farming does not return automatically",
                 "Stop running, Detected dead, quellspire farming does not return automatically", std::nullopt,
                 " Stop running. Detected dead, quellspire farming does not return automatically");
    }
    if (dead_num >= dead_num_max) {
        const std::string n = std::to_string(dead_num_max);
        if (zh) {
            const std::string t = "停止掛機, 已死亡 " + n + " 次";
            stop_run(*this, t, t, std::nullopt, " " + t);
        }
        stop_run(*this, "Stop running. Already died " + n + " times", "Stop running, Already died " + n + " times",
                 std::nullopt, " Stop running. Already died " + n + " times");
    }

    show_log(*this, zh ? "等 120 秒回血" : "Wait 120 seconds for recovery.");
    check_breakloop(kDeadRecoveryWait);
    const DataDict tmp_data_dict = model_infer_to_data_dict();
    check_breakloop(0.0);

    if (has_cls(tmp_data_dict, "dead_icon")) {
        logger.info("偵測到 dead_icon");
        click_first_item("dead_icon", tmp_data_dict.obj_name_obj_index_dict, tmp_data_dict.obj_center_list);
        static const Point kAfterIcon[] = {{28, 120}, {175, 606}, {28, 181}, {175, 606}, {28, 69}};
        for (const Point& p : kAfterIcon) {
            check_breakloop(1.0);
            mouse_click_left(p);
        }
        check_breakloop(2.0);
    }
    if (resurrect_click_hotkey != " ") {
        press_hotkey(resurrect_click_hotkey);
        check_breakloop(1.0);
    }
    const cv::Mat shot = capture_game_window();
    save_to_log_viewer(shot, telegram_msg_name + (zh ? " 已按下復活" : " Pressed resurrect"), false);
    change_state("go_base");
    throw ContinueLoopException();
}

// ---------------------------------------------------------------------------
// Escape tail shared by the low-HP and the alert-target escape
// ---------------------------------------------------------------------------

namespace {

enum class Cause { LowHP, Alert };

// Two fresh frames for the death vote; a recognised death ends the call.
void death_checks(Game_Ctrl& g) {
    DataDict d = g.model_infer_to_data_dict();
    g.check_breakloop(0.0);
    g.detect_dead(d);
    g.check_breakloop(1.0);
    d = g.model_infer_to_data_dict();
    g.check_breakloop(0.0);
    g.detect_dead(d);
}

// Log-viewer entry with the before picture above the after picture; an
// escape whose danger never left the screen is recorded as failed.
void record_escape(Game_Ctrl& g, Cause cause, const cv::Mat& before, bool zh, bool escaped) {
    const cv::Mat after = g.capture_game_window();
    cv::Mat stacked;
    if (before.empty()) {
        stacked = after.clone();
    } else {
        cv::Mat top = before;
        if (top.size() != after.size() || top.type() != after.type()) {
            cv::resize(before, top, after.size());
            if (top.type() != after.type()) top.convertTo(top, after.type());
        }
        cv::vconcat(top, after, stacked);
    }
    std::string text;
    if (cause == Cause::LowHP) {
        const std::string hp = setting_text(g, "slider_escape_HP");
        if (escaped) text = zh ? "  HP 低於 " + hp + "%, 逃脫" : "  HP below " + hp + "%, escaped";
        else text = zh ? "  HP 低於 " + hp + "%, 逃脫失敗" : "  HP below " + hp + "%, escape failed";
    } else if (escaped) {
        text = zh ? " 偵測到警戒目標, 逃脫" : " Detected alert target, escaped";
    } else {
        text = zh ? " 偵測到警戒目標, 逃脫失敗" : " Detected alert target, escape failed";
    }
    g.save_to_log_viewer(stacked, g.telegram_msg_name + text, true);
}

// Hourly escape limit: drops stamps older than the window, adds this escape
// and stops the run when the list has reached the limit.
void count_escape(Game_Ctrl& g, Cause cause, bool zh) {
    std::vector<double> kept;
    kept.reserve(g.escape_num_list.size() + 1);
    for (double t : g.escape_num_list)
        if (!(g.clock->now() - t > g.escape_calculate_num_max_time)) kept.push_back(t);
    kept.push_back(g.clock->now());
    g.escape_num_list = std::move(kept);
    if (static_cast<int>(g.escape_num_list.size()) < g.escape_num_max) return;

    const std::string n = std::to_string(g.escape_num_max);
    std::string status, entry;
    if (cause == Cause::LowHP) {
        status = zh ? "停止掛機, 1小時內連續遭到敵人攻擊 " + n + " 次"
                    : "Stop running, attacked by enemies " + n + " times within 1 hour";
        entry = " " + status;
    } else {
        status = zh ? "停止掛機, 1小時內連續逃跑 " + n + " 次" : "Stop running, escape " + n + " times within 1 hour";
        entry = zh ? " 1小時內連續逃跑 " + n + " 次, 停止掛機" : " Escape " + n + " times within 1 hour, stop running";
    }
    stop_run(g, status, status, std::nullopt, entry);
}

// HP check after a return-scroll escape: 90 s more when still low, then the
// run stops when it has not recovered (the alert escape only with the HP
// check switched on).
void check_hp_recovered(Game_Ctrl& g, Cause cause, bool zh) {
    const int threshold = g.vars.cfg_get<int>("slider_escape_HP");
    g.logger.info("檢查血量有沒有恢復");
    cv::Mat shot = g.capture_game_window();
    if (g.detect_HP_MP(shot) > threshold) return;

    show_log(g, zh ? "血量有沒有恢復, 再等 90 秒回血" : "Wait 90 seconds for recovery again.");
    g.check_breakloop(kHpAgainWait);
    shot = g.capture_game_window();
    if (g.detect_HP_MP(shot) > threshold) return;
    if (cause == Cause::Alert && !g.vars.cfg_get<bool>("is_detect_HP")) return;

    g.logger.info("血量無法恢復, 停止掛機");
    const std::string t = std::to_string(threshold);
    const std::string status =
        zh ? "停止掛機, 血量一直無法回復到 " + t + " %" : "Stop running, HP cannot be restored to " + t + " %.";
    const std::string entry =
        zh ? " 血量一直無法回復到 " + t + " %, 停止掛機" : " HP cannot be restored to " + t + " %, stop running";
    stop_run(g, status, status, shot, entry);
}

[[noreturn]] void escape_tail(Game_Ctrl& g, Cause cause, const cv::Mat& before) {
    const bool zh = zh_texts(g);
    const bool alert = cause == Cause::Alert;

    if (g.vars.cfg_get<int>("escape_method") == 2) {
        g.logger.info(alert ? "偵測到警戒目標, 準備按 TP" : "血量過低, 準備按 TP");
        const bool escaped = g.success_tp();
        g.check_breakloop(1.0);
        death_checks(g);
        record_escape(g, cause, before, zh, escaped);
        // Not counted toward the hourly limit: the cool-down of escape_cd
        // spaces teleport escapes.
        throw ContinueLoopException();
    }

    if (alert) g.logger.info("偵測到警戒目標, 準備按 Base");
    const bool escaped = g.success_escape_to_base();
    // A failed escape keeps its label ("Escape failed: ...") in view: the
    // recovery labels that follow would read as a success.
    const auto show_wait = [&](const std::string& text) {
        if (escaped) show_log(g, text);
    };

    const std::string cd = pyfmt::py_float(g.escape_cd);
    if (alert)
        show_wait(zh ? "偵測到警戒目標, 已回城, 等 " + cd + " 秒回血"
                     : "Detected alert target, returned to base, wait " + cd + " seconds for recovery.");
    else
        show_wait(zh ? "等 " + cd + " 秒回血" : "Wait " + cd + " seconds for recovery.");
    const char* wait_line = alert ? "偵測到警戒目標, 已回城, 等回血" : "等回血";
    g.logger.info(wait_line);
    g.check_breakloop(g.escape_cd);

    death_checks(g);
    record_escape(g, cause, before, zh, escaped);

    if (alert)
        show_wait(zh ? "偵測到警戒目標, 已回城, 等 30 秒回血"
                     : "Detected alert target, returned to base, wait 30 seconds for recovery.");
    else
        show_wait(zh ? "等 30 秒回血" : "Wait 30 seconds for recovery.");
    g.logger.info(wait_line);
    g.check_breakloop(kSecondRecoveryWait);

    count_escape(g, cause, zh);
    check_hp_recovered(g, cause, zh);

    const double delay_min = g.vars.cfg_value("slider_escape_return_delay").get<double>();
    if (delay_min > 0) {
        const std::string m = setting_text(g, "slider_escape_return_delay");
        show_wait(zh ? "等 " + m + " 分後再返回掛機" : "Wait " + m + " minutes before returning to AFK.");
        g.check_breakloop(delay_min * 60.0);
        g.bf_farm_search_zuve_timeout = g.clock->now();
    }
    if (!escaped) show_log(g, escape_failed_label(g, Scroll::Base));  // the last word, after the HP check's
    g.change_state("go_base");
    throw ContinueLoopException();
}

bool away_from_farming(const std::string& state) {
    return state == "go_base" || state == "go_shelter" || state == "from_base_to_bf";
}

// The two alert boxes near the top of the view (strictly inside).
bool in_alert_box(const Game_Ctrl::Point& c) {
    const auto [x, y] = c;
    return (14 < x && x < 220 && 75 < y && y < 190) || (990 < x && x < 1224 && 65 < y && y < 218);
}

}  // namespace

// ---------------------------------------------------------------------------
// Low-HP and under-attack escape
// ---------------------------------------------------------------------------

void Game_Ctrl::low_HP_escape(const DataDict& data_dict) {
    if (away_from_farming(state)) return;
    if (panel_covers_view(data_dict)) return;
    if (!plain_game_view(data_dict)) return;

    cv::Mat before = img_copy.clone();
    const int hp = detect_HP_MP(img_copy);
    if (!vars.cfg_get<bool>("is_detect_HP")) return;
    if (hp > vars.cfg_get<int>("slider_escape_HP")) return;
    if (clock->now() - escape_cd_time < escape_cd) return;

    if (vars.cfg_get<bool>("is_detect_atk_escape")) {
        if (!has_cls(data_dict, "under_attack")) return;
        logger.info("偵測到 under_attack");
        press_designate_attacker();
        before = capture_game_window();
    }
    escape_cd_time = clock->now();
    escape_tail(*this, Cause::LowHP, before);
}

// ---------------------------------------------------------------------------
// Alert-target escape
// ---------------------------------------------------------------------------

void Game_Ctrl::detect_warning_escape(const DataDict& data_dict) {
    if (away_from_farming(state)) return;
    if (!plain_game_view(data_dict) || bf_farm_state != "arrival") return;

    bool hit = false;
    for (std::size_t i = 0; i < data_dict.cls_str_list.size() && i < data_dict.obj_center_list.size(); ++i) {
        if (data_dict.cls_str_list[i] == "warning" && in_alert_box(data_dict.obj_center_list[i])) {
            hit = true;
            break;
        }
    }
    auto& vote = detect_warning_escape_list;
    if (!hit) {
        if (!vote.empty()) vote.erase(vote.begin());
        return;
    }
    vote.push_back(1);
    int sum = 0;
    for (int v : vote) sum += v;
    const int need = detect_warning_escape_success_num;
    if (static_cast<int>(vote.size()) != need || sum != need) return;

    // Cool-down between two alert escapes: the vote stays one hit short, so
    // the next hit after the cool-down escapes.
    if (clock->now() - warning_escape_cd_time < escape_cd) {
        vote.erase(vote.begin());
        return;
    }

    logger.info("偵測到警戒目標, 開始逃脫");
    vote.clear();
    const cv::Mat before = img_copy.clone();
    warning_escape_cd_time = clock->now();
    escape_tail(*this, Cause::Alert, before);
}
