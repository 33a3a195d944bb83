// The game-loop thread: model loading, start and stop of runs, one pass per
// frame, the global fixes and the dispatch to the routines of the farming,
// survival and supply groups.
#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/identity.h"
#include "game_ctrl/detector.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/digit_reader.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_ctrl/link_failure.h"
#include "game_ctrl/run_report/report_time.h"
#include "game_variables/variables.h"
#include "image_files/image_files.h"
#include "signal/main_ui_signal.h"

namespace {

// The text of the exception being handled, for the box shown before the
// program closes.
std::string failure_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

constexpr double kBeforeLoadPause = 3.0;
constexpr double kIdlePoll = 0.3;
constexpr double kAfterStartPause = 0.5;
constexpr double kRefusedMinSpan = 1.0;
constexpr double kAfterFailurePause = 1.0;
constexpr double kDebugFrameInterval = 60.0;
constexpr std::size_t kDebugFramesKept = 120;
constexpr int kDebugJpegQuality = 75;
constexpr double kWatchdogSeconds = 600.0;
constexpr double kFixPause = 0.5;
constexpr int kCloseLeftX1 = 730, kCloseLeftX2 = 1100, kCloseLeftY1 = 160, kCloseLeftY2 = 350;
constexpr const char* kStampFormat = "%Y%m%d_%H_%M_%S";

std::chrono::system_clock::time_point wall_time(double epoch_seconds) {
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(epoch_seconds)));
}

// A routine call of the dispatch, as a callable on the controller.
#define DM_ROUTINE(CALL_EXPR) [&](Game_Ctrl& g_) -> bool { g_.CALL_EXPR; return true; }

// Runs the hook of `name` when a test set one, else the routine itself.
template <class Direct>
bool invoke_routine(Game_Ctrl& g, const std::string& name, DataDict* d, Direct&& direct) {
    const auto it = g.routine_hooks.find(name);
    if (it != g.routine_hooks.end() && it->second) return it->second(d);
    return direct(g);
}

}  // namespace

// ---------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------

std::optional<std::string> Game_Ctrl::model_device_note(bool cpu_only, const std::string& device) {
    if (cpu_only || device != "cpu") return std::nullopt;
    return std::string("找不到 CUDA 裝置, AI 模型改用 CPU 執行 (data/obj.onnx), 速度會較慢 "
                       "(No CUDA device found: the AI model runs on the CPU (data/obj.onnx) and is slower)");
}

void Game_Ctrl::load_models() {
    logger.info("in run_model");
    logger.info("Load AI model ...");
    clock->sleep(kBeforeLoadPause);

    const std::filesystem::path data_dir = vars.work_dir / "data";
    const bool cpu_only = identity::build_switch(&identity::Tamsell::CPU_ONLY, true);
    if (!detector) detector = load_detection_model(data_dir.string(), cpu_only, vars.install_settings.inference_threads);
    device_str = detector->device();
    if (!digit_reader) digit_reader = std::make_shared<DigitReader>((data_dir / "digit.pt").string(), device_str);
    cls_map_list = detector->class_names();
    if (const auto note = model_device_note(cpu_only, device_str)) {
        logger.warning(*note);
        if (main_ui_signal) main_ui_signal->set_label_log(*note);
    }

    logger.info("Load AI model DONE");
    vars.load_ai_done = true;
}

// ---------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------

