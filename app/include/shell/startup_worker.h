#pragma once
// The start-up worker: runs on a thread of its own while the GUI thread keeps
// the loading window alive. It waits for the account name, refuses a
// duplicate copy, checks for updates, gives the main window its update
// client, creates the bot controller and hands it over through the queue,
// repeats the duplicate check and reports success. Its outcome goes to the
// shared start-up values. Every outside piece is reached through a hook; a
// hook left empty is a piece that is not part of this build yet.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "shell/startup_values.h"

class Loading_Window_Signal;

namespace shell {

// What the worker needs of the update client.
class UpdateClient {
public:
    virtual ~UpdateClient() = default;
    virtual bool check_new_update() = 0;
    virtual bool need_to_update() const = 0;
    virtual bool check_update_by_patch_available() = 0;
    virtual bool download_patch_and_update_Updater() = 0;
    // Why the download failed when a limit of the update ended it (shown
    // to the user); empty otherwise.
    virtual std::string download_failure_reason() const { return {}; }
};

struct StartupWorkerEnv {
    StartupValues* values = nullptr;
    HandOverQueue<BotController>* q = nullptr;
    std::atomic<bool>* is_exception = nullptr;
    std::atomic<bool>* need_to_upload_error_log = nullptr;
    Loading_Window_Signal* l_signal = nullptr;
    dmlog::Logger* logger = nullptr;

    // (USER_NAME_valid, USER_NAME) of the loading window, read together.
    std::function<std::pair<std::string, std::string>()> account_result;
    // Stores the accepted name into the state object.
    std::function<void(const std::string&)> store_user_name;
    std::function<void(double seconds)> sleep;  // real sleep when empty

    std::string APP_NAME;
    std::string VERSION;
    bool CPU_ONLY = true;
    std::string APP_TITLE;
    std::string download_page_url;

    std::function<void()> load_engine;
    std::function<bool()> check_duplicated_app_opened;
    std::function<std::vector<std::string>()> list_window_titles;
    std::function<std::shared_ptr<UpdateClient>(Loading_Window_Signal* progress)> make_updater;
    std::function<void(std::shared_ptr<UpdateClient>)> set_Updater_class;
    std::function<BotController()> create_game_ctrl;
};

// Exit texts of the expected failures.
namespace startup_text {
inline const char* const kDuplicate =
    "請勿在不同資料夾開啟此程式 (Do not open this app in different folders.)";
inline const char* const kCloseAll =
    "請先關閉所有 Tarnvellisk 外掛後再進行更新 (Please close all running Tarnvellisk apps before updating.)";
inline const char* const kDownloadFailed = "更新失敗, 請重新開啟程式 (Update failed, please restart the app.)";
inline const char* const kCheckFailed =
    "檢查更新失敗, 請告知開發人員 (Check update failed, please contact the developer.)";
inline const char* const kEngineNotBuilt =
    "機器人引擎尚未建置 (The bot engine is not built yet.)";
std::string version_too_old(const std::string& download_page_url);
}  // namespace startup_text

// The thread body. Catches everything; never throws.
void my_main_thread(StartupWorkerEnv& env);

}  // namespace shell
