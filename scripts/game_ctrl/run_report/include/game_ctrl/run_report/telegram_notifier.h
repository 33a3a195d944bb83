#pragma once
// Telegram notifications of the bot controller: the text and photo senders,
// the check of the user's notification name, and the controller's Telegram
// fields (chat id and notification name).
//
// The bot token is held here and used only inside the request address; it is
// never logged, shown, or put into an error text (masked as "***").
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "game_ctrl/run_report/report_time.h"

namespace run_report {

// The settings the senders and the name check read, at the moment they run.
struct Telegram_Settings {
    std::function<bool()> is_telegram_id;            // cfg "is_telegram_id"
    std::function<std::string()> telegram_msg_name;  // cfg "telegram_msg_name"
    std::function<std::string()> now_language;       // cfg "now_language"
};

// Main_UI_Signal.trigger_QMessageBox(title, text).
using Message_Box_Fn = std::function<void(const std::string& title, const std::string& text)>;

// What became of one text message.
enum class Send_Result { sent, switched_off, no_token, failed };

class Telegram_Notifier {
public:
    static constexpr double kMessageTimeoutS = 10.0;
    static constexpr double kPhotoTimeoutS = 15.0;
    static constexpr int kPhotoJpegQuality = 50;

    // `api_base`: the Bot API endpoint without a trailing "/bot..." part
    // (https, or http to loopback). `ca_file`: CA bundle to trust instead of
    // the system store (empty: system store).
    Telegram_Notifier(std::string api_base, std::string bot_token, Telegram_Settings settings,
                      Message_Box_Fn trigger_QMessageBox, Wall_Clock now = system_wall_clock(),
                      std::string ca_file = {});

    // POST {"chat_id": ..., "text": ...} to sendMessage (10 s). Failures are
    // logged with the token masked, never raised. Off switch: nothing at all.
    // The result says whether the message went out.
    Send_Result send_msg_to_telegram(const std::string& token, const nlohmann::json& chat_id,
                                     const std::string& my_str);

    // Tells the user, in a message box, that a test message did not go out
    // and why (`why` is not `sent`).
    void show_test_failure(Send_Result why);

    // POST multipart chat_id, caption, photo (JPEG q50, in memory) to
    // sendPhoto (15 s). Request failures are logged, never raised; a failure
    // to encode the image reaches the caller. A caption of nullopt is left
    // out of the form.
    void send_photo_by_cv2(const std::string& token, const nlohmann::json& chat_id,
                           const cv::Mat& img,
                           const std::optional<std::string>& caption = std::nullopt);

    // Checks the "telegram_msg_name" setting; on success stores it as the
    // notification name (an empty setting keeps the current name). A refusal
    // shows its message box and returns false.
    bool check_valid_telegram_name();

    // The controller's Telegram fields; safe to use from any thread.
    nlohmann::json telegram_id() const;
    void set_telegram_id(nlohmann::json id);
    std::string telegram_msg_name() const;
    void set_telegram_msg_name(std::string name);

    // The installation's bot token (the default of the log viewer's copy).
    const std::string& bot_token() const { return bot_token_; }

    // "a".."z", "A".."Z", "0".."9", "_".
    static const std::vector<std::string>& valid_char_list();

    // The sendMessage body, written as Python's json.dumps writes it.
    static std::string message_body(const nlohmann::json& chat_id, const std::string& text);

    // A chat id as a form value: text as is, anything else as JSON.
    static std::string form_value(const nlohmann::json& v);

private:
    std::string method_url(const std::string& token, const char* method) const;
    std::vector<std::string> secrets(const std::string& token) const;
    // False (and a warning, once) when no bot token is installed: nothing is sent.
    bool token_configured(const std::string& token);
    std::atomic<bool> warned_no_token_{false};

    std::string api_base_;
    std::string bot_token_;
    Telegram_Settings settings_;
    Message_Box_Fn trigger_QMessageBox_;
    Wall_Clock now_;
    std::string ca_file_;

    mutable std::mutex mu_;
    nlohmann::json telegram_id_ = 0;
    std::string telegram_msg_name_;
};

// What the Telegram test worker reads and writes besides the notifier.
struct Telegram_Test_Env {
    std::function<bool()> is_exception;           // my_var.is_exception
    std::function<bool()> on_closing_flag;        // my_var.on_closing_flag
    std::function<bool()> light_func_start_flag;  // my_var.light_func_start_flag
    std::function<void()> clear_light_func_start_flag;
    std::function<void()> set_is_exception;
    std::function<void(int)> set_telegram_test_remaining_time;
    std::function<nlohmann::json()> telegram_id_setting;  // cfg "telegram_id", as is
    std::function<std::string()> user_name;               // my_var.USER_NAME
    std::function<void(double)> sleep;                    // seconds
};

// Body of the Telegram test worker: polls every 0.3 s, sends one test
// message per request, returns when the program closes or a thread failed.
// A test that does not go out ends the button's count-down (remaining time
// 0) and is shown in a message box, like a refused name. Nothing escapes it.
void light_func_thread(Telegram_Notifier& notifier, const Telegram_Test_Env& env);

// The test message for `name`.
std::string telegram_test_text(const std::string& name);

}  // namespace run_report
