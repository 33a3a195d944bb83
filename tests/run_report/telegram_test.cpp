#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "game_ctrl/run_report/telegram_notifier.h"
#include "test_support.h"

using nlohmann::json;
using run_report::Telegram_Notifier;

namespace {

const char* const kToken = "111222:TOKEN_abc-xyz";

cv::Mat sample_image() {
    cv::Mat img(24, 32, CV_8UC3);
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) img.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 7, y * 9, (x + y) * 3);
    return img;
}

class TelegramTest : public testing::Test {
protected:
    void SetUp() override { h8test::take_log(); }

    Telegram_Notifier make(const std::string& base) {
        run_report::Telegram_Settings s;
        s.is_telegram_id = [this] { return enabled; };
        s.telegram_msg_name = [this] { return name_setting; };
        s.now_language = [this] { return language; };
        return Telegram_Notifier(
            base, kToken, s,
            [this](const std::string& t, const std::string& x) { boxes.emplace_back(t, x); },
            [] { return h8test::utc8(2024, 1, 31, 23, 59, 59); });
    }

    h8test::Capture_Server server;
    bool enabled = true;
    std::string name_setting;
    std::string language = "zh-TW";
    std::vector<std::pair<std::string, std::string>> boxes;
};

TEST_F(TelegramTest, SendMessageBodyIsExact) {
    auto n = make(server.base() + "/");
    n.send_msg_to_telegram(kToken, json("-100123"), "王小明: \"hi\"\n\xF0\x9F\x98\x80 a\\b");
    n.send_msg_to_telegram(kToken, json(12345), "x");
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].request_line, std::string("POST /bot") + kToken + "/sendMessage HTTP/1.1");
    EXPECT_EQ(reqs[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(reqs[0].body,
              R"({"chat_id": "-100123", "text": "\u738b\u5c0f\u660e: \"hi\"\n\ud83d\ude00 a\\b"})");
    EXPECT_EQ(reqs[1].body, R"({"chat_id": 12345, "text": "x"})");
    EXPECT_EQ(h8test::take_log(), "");
}

TEST_F(TelegramTest, SendPhotoMultipartIsExact) {
    auto n = make(server.base());
    const cv::Mat img = sample_image();
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 50}));
    const std::string jpeg_bytes(jpeg.begin(), jpeg.end());

    n.send_photo_by_cv2(kToken, json("-100123"), img, std::string("死亡 caption"));
    n.send_photo_by_cv2(kToken, json("77"), img);  // no caption: the field is left out
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].request_line, std::string("POST /bot") + kToken + "/sendPhoto HTTP/1.1");

    auto expected = [&](const std::string& content_type, const std::string& chat_id,
                        const std::optional<std::string>& caption) {
        const std::string prefix = "multipart/form-data; boundary=";
        EXPECT_EQ(content_type.rfind(prefix, 0), 0u) << content_type;
        const std::string b = "--" + content_type.substr(prefix.size());
        std::string body = b + "\r\nContent-Disposition: form-data; name=\"chat_id\"\r\n\r\n" + chat_id + "\r\n";
        if (caption)
            body += b + "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n" + *caption + "\r\n";
        body += b +
                "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"20240131_235959.jpg\"\r\n"
                "Content-Type: image/jpeg\r\n\r\n" +
                jpeg_bytes + "\r\n" + b + "--\r\n";
        return body;
    };
    EXPECT_TRUE(reqs[0].body == expected(reqs[0].headers.at("content-type"), "-100123", "死亡 caption"));
    EXPECT_TRUE(reqs[1].body == expected(reqs[1].headers.at("content-type"), "77", std::nullopt));
}