void Game_Ctrl::run_model() {
    load_models();

    for (;;) {
        if (vars.is_exception.load()) {
            logger.info("in run_model, some thread died");
            return;
        }
        if (vars.on_closing_flag.load()) {
            logger.info("in run_model, detect app closed");
            return;
        }

        if (vars.ai_speed_test_start.load() && !vars.start_flag.load()) {
            try {
                invoke_routine(*this, "ai_speed_test", nullptr, DM_ROUTINE(ai_speed_test()));
            } catch (...) {
                logger.info("ai_speed_test except");
            }
            vars.ai_speed_test_start = false;
        }

        try {
            if (!vars.start_flag.load()) {
                if (vars.do_stop_task_run_model.load()) {
                    clock->sleep(kIdlePoll);
                } else {
                    logger.info("do_stop_task_run_model");
                    end_game_task();
                    if (main_ui_signal) {
                        main_ui_signal->set_widget_enable_to_stop();
                        main_ui_signal->set_label_status("Status : Stop");
                        if (vars.trigger_stop_from_button.load()) {
                            const bool zh = vars.cfg_get<std::string>("now_language") == "zh-TW";
                            main_ui_signal->set_label_log(zh ? "停止掛機" : "Stop running");
                        }
                    }
                    logger.info("do_stop_task_run_model DONE");
                    vars.init_start_run_model = false;
                    vars.do_stop_task_run_model = true;
                }
            } else if (!vars.init_start_run_model.load()) {
                logger.info("init_start_run_model");
                const bool accepted = invoke_routine(*this, "start_game_task", nullptr,
                                                     [](Game_Ctrl& g_) { return g_.start_game_task(); });
                if (!accepted) {
                    const double span = clock->now() - start_game_time;
                    if (span < kRefusedMinSpan) clock->sleep(kRefusedMinSpan - span);
                    // The pop-up over a refused start reports it as such.
                    vars.loading_error_flag = true;
                    vars.loading_close_flag = true;
                    vars.start_flag = false;
                    release_unstarted_link();
                    clock->sleep(kAfterFailurePause);
                    if (main_ui_signal) {
                        main_ui_signal->set_widget_enable_to_stop();
                        main_ui_signal->set_label_status("Status : Stop");
                    }
                } else {
                    vars.loading_close_flag = true;
                    clock->sleep(kAfterStartPause);
                    if (!vars.start_flag.load() || vars.is_exception.load()) {
                        // Stopped before the run began: no stop step follows.
                        release_unstarted_link();
                        if (main_ui_signal) {
                            main_ui_signal->set_widget_enable_to_stop();
                            main_ui_signal->set_label_status("Status : Stop");
                        }
                    } else {
                        if (main_ui_signal) {
                            main_ui_signal->set_widget_enable_to_start();
                            main_ui_signal->set_label_status("Status : Running");
                        }
                        vars.init_start_run_model = true;
                        vars.do_stop_task_run_model = false;

                        const bool zh = vars.cfg_get<std::string>("now_language") == "zh-TW";
                        const std::string speed = main_app->ai_infer_speed_text();
                        if (!vars.cfg_get<bool>("is_bf_farm_start_directly")) {
                            if (main_ui_signal)
                                main_ui_signal->set_label_log(
                                    (zh ? "自動前往開始掛機, AI 辨識延遲: " : "Going to BF afk, AI detect latency: ") + speed);
                            invoke_routine(*this, "init_check_now_location", nullptr,
                                           DM_ROUTINE(init_check_now_location()));
                        } else if (main_ui_signal) {
                            main_ui_signal->set_label_log(
                                (zh ? "原地開始掛機, AI 辨識延遲: " : "Start running directly, AI detect latency: ") + speed);
                        }
                        save_to_log_viewer(std::nullopt, telegram_msg_name + (zh ? " 開始掛機" : " Start running"),
                                           vars.cfg_get<bool>("is_delay_start"));
                        logger.info("init_start_run_model DONE");
                    }
                }
            } else {
                run_pass();
            }
        } catch (const BreakLoopException&) {
            logger.info("run_model, BreakLoopException");
            clock->sleep(kAfterFailurePause);
        } catch (const ContinueLoopException&) {
            logger.info("run_model, ContinueLoopException");
        } catch (const dm_plugin::LinkError& e) {
            // The plugin link broke under a background-mode action: the run
            // stops, the program stays.
            stop_run_for_link_failure(*this, "run_model", e.what());
            clock->sleep(kAfterFailurePause);
        } catch (...) {
            logger.info("run_model, 偵測到其他例外狀況");
            logger.exception("run_model exception");
            vars.raise_failure("run_model: " + failure_text());
            clock->sleep(kAfterFailurePause);
        }
    }
}

