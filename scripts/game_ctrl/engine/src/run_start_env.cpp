// The start step, last stage: log-viewer pruning, the screen tables, the
// input mode, the plugin server start and link (bind in background mode, a
// bound-elsewhere check in foreground mode), the busy pop-up's minimum time,
// the optional start delay and the game window brought to the front.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "common/pyfmt.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_ctrl/run_report/log_viewer.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

using Json = nlohmann::ordered_json;

namespace {

struct Message {
    const char* zh_title;
    const char* zh_text;
    const char* en_title;
    const char* en_text;
};

const Message kMsgA{"錯誤", "請先到左側欄位的 \"背景執行\" 頁面, 停止操作後再開始掛機", "ERROR",
                    "Please go to the \"Background Execution\" page on the left side to stop the operation before "
                    "starting the botting"};
const Message kMsgD{"錯誤", "請先使用左側欄位的 \"背景執行檢測\" 欄位, 確認背景執行功能是否能正常使用", "ERROR",
                    "Please use the \"Background Execution Detection\" field on the left side to confirm whether the "
                    "background execution function can be used normally"};
const Message kMsgE{"ERROR", "綁定失敗, 該視窗已被綁定, 請找到綁定該視窗的外掛, 停止運行後就能解綁", "ERROR",
                    "Bind failed, the window has been bound. Please find Tarnvellisk that binds the window and stop "
                    "it to unbind."};
const Message kMsgF{"ERROR", "請先使用左側欄位的 \"背景執行檢測\" 欄位, 確認背景執行功能是否能正常使用", "ERROR",
                    "請先使用左側欄位的 \"背景執行檢測\" 欄位, 確認背景執行功能是否能正常使用"};
// The plugin server did not answer in time (pipe or ready mark).
const Message kMsgTimeout{"錯誤",
                          "外掛伺服器沒有回應, 請先使用左側欄位的 \"背景執行檢測\" 欄位, 確認背景執行功能是否能正常使用",
                          "ERROR",
                          "The plugin server does not respond. Please use the \"Background Execution Detection\" "
                          "field on the left side to confirm whether the background execution function can be used "
                          "normally"};

const char* const kAlreadyBoundLog = "該視窗已被綁定, 請找到綁定該視窗的外掛, 停止運行後就能解綁";

bool is_zh(const Game_Ctrl& g) {
    const Json v = g.vars.cfg_value("now_language");
    return v.is_string() && v.get<std::string>() == "zh-TW";
}

bool refuse(Game_Ctrl& g, const Message& m) {
    if (g.main_ui_signal) {
        if (is_zh(g))
            g.main_ui_signal->trigger_QMessageBox(m.zh_title, m.zh_text);
        else
            g.main_ui_signal->trigger_QMessageBox(m.en_title, m.en_text);
    }
    return false;
}

bool reply_ok(const Json& r) {
    if (!r.is_object()) return false;
    const auto it = r.find("ok");
    return it != r.end() && it->is_boolean() && it->get<bool>();
}

std::string reply_text(const Json& r) { return pyfmt::py_repr_json(r); }

bool reply_error_is(const Json& r, const char* what) {
    if (!r.is_object()) return false;
    const auto it = r.find("error");
    return it != r.end() && it->is_string() && it->get<std::string>() == what;
}

bool reply_is_bound(const Json& r) {
    if (!r.is_object()) return false;
    const auto it = r.find("is_bind");
    if (it == r.end()) return false;
    if (it->is_boolean()) return it->get<bool>();  // some servers answer true / false
    return it->is_number() && it->get<double>() == 1.0;
}

// The start may go on: no stop, no failed thread, no closing window.
bool start_still_wanted(const Variables& v) {
    return v.start_flag.load() && !v.is_exception.load() && !v.on_closing_flag.load();
}

// Bounds the plugin client's connection attempts, which only end when the
// start request falls: past the deadline (engine clock) it withdraws the
// request, so the attempts stop, and remembers that the time ran out.
class ConnectWatchdog {
public:
    ConnectWatchdog(Game_Ctrl& g, double timeout_s) : g_(g), deadline_(g.clock->now() + timeout_s) {
        thread_ = std::thread([this] { watch(); });
    }
    ~ConnectWatchdog() {
        {
            std::lock_guard<std::mutex> lk(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool timed_out() const { return timed_out_.load(); }

private:
    void watch() {
        std::unique_lock<std::mutex> lk(m_);
        while (!done_) {
            cv_.wait_for(lk, std::chrono::milliseconds(10));
            if (done_) return;
            if (g_.clock->now() >= deadline_) {
                timed_out_ = true;
                g_.vars.start_flag = false;
                return;
            }
        }
    }

    Game_Ctrl& g_;
    const double deadline_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> timed_out_{false};
    std::thread thread_;
};

enum class LinkResult { Linked, Refused, Withdrawn };

// Starts the plugin server and links this instance to it (step 7).
LinkResult link_plugin_server(Game_Ctrl& g, bool bg_mode) {
    Variables& v = g.vars;
    DM_Client& dm = *g.dm;

    g.start_dm_server();

    g.logger.info("connect start");
    {
        ConnectWatchdog watchdog(g, g.dm_connect_timeout);
        try {
            dm.connect(false);
        } catch (const ContinueLoopException&) {
            if (watchdog.timed_out()) {
                g.logger.info("connect timeout (" + pyfmt::py_float(g.dm_connect_timeout) + " s)");
                refuse(g, kMsgTimeout);
                return LinkResult::Refused;
            }
            g.logger.info("connect withdrawn: the start request fell");
            return LinkResult::Withdrawn;
        }
    }
    g.logger.info("connect ok");

    Json resp = dm.init();
    if (!reply_ok(resp)) {
        g.logger.info("init failed: " + reply_text(resp));
        refuse(g, kMsgD);
        return LinkResult::Refused;
    }
    g.logger.info("init ok: " + reply_text(resp));

    resp = dm.setpath(g.dm_plugin_dir());
    if (!reply_ok(resp)) {
        g.logger.info("setpath failed: " + reply_text(resp));
        refuse(g, kMsgD);
        return LinkResult::Refused;
    }
    g.logger.info("setpath ok: " + reply_text(resp));

    const auto hwnd = static_cast<std::int64_t>(g.game_win_hwnd());
    if (bg_mode) {
        resp = dm.bind(hwnd);
        if (!reply_ok(resp)) {
            if (reply_error_is(resp, "already bound")) {
                g.logger.info("bind failed: " + reply_text(resp) + ", " + kAlreadyBoundLog);
                refuse(g, kMsgE);
            } else {
                g.logger.info("bind failed: " + reply_text(resp));
                refuse(g, kMsgD);
            }
            return LinkResult::Refused;
        }
        g.logger.info("bind ok: " + reply_text(resp));
        v.start_flag_dm_init_done = true;

        // The keep-alive thread raises dm_init about 1 s after it sees the
        // bound run; meanwhile the link is kept busy with pings.
        const double deadline = g.clock->now() + g.dm_init_timeout;
        for (;;) {
            if (!start_still_wanted(v)) return LinkResult::Withdrawn;
            dm.ping(true);
            if (v.dm_init.load()) break;
            if (g.clock->now() >= deadline) {
                g.logger.info("dm_init timeout (" + pyfmt::py_float(g.dm_init_timeout) + " s)");
                refuse(g, kMsgTimeout);
                return LinkResult::Refused;
            }
            g.clock->sleep(0.3);
        }
        return LinkResult::Linked;
    }

    resp = dm.is_bind(hwnd);
    if (!reply_ok(resp)) {
        g.logger.info("is_bind failed: " + reply_text(resp));
        refuse(g, kMsgF);
        return LinkResult::Refused;
    }
    g.logger.info("is_bind ok: " + reply_text(resp));
    if (reply_is_bound(resp)) {
        g.logger.info(kAlreadyBoundLog);
        refuse(g, kMsgE);
        return LinkResult::Refused;
    }
    dm.close();
    return LinkResult::Linked;
}

}  // namespace

bool Game_Ctrl::start_game_task_environment() {
    Variables& v = vars;

    // 1. Log viewer: seven days kept, counted from the start time.
    const auto start_tp = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(start_game_time)));
    log_viewer().prune(start_tp);