TEST_F(TelegramTest, FailuresAreLoggedWithoutTheTokenAndNeverRaised) {
    server.set_status(400);
    auto n = make(server.base());
    n.send_msg_to_telegram(kToken, json(""), "hello");
    n.send_photo_by_cv2(kToken, json(""), sample_image(), std::string("cap"));
    std::string log = h8test::take_log();
    const std::string masked = server.base() + "/bot***/";
    EXPECT_NE(log.find("ERROR|Game_Ctrl|Error sending message to Telegram: 400 Client Error for url: " +
                       masked + "sendMessage"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR|Game_Ctrl|Error sending photo to Telegram: 400 Client Error for url: " +
                       masked + "sendPhoto"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("TOKEN_abc"), std::string::npos) << log;

    // Nobody listening, and a base address that is not allowed.
    for (const std::string base : {"http://127.0.0.1:1", "http://example.org"}) {
        auto bad = make(base);
        bad.send_msg_to_telegram(kToken, json("1"), "hello");
        log = h8test::take_log();
        EXPECT_NE(log.find("Error sending message to Telegram: "), std::string::npos) << log;
        EXPECT_EQ(log.find("TOKEN_abc"), std::string::npos) << log;
    }
}

TEST_F(TelegramTest, SwitchedOffSendsAndLogsNothing) {
    enabled = false;
    auto n = make(server.base());
    n.send_msg_to_telegram(kToken, json("1"), "hello");
    n.send_photo_by_cv2(kToken, json("1"), cv::Mat());  // not even encoded
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(h8test::take_log(), "");
}

TEST_F(TelegramTest, WithoutAnInstalledTokenNothingIsSentAndOneWarningIsLogged) {
    auto n = make(server.base());
    n.send_msg_to_telegram("", json("1"), "hello");
    n.send_photo_by_cv2("", json("1"), sample_image(), std::string("x"));
    EXPECT_TRUE(server.requests().empty());
    const std::string log = h8test::take_log();
    EXPECT_NE(log.find("Telegram bot token is not installed"), std::string::npos);
    EXPECT_EQ(log.find("Telegram bot token is not installed"), log.rfind("Telegram bot token is not installed"));
}

TEST_F(TelegramTest, PhotoThatCannotBeEncodedReachesTheCaller) {
    auto n = make(server.base());
    EXPECT_ANY_THROW(n.send_photo_by_cv2(kToken, json("1"), cv::Mat(), std::string("x")));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TelegramTest, NameCheck) {
    const std::string zh_len = "Telegram msg name 最大長度為 20 字元";
    const std::string zh_chr = "Telegram msg name 只能包含 A-Z, a-z, 0-9 或 _";
    const std::string en_len = "Maximum length for Telegram message name is 20 char";
    const std::string en_chr = "Telegram msg name only inclue A-Z, a-z, 0-9 or _";
    std::string wang7, wang21;
    for (int i = 0; i < 7; ++i) wang7 += "王";
    for (int i = 0; i < 21; ++i) wang21 += "王";
    struct Case {
        std::string setting;
        std::string lang;
        bool ok;
        std::string box_text;  // empty: no box
    };
    const std::vector<Case> cases = {
        {"", "zh-TW", true, ""},
        {"Abc_09", "zh-TW", true, ""},
        {std::string(20, 'z'), "en-US", true, ""},
        {std::string(20, 'a') + "-", "zh-TW", false, zh_len},  // too long wins over the bad char
        {std::string(21, 'a'), "en-US", false, en_len},
        {"my name", "zh-TW", false, zh_chr},
        {"my-name", "en-US", false, en_chr},
        {"ab王", "fr", false, en_chr},
        {wang7, "zh-TW", false, zh_chr},  // 21 bytes, 7 characters
        {wang21, "zh-TW", false, zh_len},
    };
    auto n = make(server.base());
    for (const auto& c : cases) {
        boxes.clear();
        n.set_telegram_msg_name("account_1");
        name_setting = c.setting;
        language = c.lang;
        EXPECT_EQ(n.check_valid_telegram_name(), c.ok) << c.setting;
        if (c.box_text.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.setting;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.setting;
            EXPECT_EQ(boxes[0].first, c.lang == "zh-TW" ? "錯誤" : "ERROR");
            EXPECT_EQ(boxes[0].second, c.box_text);
        }
        const std::string expected_name = c.ok && !c.setting.empty() ? c.setting : "account_1";
        EXPECT_EQ(n.telegram_msg_name(), expected_name) << c.setting;
    }
    const auto& chars = Telegram_Notifier::valid_char_list();
    ASSERT_EQ(chars.size(), 63u);
    EXPECT_EQ(chars[0], "a");
    EXPECT_EQ(chars[26], "A");
    EXPECT_EQ(chars[52], "0");
    EXPECT_EQ(chars[62], "_");
}

// The test worker driven by scripted flags; sleeps are recorded, not slept.
struct Fake_Test_World {
    bool is_exception = false;
    bool closing = false;
    bool start_flag = false;
    int remaining = -1;
    json telegram_id_setting = "555";
    std::string user_name = "acct_9";
    bool hook_throws = false;
    std::vector<double> sleeps;
    std::function<void()> on_sleep;

    run_report::Telegram_Test_Env env() {
        run_report::Telegram_Test_Env e;
        e.is_exception = [this] { return is_exception; };
        e.on_closing_flag = [this] { return closing; };
        e.light_func_start_flag = [this] { return start_flag; };
        e.clear_light_func_start_flag = [this] { start_flag = false; };
        e.set_is_exception = [this] { is_exception = true; };
        e.set_telegram_test_remaining_time = [this](int v) { remaining = v; };
        e.telegram_id_setting = [this] {
            if (hook_throws) throw std::runtime_error("settings broke");
            return telegram_id_setting;
        };
        e.user_name = [this] { return user_name; };
        e.sleep = [this](double s) {
            sleeps.push_back(s);
            if (on_sleep) on_sleep();
        };
        return e;
    }
};

TEST_F(TelegramTest, TestWorkerSendsOneMessagePerRequest) {
    auto n = make(server.base());
    Fake_Test_World w;
    w.start_flag = true;
    w.on_sleep = [&] { w.closing = true; };
    run_report::light_func_thread(n, w.env());
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body, R"({"chat_id": "555", "text": "Hello \"acct_9\", this is a telegram bot msg."})");
    EXPECT_FALSE(w.start_flag);
    EXPECT_EQ(w.remaining, -1);  // the count-down runs on
    EXPECT_EQ(w.sleeps, std::vector<double>{0.3});
    EXPECT_EQ(n.telegram_id(), json("555"));
    EXPECT_EQ(h8test::take_log(),
              "INFO|Game_Ctrl|in light_func_thread\nINFO|Game_Ctrl|in light_func_thread, detect app closed\n");
}