void Game_Ctrl::release_unstarted_link() {
    if (!vars.start_flag_dm_init_done.load()) return;
    logger.info("start cancelled, release dm");
    if (dm) dm->close();
    vars.start_flag_dm_init_done = false;
}

void Game_Ctrl::run_pass() {
    if (img.empty())
        logger.info("begin loop");
    else
        check_breakloop(wait_time);

    const auto t0 = std::chrono::steady_clock::now();
    DataDict data_dict = model_infer_to_data_dict();
    if (identity::build_switch(&identity::Tamsell::IS_DEBUG, false)) {
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        logger.info("model_infer 耗時: " + std::to_string(took));
    }
    check_breakloop(0.0);

    if (vars.cfg_get<bool>("is_bf_farm")) {
        if (clock->now() - debug_img_time > kDebugFrameInterval) write_debug_frame();
        if (clock->now() - bf_farm_search_zuve_timeout >= kWatchdogSeconds) {
            logger.info("超過 10 分鐘都沒成功尋王或掛機");
            const bool zh = vars.cfg_get<std::string>("now_language") == "zh-TW";
            const std::string label = zh ? "停止掛機, 超過 10 分鐘都沒成功 尋王 或 掛機"
                                         : "Stop running, more than 10 min have passed without successfully "
                                           "searching boss or BF farming.";
            if (main_ui_signal) main_ui_signal->send_stop_signal(label, label);
            save_to_log_viewer(img_copy,
                               zh ? "超過 10 分鐘都沒成功 尋王 或 掛機"
                                  : "More than 10 min have passed without successfully searching boss or BF farming.",
                               true);
            throw BreakLoopException();
        }
    }

    apply_global_fixes(data_dict);
    dispatch_routines(data_dict);
}

void Game_Ctrl::write_debug_frame() {
    namespace fs = std::filesystem;
    debug_img_time = clock->now();
    const fs::path dir = vars.abs_path(vars.DEBUG_IMG_DIR);

    std::vector<std::int64_t> stamps;
    for (const auto& entry : fs::directory_iterator(dir)) {  // a listing failure is unexpected
        const std::string name = entry.path().filename().string();
        const auto stamp = run_report::parse_utc8_stamp(name.substr(0, name.find('.')));
        if (stamp) stamps.push_back(*stamp);
    }
    std::sort(stamps.begin(), stamps.end(), std::greater<>());
    if (stamps.size() >= kDebugFramesKept) {
        for (std::size_t i = kDebugFramesKept - 1; i < stamps.size(); ++i) {
            const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(stamps[i]));
            std::error_code ec;
            fs::remove(dir / (run_report::utc8_format(t, kStampFormat) + ".jpg"), ec);
        }
    }

    const ImagePtr frame = vars.img_cv2.get();
    if (!frame || frame->empty()) return;
    const fs::path file = dir / (run_report::utc8_format(wall_time(clock->now()), kStampFormat) + ".jpg");
    try {
        if (!image_files::imwrite(file.string(), *frame, {cv::IMWRITE_JPEG_QUALITY, kDebugJpegQuality}))
            logger.warning("debug frame not written: " + file.string());
    } catch (const cv::Exception& e) {
        logger.warning(std::string("debug frame not written: ") + e.what());
    }
}

// ---------------------------------------------------------------------------
// Global fixes and dispatch
// ---------------------------------------------------------------------------

