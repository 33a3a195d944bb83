#include <cstdio>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>

#include "common/pyfmt.h"
#include "common/logging.h"
#include "game_ctrl/run_report/telegram_notifier.h"
#include "image_files/image_files.h"
#include "net/http_client.h"

namespace run_report {

namespace {

dmlog::Logger& logger() { return dmlog::get_logger("Game_Ctrl"); }

void dump_py(const nlohmann::json& v, std::string& out) {
    if (v.is_string()) {
        pyfmt::append_json_ascii_string(out, v.get_ref<const std::string&>());
    } else if (v.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            pyfmt::append_json_ascii_string(out, it.key());
            out += ": ";
            dump_py(it.value(), out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            dump_py(e, out);
        }
        out += ']';
    } else {
        out += v.dump();  // numbers, booleans, null
    }
}

// Number of code points of a UTF-8 text (a stray byte counts as one).
size_t utf8_length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

Telegram_Notifier::Telegram_Notifier(std::string api_base, std::string bot_token,
                                     Telegram_Settings settings, Message_Box_Fn trigger_QMessageBox,
                                     Wall_Clock now, std::string ca_file)
    : api_base_(std::move(api_base)),
      bot_token_(std::move(bot_token)),
      settings_(std::move(settings)),
      trigger_QMessageBox_(std::move(trigger_QMessageBox)),
      now_(std::move(now)),
      ca_file_(std::move(ca_file)) {
    while (!api_base_.empty() && api_base_.back() == '/') api_base_.pop_back();
}

const std::vector<std::string>& Telegram_Notifier::valid_char_list() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        const std::string all =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        for (char c : all) v.emplace_back(1, c);
        return v;
    }();
    return list;
}

std::string Telegram_Notifier::message_body(const nlohmann::json& chat_id, const std::string& text) {
    std::string out = "{\"chat_id\": ";
    dump_py(chat_id, out);
    out += ", \"text\": ";
    pyfmt::append_json_ascii_string(out, text);
    out += '}';
    return out;
}

std::string Telegram_Notifier::form_value(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

std::string Telegram_Notifier::method_url(const std::string& token, const char* method) const {
    return api_base_ + "/bot" + token + method;
}

std::vector<std::string> Telegram_Notifier::secrets(const std::string& token) const {
    return {token, bot_token_};
}

bool Telegram_Notifier::token_configured(const std::string& token) {
    if (!token.empty()) return true;
    if (!warned_no_token_.exchange(true))
        logger().warning("Telegram bot token is not installed (data/install_settings.json): notifications are not sent");
    return false;
}

Send_Result Telegram_Notifier::send_msg_to_telegram(const std::string& token, const nlohmann::json& chat_id,
                                                    const std::string& my_str) {
    if (!settings_.is_telegram_id()) return Send_Result::switched_off;
    if (!token_configured(token)) return Send_Result::no_token;
    const std::string body = message_body(chat_id, my_str);
    const auto sec = secrets(token);
    try {
        dmnet::Http_Client client(ca_file_);
        auto opts = dmnet::Request_Options::with_timeout(kMessageTimeoutS);
        opts.secrets = sec;
        client.post_json(method_url(token, "/sendMessage"), body, opts);
        return Send_Result::sent;
    } catch (const std::exception& e) {
        logger().error(dmnet::mask_secrets("Error sending message to Telegram: " + std::string(e.what()) +
                                               "\n" + dmlog::current_exception_text(),
                                           sec));
    }
    return Send_Result::failed;
}

void Telegram_Notifier::show_test_failure(Send_Result why) {
    const bool zh = settings_.now_language() == "zh-TW";
    std::string text;
    switch (why) {
        case Send_Result::switched_off:
            text = zh ? "Telegram 通知已關閉, 測試訊息未發送"
                      : "Telegram notifications are switched off, the test message was not sent";
            break;
        case Send_Result::no_token:
            text = zh ? "未安裝 Telegram bot (安裝設定缺少 bot token), 測試訊息未發送"
                      : "No Telegram bot is installed (the installation settings hold no bot token), the test "
                        "message was not sent";
            break;
        default:
            text = zh ? "Telegram 測試訊息發送失敗, 請檢查 Telegram ID 與網路連線"
                      : "The Telegram test message could not be sent, please check the Telegram ID and the "
                        "network connection";
            break;
    }
    if (trigger_QMessageBox_) trigger_QMessageBox_(zh ? "錯誤" : "ERROR", text);
}

void Telegram_Notifier::send_photo_by_cv2(const std::string& token, const nlohmann::json& chat_id,
                                          const cv::Mat& img,
                                          const std::optional<std::string>& caption) {
    if (!settings_.is_telegram_id() || !token_configured(token)) return;
    std::vector<uchar> jpeg;
    if (!image_files::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, kPhotoJpegQuality})) {
        throw std::runtime_error("cannot encode the photo as JPEG");
    }
    std::vector<dmnet::Form_Field> fields{{"chat_id", form_value(chat_id)}};
    if (caption) fields.push_back({"caption", *caption});
    dmnet::File_Part photo{"photo", telegram_photo_file_name(now_()), "image/jpeg",
                           std::string(jpeg.begin(), jpeg.end())};
    const auto sec = secrets(token);
    try {
        dmnet::Http_Client client(ca_file_);
        auto opts = dmnet::Request_Options::with_timeout(kPhotoTimeoutS);
        opts.secrets = sec;
        client.post_multipart(method_url(token, "/sendPhoto"), fields, photo, opts);
    } catch (const std::exception& e) {
        logger().error(dmnet::mask_secrets("Error sending photo to Telegram: " + std::string(e.what()) +
                                               "\n" + dmlog::current_exception_text(),
                                           sec));
    }
}