// A test message that does not go out ends the count-down and says why.
TEST_F(TelegramTest, TestWorkerShowsAFailedSend) {
    struct Case {
        int status;
        bool switched_on;
        std::string token;
        std::string language;
        std::string title;
        std::string text_start;
        size_t requests;
    } cases[] = {
        {400, true, kToken, "zh-TW", "錯誤", "Telegram 測試訊息發送失敗", 1},
        {500, true, kToken, "en-US", "ERROR", "The Telegram test message could not be sent", 1},
        {200, false, kToken, "en-US", "ERROR", "Telegram notifications are switched off", 0},
        {200, true, "", "zh-TW", "錯誤", "未安裝 Telegram bot", 0},
    };
    for (const auto& c : cases) {
        h8test::Capture_Server srv(c.status);
        enabled = c.switched_on;
        language = c.language;
        boxes.clear();
        run_report::Telegram_Settings s;
        s.is_telegram_id = [this] { return enabled; };
        s.telegram_msg_name = [this] { return name_setting; };
        s.now_language = [this] { return language; };
        Telegram_Notifier n(srv.base(), c.token, s,
                            [this](const std::string& t, const std::string& x) { boxes.emplace_back(t, x); });
        Fake_Test_World w;
        w.start_flag = true;
        w.on_sleep = [&] { w.closing = true; };
        run_report::light_func_thread(n, w.env());
        EXPECT_EQ(srv.requests().size(), c.requests) << c.status;
        EXPECT_EQ(w.remaining, 0) << c.status;
        EXPECT_FALSE(w.start_flag);
        ASSERT_EQ(boxes.size(), 1u) << c.status;
        EXPECT_EQ(boxes[0].first, c.title);
        EXPECT_EQ(boxes[0].second.rfind(c.text_start, 0), 0u) << boxes[0].second;
        EXPECT_EQ(boxes[0].second.find(kToken), std::string::npos);
    }
    enabled = true;
    h8test::take_log();
}

TEST_F(TelegramTest, TestWorkerRefusedNameFailureAndShutdown) {
    auto n = make(server.base());
    {  // A refused name: no request, the count-down ends at once.
        Fake_Test_World w;
        w.start_flag = true;
        name_setting = "bad name";
        w.on_sleep = [&] { w.closing = true; };
        run_report::light_func_thread(n, w.env());
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(w.remaining, 0);
        EXPECT_FALSE(w.start_flag);
        EXPECT_EQ(boxes.size(), 1u);
    }
    h8test::take_log();
    {  // A failing step marks the thread failed; the next turn returns.
        Fake_Test_World w;
        w.start_flag = true;
        w.hook_throws = true;
        run_report::light_func_thread(n, w.env());
        EXPECT_TRUE(w.is_exception);
        EXPECT_FALSE(w.start_flag);
        EXPECT_EQ(w.sleeps, std::vector<double>{1.0});
        const std::string log = h8test::take_log();
        EXPECT_NE(log.find("INFO|Game_Ctrl|light_func_thread, Exception\n"), std::string::npos) << log;
        EXPECT_NE(log.find("settings broke"), std::string::npos) << log;
        EXPECT_NE(log.find("INFO|Game_Ctrl|in light_func_thread, some thread died\n"), std::string::npos);
    }
    {  // Both flags: the failure line wins.
        Fake_Test_World w;
        w.is_exception = true;
        w.closing = true;
        run_report::light_func_thread(n, w.env());
        EXPECT_EQ(h8test::take_log(),
                  "INFO|Game_Ctrl|in light_func_thread\nINFO|Game_Ctrl|in light_func_thread, some thread died\n");
    }
}

}  // namespace