    // 2. Screen tables.
    v.load_static_cfg();
    if (v.cfg_get<bool>("is_orb")) v.load_static_cfg_orb();

    // 3. Input mode of the run.
    const bool bg_mode = main_app->is_bg_mode_checked();
    v.cfg_set("is_bg_mode", bg_mode);
    drag_len_ratio = bg_mode ? 0.7 : 1.0;

    // 4. The background-mode test holds the plugin link.
    if (v.dm_debug_start_flag.load()) return refuse(*this, kMsgA);

    logger.info(std::string("start bg mode: ") + (bg_mode ? "True" : "False"));

    // 6. Plugin files (shows its own box).
    if (!start_dm_debug_task()) return false;

    // 7. Server start and link. Failures other than the refusals end the
    // start without a box; they are logged.
    try {
        switch (link_plugin_server(*this, bg_mode)) {
            case LinkResult::Linked: break;
            case LinkResult::Refused: return false;
            case LinkResult::Withdrawn: return false;
        }
    } catch (const ContinueLoopException&) {
        logger.info("start_game_task, plugin link withdrawn");
        return false;
    } catch (const std::exception& e) {
        logger.exception(std::string("start_game_task, plugin link failed: ") + e.what());
        return false;
    }

    // 8-9. The busy pop-up stays up at least one second.
    const double passed = clock->now() - start_game_time;
    if (passed < 1.0) clock->sleep(1.0 - passed);
    v.loading_close_flag = true;

    // 10. Start delay: only Stop is usable meanwhile.
    if (v.cfg_get<bool>("is_delay_start")) {
        if (main_ui_signal) main_ui_signal->set_widget_enable_to_start();
        const int total = v.cfg_get<int>("delay_start_sec") + 60 * v.cfg_get<int>("delay_start_min");
        for (int i = 0; i < total; ++i) {
            if (!start_still_wanted(v)) return false;
            if (main_ui_signal) main_ui_signal->set_label_log("等待 " + std::to_string(total - i) + " 秒後開始執行");
            clock->sleep(1.0);
        }
    }

    // 11. The no-success watchdog counts from here.
    bf_farm_search_zuve_timeout = clock->now();
    map_nav.bf_farm_search_zuve_timeout = bf_farm_search_zuve_timeout;

    // 12. Foreground mode: the game window in front.
    if (!bg_mode) {
        const WindowId game = game_win_hwnd();
        if (platform.windows->foreground_window() != game) platform.windows->bring_to_front(game);
    }

    logger.info("----------------- start_game_task finish -----------------");
    return true;
}
