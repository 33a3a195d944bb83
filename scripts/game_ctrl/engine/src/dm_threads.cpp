// The two plugin threads of the controller: the keep-alive thread of
// background-mode runs (dm_thread) and the worker behind the background-mode
// panel (dm_debug_thread), with the file check and the server start they share
// with the run's start step.
//
// Every pause goes through the controller's clock; the panel is changed only
// through Main_UI_Signal; the shared marks are single values of the state
// object. Neither thread starts another thread.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/core.hpp>
#include <unistd.h>

#include "common/identity.h"
#include "common/pyfmt.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_ctrl/link_failure.h"
#include "game_variables/variables.h"
#include "platform/process_launcher.h"
#include "signal/main_ui_signal.h"

namespace fs = std::filesystem;
using dm_plugin::Json;

namespace {

// A reply counts as a success when its "ok" member is present and true.
bool reply_ok(const Json& r) {
    if (!r.is_object()) return false;
    const auto it = r.find("ok");
    if (it == r.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    return false;
}

std::string text_of(const Json& r) { return pyfmt::py_repr_json(r); }

// Message boxes of the background-mode panel, numbered as the panel's
// situations: {zh-TW title, zh-TW text, other title, other text}.
struct PanelMessage {
    const char* zh_title;
    const char* zh_text;
    const char* en_title;
    const char* en_text;
};

enum class Msg {
    ServerMissing = 1,
    PluginFileMissing,
    InitFailed,
    SetpathFailed,
    InvalidWindow,
    AlreadyBound,
    Bound,
    Minimised,
    BmpDecodeFailed,
    ScreenshotTaken,
    ScreenshotError,
    // Beyond the panel's own situations: faults of this installation or link.
    ServerNotExecutable,
    PathNotUtf8,
    ServerNoAnswer,
};

const PanelMessage& panel_message(Msg m) {
    static const PanelMessage table[] = {
        {"錯誤",
         "找不到 data/dm_server 檔案, 請重新下載完整安裝包進行安裝, 或是將 app/ 資料夾整個加到防毒白名單",
         "ERROR",
         "Cannot find the data/dm_server file. Please re-download the complete installation package to "
         "install. Or add the app/ folder to the antivirus whitelist."},
        {"錯誤",
         "app/data/DM/ 資料夾內檔案不完整, 請重新下載完整安裝包進行安裝, 或是將 app/ 資料夾整個加到防毒白名單",
         "ERROR",
         "The files in the app/data/DM/ folder are incomplete. Please re-download the complete installation package "
         "to install. Or add the app/ folder to the antivirus whitelist."},
        {"ERROR",
         "請到 app/data/DM/ 資料夾內, 以系統管理員權限執行 register_DM.bat , 並確認 register_DM.bat 有成功註冊後, "
         "再重新嘗試。如果已經註冊過了, 因為資料夾有移動過, 請先以系統管理員權限執行 unregister_DM.bat , 再執行 "
         "register_DM.bat 進行重新註冊",
         "ERROR",
         "Please go to the app/data/DM/ folder, run register_DM.bat with administrator privileges, and confirm that "
         "register_DM.bat has been successfully registered before trying again. If it has already been registered "
         "and the folder has been moved, please run unregister_DM.bat with administrator privileges first, then run "
         "register_DM.bat to re-register."},
        {"ERROR", "請聯繫開發者 (Please contact developer)", "ERROR", "請聯繫開發者 (Please contact developer)"},
        {"WARNING", "請選擇一個有效的遊戲視窗進行綁定", "WARNING", "Please select a valid game window to bind"},
        {"ERROR", "綁定失敗, 該視窗已被綁定, 請找到綁定該視窗的外掛, 停止運行後就能解綁", "ERROR",
         "Bind failed, the window is already bound. Please find the Tarnvellisk that binds the window and stop "
         "running to unbind it."},
        {"INFO", "視窗綁定成功, 請將該視窗移至背景 (不能縮下去), 再按下 \"測試背景截圖\" 進行測試", "INFO",
         "Window binding successful. Please move the window to the background (it cannot be minimized), and then "
         "click \"Test BG Screenshot\" to test."},
        {"ERROR", "請勿將遊戲視窗縮小到工具列", "ERROR", "Please do not minimize the game window to the taskbar."},
        {"ERROR", "截圖解碼失敗, 請聯繫開發者", "ERROR", "Screenshot decoding failed, please contact developer"},
        {"INFO",
         "檢查完畢, 請確認畫面是否有完整, 如果電腦有設定縮放(不是100%), 可能會導致截圖畫面不完整, 將無法使用背景模式",
         "INFO",
         "Check complete. Please confirm whether the screen is complete. If the computer is set to scale (not "
         "100%), it may cause the screenshot to be incomplete and will not be able to use the background mode."},
        {"ERROR", "截圖錯誤, 請聯繫開發者", "ERROR", "Screenshot error, please contact developer"},
        {"錯誤",
         "app/data/ 內的背景伺服器程式無法執行, 請重新下載完整安裝包進行安裝, 或確認該檔案有執行權限",
         "ERROR",
         "The plugin server program in app/data/ cannot be run. Please re-download the complete installation "
         "package to install, or make sure the file may be executed."},
        {"錯誤", "程式的安裝路徑含有無法辨識的字元, 請將程式移到路徑只含一般字元的資料夾後再試", "ERROR",
         "The installation path of the program contains characters that cannot be read. Please move the program "
         "to a folder whose path has only ordinary characters and try again."},
        {"錯誤", "背景伺服器沒有回應或已經結束, 請再檢測一次", "ERROR",
         "The plugin server does not respond or has ended. Please run the check again."},
    };
    return table[static_cast<int>(m) - 1];
}

// The worker's view of the panel: message boxes, log lines and the panel's
// emitters, each a no-op when the controller has no signal object.
class Panel {
public:
    explicit Panel(Game_Ctrl& g) : g_(g) {}

    Main_UI_Signal* sig() const { return g_.main_ui_signal; }

    void message(Msg m) const {
        const PanelMessage& pm = panel_message(m);
        const bool zh = language() == "zh-TW";
        if (sig()) sig()->trigger_QMessageBox(zh ? pm.zh_title : pm.en_title, zh ? pm.zh_text : pm.en_text);
    }
    // Logged at info level and appended to the panel's log box.
    void report(const std::string& text) const {
        g_.logger.info(text);
        panel(text);
    }
    void panel(const std::string& text) const {
        if (sig()) sig()->append_text_to_textEdit_bg_setting(text);
    }

private:
    std::string language() const {
        try {
            const Json v = g_.vars.cfg_value("now_language");
            return v.is_string() ? v.get<std::string>() : std::string();
        } catch (const std::exception&) {
            return std::string();
        }
    }

    Game_Ctrl& g_;
};

void emit_if(Main_UI_Signal* s, void (Main_UI_Signal::*emitter)()) {
    if (s) (s->*emitter)();
}

// One 0.3 s poll of a running environment check: the check ends (through
// ContinueLoopException) when the ping fails, the program closes, another
// thread failed or the user stopped the check.
void keep_check_alive(Game_Ctrl& g, const Panel& panel) {
    g.clock->sleep(0.3);
    const Json resp = g.dm->ping(false);
    if (!reply_ok(resp)) {
        panel.report("ping failed: " + text_of(resp));
        throw ContinueLoopException();
    }
    if (g.vars.is_exception.load() || g.vars.on_closing_flag.load() || !g.vars.dm_debug_start_flag.load())
        throw ContinueLoopException();
}

std::string shape_text(const cv::Mat& img) {
    return "(" + std::to_string(img.rows) + ", " + std::to_string(img.cols) + ", " + std::to_string(img.channels()) +
           ")";
}

std::string type_text(const cv::Mat& img) {
    switch (img.depth()) {
        case CV_8U: return "uint8";
        case CV_8S: return "int8";
        case CV_16U: return "uint16";
        case CV_16S: return "int16";
        case CV_32S: return "int32";
        case CV_32F: return "float32";
        case CV_64F: return "float64";
        default: return "unknown";
    }
}

// Shows a copy of the test screenshot in the panel's preview.
void keep_screenshot(Game_Ctrl& g, const Panel& panel, const cv::Mat& img) {
    g.vars.dm_label_bg_setting_check_bg_screen_img_cv2.set(std::make_shared<const cv::Mat>(img.clone()));
    emit_if(panel.sig(), &Main_UI_Signal::set_label_bg_setting_check_bg_screen);
}

// The screenshot test on the bound window. False: refused (minimised), the
// check keeps waiting; true: a grab was tried and the check is over.
bool screenshot_test(Game_Ctrl& g, const Panel& panel, Game_Ctrl::WindowId hwnd) {
    Variables& v = g.vars;
    const std::optional<platform::Rect> rect = g.get_rect(hwnd);
    if (!rect) {
        // The bound window is gone: nothing can be grabbed, end the check.
        panel.report("get_rect failed: the bound window cannot be measured");
        v.dm_check_bg_screen_flag = false;
        throw ContinueLoopException();
    }
    if (rect->left < -1 && rect->top < -1 && rect->right < -1 && rect->bottom < -1) {
        panel.report("請勿將遊戲視窗縮小到工具列");
        panel.message(Msg::Minimised);
        v.dm_check_bg_screen_flag = false;
        emit_if(panel.sig(), &Main_UI_Signal::set_btn_bg_setting_check_bg_screen_enabled);
        return false;
    }
    v.dm_label_bg_setting_check_bg_screen_img_cv2.set(nullptr);

    const dm_plugin::GrabResult raw = g.dm->new_grab(0, 0, g.VALID_W, g.VALID_H);
    std::optional<cv::Mat> img;
    if (raw.success) img = dm_plugin::raw_frame_to_bgr(raw.payload, g.VALID_W, g.VALID_H);
    if (img) {
        panel.panel("new_grab, shape: " + shape_text(*img) + ", type: " + type_text(*img));
        keep_screenshot(g, panel, *img);
        panel.report("img decode success");
        v.cfg_set("bg_grab_mode", 0);
        v.save_cfg();
        panel.message(Msg::ScreenshotTaken);
    } else {
        // A raw frame of another size cannot be viewed: count it as refused.
        const std::string why = raw.success ? "payload of " + std::to_string(raw.payload.size()) +
                                                  " bytes is not a " + std::to_string(g.VALID_W) + " x " +
                                                  std::to_string(g.VALID_H) + " frame"
                                            : text_of(raw.data);
        panel.report("new_grab error: " + why);
        const dm_plugin::GrabResult bmp = g.dm->grab_from_bmp(0, 0, g.VALID_W, g.VALID_H);
        if (bmp.success) {
            const std::optional<cv::Mat> bgr = dm_plugin::decode_bmp_frame(bmp.payload);
            if (!bgr) {
                panel.report("bmp_bgr decode failed");
                panel.message(Msg::BmpDecodeFailed);
            } else {
                panel.panel("bmp_bgr shape: " + shape_text(*bgr) + ", bmp_bgr type: " + type_text(*bgr));
                keep_screenshot(g, panel, *bgr);
                panel.report("bmp_bgr decode success");
                v.cfg_set("bg_grab_mode", 1);
                v.save_cfg();
                panel.message(Msg::ScreenshotTaken);
            }
        } else {
            panel.report("grab_from_bmp error: " + text_of(bmp.data));
            panel.message(Msg::ScreenshotError);
        }
    }
    v.dm_debug_start_flag = false;
    return true;
}

// One environment check from the server start to the end of the screenshot
// test. Ends early by throwing ContinueLoopException.
void run_environment_check(Game_Ctrl& g, const Panel& panel) {
    Variables& v = g.vars;
    // Tagged, so a close raised before the pop-up is built still reaches it.
    if (panel.sig()) v.loading_close_flag.request();
    emit_if(panel.sig(), &Main_UI_Signal::activate_loading_win);
    panel.report("init ...");
    try {
        g.start_dm_server();
    } catch (const std::exception& e) {
        g.logger.error(std::string("dm_debug_thread, server start failed: ") + e.what());
        panel.panel("server start failed");
        panel.message(Msg::ServerNotExecutable);
        throw ContinueLoopException();
    }

    // Bounded as the run start is, and over at once when the server ended.
    g.dm->connect(true, g.dm_connect_timeout);
    panel.report("start ...");

    Json resp = g.dm->ping(false);
    panel.report("ping resp: " + text_of(resp));

    resp = g.dm->init();
    if (!reply_ok(resp)) {
        panel.report("init failed: " + text_of(resp));
        panel.message(Msg::InitFailed);
        throw ContinueLoopException();
    }
    panel.report("init ok: " + text_of(resp));

    resp = g.dm->setpath(g.dm_plugin_dir());
    if (!reply_ok(resp)) {
        panel.report("setpath failed: " + text_of(resp));
        panel.message(Msg::SetpathFailed);
        throw ContinueLoopException();
    }
    panel.report("setpath ok: " + text_of(resp));

    if (!v.dm_debug_start_flag.load()) throw ContinueLoopException();
    resp = g.dm->ping(false);
    panel.report("ping resp: " + text_of(resp));
    if (!v.dm_debug_start_flag.load()) throw ContinueLoopException();

    emit_if(panel.sig(), &Main_UI_Signal::set_comboBox_bg_setting_list_windows);
    v.loading_close_flag = true;

    // Window choice.
    WindowHandle user_select_hwnd = 0;
    for (;;) {
        keep_check_alive(g, panel);
        if (!v.dm_bind_start_flag.load()) continue;
        const WindowHandle user_select_window_idx = v.dm_select_window.get().second;
        const std::vector<WindowHandle> hwnds = v.dm_window_hwnd_list.get();
        // Entry 0 is the empty placeholder; an index outside the list (the
        // list changed meanwhile) is refused the same way.
        if (user_select_window_idx <= 0 || user_select_window_idx >= static_cast<WindowHandle>(hwnds.size())) {
            v.dm_bind_start_flag = false;
            emit_if(panel.sig(), &Main_UI_Signal::set_bg_setting_bind_ui_to_enable);
            panel.message(Msg::InvalidWindow);
            continue;
        }
        user_select_hwnd = hwnds[static_cast<std::size_t>(user_select_window_idx)];
        break;
    }

    // Binding.
    resp = g.dm->bind(user_select_hwnd);
    if (!reply_ok(resp)) {
        const auto err = resp.is_object() ? resp.find("error") : resp.end();
        if (resp.is_object() && err != resp.end() && err->is_string() && err->get<std::string>() == "already bound") {
            panel.report("bind failed: " + text_of(resp) + ", 該視窗已被綁定, 請找到綁定該視窗的外掛, 停止運行後就能解綁");
            panel.message(Msg::AlreadyBound);
        } else {
            panel.report("bind failed: " + text_of(resp));
        }
        throw ContinueLoopException();
    }
    panel.report("bind ok: " + text_of(resp));
    emit_if(panel.sig(), &Main_UI_Signal::set_btn_bg_setting_check_bg_screen_enabled);
    panel.message(Msg::Bound);

    // Ready for the screenshot test.
    for (;;) {
        keep_check_alive(g, panel);
        if (!v.dm_check_bg_screen_flag.load()) continue;
        if (screenshot_test(g, panel, static_cast<Game_Ctrl::WindowId>(user_select_hwnd))) return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Server files and start
// ---------------------------------------------------------------------------

std::string Game_Ctrl::dm_plugin_dir() const {
    return fs::absolute(vars.work_dir / "data" / "DM").lexically_normal().string();
}

std::string Game_Ctrl::dm_server_program() const {
    if (!dm_server_program_.empty()) return dm_server_program_;
    return fs::absolute(vars.work_dir / "data" / dm_plugin::dm_server_file_name()).lexically_normal().string();
}

bool Game_Ctrl::start_dm_debug_task() {
    const Panel panel(*this);
    const fs::path data = fs::absolute(vars.work_dir / "data");
    std::error_code ec;
    const fs::path server = dm_server_program();
    if (!fs::is_regular_file(server, ec)) {
        panel.message(Msg::ServerMissing);
        return false;
    }
    // Present but not runnable: starting it would fail.
    if (::access(server.c_str(), X_OK) != 0) {
        logger.error("plugin server cannot be executed: " + server.string());
        panel.message(Msg::ServerNotExecutable);
        return false;
    }
    // The plugin folder travels as UTF-8 text in the set-up request.
    if (!dm_plugin::is_valid_utf8(dm_plugin::native_path_text(dm_plugin_dir()))) {
        logger.error("installation path is not valid UTF-8: the plugin server cannot be told its folder");
        panel.message(Msg::PathNotUtf8);
        return false;
    }
    for (const std::string& name : dm_plugin::dm_plugin_file_names()) {
        if (!fs::is_regular_file(data / "DM" / name, ec)) {
            panel.message(Msg::PluginFileMissing);
            return false;
        }
    }
    return true;
}

void Game_Ctrl::start_dm_server() {
    const fs::path data = fs::absolute(vars.work_dir / "data");
    const platform::LaunchSpec spec = dm_plugin::dm_server_launch_spec(
        data.string(), dm->get_ID(), identity::build_switch(&identity::Tamsell::IS_DEBUG, false), dm_server_program());
    dm->set_server_process(platform::ProcessLauncher::start(spec));
}

// ---------------------------------------------------------------------------
// Keep-alive thread
// ---------------------------------------------------------------------------

void Game_Ctrl::dm_thread() {
    logger.info("in dm_thread");
    vars.dm_init = false;
    for (;;) {
        if (vars.is_exception.load()) {
            logger.info("in dm_thread, some thread died");
            return;
        }
        if (vars.on_closing_flag.load()) {
            logger.info("in dm_thread, detect app closed");
            return;
        }
        try {
            if (!vars.start_flag.load() || !vars.start_flag_dm_init_done.load()) {
                if (vars.dm_init.load()) {
                    logger.info("in dm_thread, release dm DONE");
                    vars.dm_init = false;
                } else {
                    clock->sleep(0.3);
                }
                continue;
            }
            if (!vars.dm_init.load()) {
                logger.info("in dm_thread, dm_init");
                clock->sleep(1.0);
                logger.info("in dm_thread, dm_init DONE");
                vars.dm_init = true;
            }
            dm->ping(true);  // a refusal changes nothing; only a failure of the link counts
            for (int i = 0; i < 4; ++i) {
                clock->sleep(0.5);
                if (!vars.start_flag.load()) break;
            }
            continue;
        } catch (const BreakLoopException&) {
            logger.info("dm_thread, BreakLoopException");
            clock->sleep(1.0);
        } catch (const ContinueLoopException&) {
            logger.info("dm_thread, ContinueLoopException");
        } catch (const dm_plugin::LinkError& e) {
            // The server went away under the run: stop the run, keep the program.
            stop_run_for_link_failure(*this, "dm_thread", e.what());
        } catch (const std::exception& e) {
            logger.info("dm_thread, Exception");
            logger.exception(e.what());
            vars.raise_failure(std::string("dm_thread: ") + e.what());
            clock->sleep(1.0);
        } catch (...) {
            logger.info("dm_thread, Exception");
            logger.exception("unknown exception");
            vars.raise_failure("dm_thread: unknown exception");
            clock->sleep(1.0);
        }
        dm->close();
        logger.info("dm_thread, release dm DONE");
    }
}

// ---------------------------------------------------------------------------
// Background-mode test worker
// ---------------------------------------------------------------------------

void Game_Ctrl::dm_debug_thread() {
    const Panel panel(*this);
    logger.info("in dm_debug_thread");
    bool check_running = false;  // set while an environment check is under way
    for (;;) {
        if (vars.is_exception.load()) {
            logger.info("in dm_debug_thread, some thread died");
            return;
        }
        if (vars.on_closing_flag.load()) {
            logger.info("in dm_debug_thread, detect app closed");
            return;
        }
        try {
            if (!vars.dm_debug_start_flag.load()) {
                if (check_running) {
                    vars.loading_close_flag = true;
                    dm->close();
                    clock->sleep(1.0);
                    emit_if(panel.sig(), &Main_UI_Signal::set_bg_setting_ui_to_start);
                    logger.info("in dm_debug_thread, STOP");
                    panel.panel("stop");
                    clock->sleep(0.3);
                    check_running = false;
                    vars.dm_debug_check_open = false;
                } else {
                    clock->sleep(0.3);
                }
                continue;
            }
            if (!check_running) {
                // A run holds the plugin link (or is about to): the check
                // would replace its server and pipe.
                if (vars.start_flag.load() || vars.init_start_run_model.load() ||
                    vars.start_flag_dm_init_done.load()) {
                    logger.info("in dm_debug_thread, refused while a run holds the plugin link");
                    vars.dm_debug_start_flag = false;
                    emit_if(panel.sig(), &Main_UI_Signal::set_bg_setting_ui_to_start);
                    continue;
                }
                if (!start_dm_debug_task()) {
                    vars.dm_debug_start_flag = false;
                    emit_if(panel.sig(), &Main_UI_Signal::set_bg_setting_ui_to_start);
                    continue;
                }
                check_running = true;
                vars.dm_debug_check_open = true;
                logger.info("in dm_debug_thread, Start");
            }
            run_environment_check(*this, panel);
            continue;
        } catch (const BreakLoopException&) {
            logger.info("dm_debug_thread, BreakLoopException");
            emit_if(panel.sig(), &Main_UI_Signal::set_bg_setting_ui_to_disable);
            clock->sleep(1.0);
            vars.dm_debug_start_flag = false;
        } catch (const ContinueLoopException&) {
            logger.info("dm_debug_thread, ContinueLoopException");
            emit_if(panel.sig(), &Main_UI_Signal::set_bg_setting_ui_to_disable);
            vars.dm_debug_start_flag = false;
        } catch (const dm_plugin::LinkError& e) {
            // The check ends as a stopped one; the raw error is for the log.
            logger.error(std::string("dm_debug_thread, plugin link failed: ") + e.what());
            panel.panel("plugin server link failed");
            panel.message(Msg::ServerNoAnswer);
            emit_if(panel.sig(), &Main_UI_Signal::set_bg_setting_ui_to_disable);
            vars.dm_debug_start_flag = false;
        } catch (const std::exception& e) {
            logger.info("dm_debug_thread, Exception");
            logger.exception(e.what());
            vars.raise_failure(std::string("dm_debug_thread: ") + e.what());
            clock->sleep(1.0);
        } catch (...) {
            logger.info("dm_debug_thread, Exception");
            logger.exception("unknown exception");
            vars.raise_failure("dm_debug_thread: unknown exception");
            clock->sleep(1.0);
        }
        vars.loading_close_flag = true;
        vars.dm_debug_start_flag = false;
        dm->close();
        logger.info("dm_debug_thread, release dm DONE");
    }
}