void Game_Ctrl::apply_global_fixes(const DataDict& data_dict) {
    const auto& cls = data_dict.cls_str_list;
    auto detected = [&cls](const char* name) { return std::find(cls.begin(), cls.end(), name) != cls.end(); };

    if (detected("cancel_fly")) {
        const int method = vars.cfg_get<int>("cancel_fly_method");
        if (method == 0)
            press_attack();
        else if (method == 1)
            press_jump();
    }

    if (detected("close_left")) {
        for (int idx : data_dict.indices("close_left")) {
            const auto [x, y] = data_dict.obj_center_list.at(static_cast<std::size_t>(idx));
            if (x >= kCloseLeftX1 && x <= kCloseLeftX2 && y >= kCloseLeftY1 && y <= kCloseLeftY2) {
                logger.info("偵測到系統視窗的 X, 已關閉");
                mouse_click_left({x, y});
                check_breakloop(kFixPause);
                throw ContinueLoopException();
            }
        }
    }

    if (detected("lock") && !power_saving_mode) {
        press_sleep_mode();
        check_breakloop(kFixPause);
        throw ContinueLoopException();
    }

    if (detected("dismantle")) {
        press_bag();
        check_breakloop(kFixPause);
        throw ContinueLoopException();
    }
}

void Game_Ctrl::dispatch_routines(DataDict& data_dict) {
    DataDict* d = &data_dict;
    auto on = [this](const char* key) { return vars.cfg_get<bool>(key); };

    if (state == "normal") {
        const int half_w = w / 2;
        for (int idx : data_dict.indices("bf_icon")) {
            if (data_dict.obj_center_list.at(static_cast<std::size_t>(idx)).first > half_w) {
                press_equal();
                check_breakloop(kFixPause);
                throw ContinueLoopException();
            }
        }
        if (on("is_detect_dead")) invoke_routine(*this, "detect_dead", d, DM_ROUTINE(detect_dead(*d)));
        if (on("is_detect_warning_escape"))
            invoke_routine(*this, "detect_warning_escape", d, DM_ROUTINE(detect_warning_escape(*d)));
        if (on("is_detect_HP")) invoke_routine(*this, "low_HP_escape", d, DM_ROUTINE(low_HP_escape(*d)));

        if (on("is_bf_farm"))
            invoke_routine(*this, "bf_farm_2", d, DM_ROUTINE(bf_farm_2(*d)));
        else if (on("is_quellspire_farm"))
            invoke_routine(*this, "quellspire_farm", d, DM_ROUTINE(quellspire_farm(*d)));
        else if (on("is_EPIC_farm"))
            invoke_routine(*this, "bf_farm_2", d, DM_ROUTINE(bf_farm_2(*d)));

        if (on("is_dismantle")) invoke_routine(*this, "auto_dismantle", d, DM_ROUTINE(auto_dismantle(*d)));
        if (on("is_auto_buy_water")) invoke_routine(*this, "auto_buy_water", d, DM_ROUTINE(auto_buy_water(*d)));
        if (on("is_group_monster"))
            invoke_routine(*this, "group_monster_func", nullptr, DM_ROUTINE(group_monster_func()));
        if (on("is_HP_low_click_num"))
            invoke_routine(*this, "HP_low_click_num_func", d, DM_ROUTINE(HP_low_click_num_func(*d)));
        if (on("is_HP_low_click_num_2"))
            invoke_routine(*this, "HP_low_click_num_func_2", d, DM_ROUTINE(HP_low_click_num_func_2(*d)));
        if (on("is_fixed_interval_click_num"))
            invoke_routine(*this, "fixed_interval_click_num_func", d, DM_ROUTINE(fixed_interval_click_num_func(*d)));
        if (on("is_fixed_interval_click_num_2"))
            invoke_routine(*this, "fixed_interval_click_num_func_2", d,
                           DM_ROUTINE(fixed_interval_click_num_func_2(*d)));
    } else if (state == "go_shelter") {
        invoke_routine(*this, "in_shelter_buy_water", d, DM_ROUTINE(in_shelter_buy_water(*d)));
    } else if (state == "go_base") {
        invoke_routine(*this, "in_base_buy_water", d, DM_ROUTINE(in_base_buy_water(*d)));
    } else if (state == "from_base_to_bf" || state == "from_base_to_EPIC") {
        const std::string target_place = state == "from_base_to_bf" ? BF_MAP : EPIC_MAP;
        invoke_routine(*this, "from_base_to_somewhere", nullptr, DM_ROUTINE(from_base_to_somewhere(target_place)));
    }
}