bool Telegram_Notifier::check_valid_telegram_name() {
    const std::string name = settings_.telegram_msg_name();
    if (name.empty()) return true;
    const bool zh = settings_.now_language() == "zh-TW";
    if (utf8_length(name) > 20) {
        if (zh) trigger_QMessageBox_("錯誤", "Telegram msg name 最大長度為 20 字元");
        else trigger_QMessageBox_("ERROR", "Maximum length for Telegram message name is 20 char");
        return false;
    }
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_';
        if (!ok) {
            if (zh) trigger_QMessageBox_("錯誤", "Telegram msg name 只能包含 A-Z, a-z, 0-9 或 _");
            else trigger_QMessageBox_("ERROR", "Telegram msg name only inclue A-Z, a-z, 0-9 or _");
            return false;
        }
    }
    set_telegram_msg_name(name);
    return true;
}

nlohmann::json Telegram_Notifier::telegram_id() const {
    std::lock_guard<std::mutex> lk(mu_);
    return telegram_id_;
}

void Telegram_Notifier::set_telegram_id(nlohmann::json id) {
    std::lock_guard<std::mutex> lk(mu_);
    telegram_id_ = std::move(id);
}

std::string Telegram_Notifier::telegram_msg_name() const {
    std::lock_guard<std::mutex> lk(mu_);
    return telegram_msg_name_;
}

void Telegram_Notifier::set_telegram_msg_name(std::string name) {
    std::lock_guard<std::mutex> lk(mu_);
    telegram_msg_name_ = std::move(name);
}

std::string telegram_test_text(const std::string& name) {
    return "Hello \"" + name + "\", this is a telegram bot msg.";
}

void light_func_thread(Telegram_Notifier& notifier, const Telegram_Test_Env& env) {
    try {
        logger().info("in light_func_thread");
        while (true) {
            if (env.is_exception()) {
                logger().info("in light_func_thread, some thread died");
                return;
            }
            if (env.on_closing_flag()) {
                logger().info("in light_func_thread, detect app closed");
                return;
            }
            if (!env.light_func_start_flag()) {
                env.sleep(0.3);
                continue;
            }
            try {
                notifier.set_telegram_id(env.telegram_id_setting());
                notifier.set_telegram_msg_name(env.user_name());
                if (!notifier.check_valid_telegram_name()) {
                    env.set_telegram_test_remaining_time(0);
                    env.clear_light_func_start_flag();
                    continue;
                }
                const Send_Result r = notifier.send_msg_to_telegram(
                    notifier.bot_token(), notifier.telegram_id(), telegram_test_text(notifier.telegram_msg_name()));
                if (r != Send_Result::sent) {
                    // Shorten the count-down before the box: the button
                    // comes back while the user reads why.
                    env.set_telegram_test_remaining_time(0);
                    notifier.show_test_failure(r);
                }
            } catch (...) {
                logger().info("light_func_thread, Exception");
                logger().error(dmnet::mask_secrets(dmlog::current_exception_text(),
                                                   {notifier.bot_token()}));
                env.set_is_exception();
                env.sleep(1.0);
            }
            env.clear_light_func_start_flag();
        }
    } catch (...) {
        // The worker's own failure (a broken hook) ends it as a failed thread.
        try {
            logger().exception("light_func_thread failed");
            env.set_is_exception();
        } catch (...) {
        }
    }
}

}  // namespace run_report
