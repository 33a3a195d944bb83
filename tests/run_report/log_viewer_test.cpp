#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "game_ctrl/run_report/log_viewer.h"
#include "game_ctrl/run_report/report_time.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using run_report::Log_Entry;
using run_report::Log_Viewer;

namespace {

cv::Mat image(int w, int h, uchar shade) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(shade, 40, 200 - shade)); }

struct Sent {
    std::string kind, token, text;
    json chat_id;
};

class LogViewerTest : public testing::Test {
protected:
    void SetUp() override {
        root = h8test::make_temp_dir("lv");
        dir = root / "log_viewer";
        fs::create_directory(dir);
        h8test::write_file(dir / "source.json", "{}");
        h8test::take_log();
    }
    void TearDown() override { fs::remove_all(root); }

    Log_Viewer make() {
        run_report::Log_Viewer_Telegram t;
        t.send_msg = [this](const std::string& token, const json& id, const std::string& text) {
            sent.push_back({"msg", token, text, id});
        };
        t.send_photo = [this](const std::string& token, const json& id, const cv::Mat& img,
                              const std::string& caption) {
            if (photo_throws) throw std::runtime_error("encode failed");
            EXPECT_FALSE(img.empty());
            sent.push_back({"photo", token, caption, id});
        };
        t.default_token = [] { return std::string("T0"); };
        t.default_chat_id = [] { return json("C0"); };
        return Log_Viewer(dir, t, [this] { return now; });
    }

    std::string source() const { return h8test::read_file(dir / "source.json"); }

    fs::path root, dir;
    std::chrono::system_clock::time_point now = h8test::utc8(2024, 1, 31, 23, 59, 59);
    std::vector<Sent> sent;
    bool photo_throws = false;
};

TEST_F(LogViewerTest, EntriesMakeTheGoldenFile) {
    auto lv = make();
    lv.save_to_log_viewer({.my_str = "開始 run"});
    now += std::chrono::seconds(1);  // midnight in UTC+8
    const cv::Mat second = image(40, 30, 90);
    lv.save_to_log_viewer({.img = second, .my_str = "死亡 \"x\"\n"});
    now -= std::chrono::seconds(1);  // the first one's second again: both taken, the next free one is used
    lv.save_to_log_viewer({.img = image(20, 10, 10), .my_str = "same second"});

    EXPECT_EQ(source(),
              "{\n"
              "  \"20240131_23_59_59\": {\n"
              "    \"text\": \"開始 run\",\n"
              "    \"img\": \"\"\n"
              "  },\n"
              "  \"20240201_00_00_00\": {\n"
              "    \"text\": \"死亡 \\\"x\\\"\\n\",\n"
              "    \"img\": \"20240201_00_00_00.jpg\"\n"
              "  },\n"
              "  \"20240201_00_00_01\": {\n"
              "    \"text\": \"same second\",\n"
              "    \"img\": \"20240201_00_00_01.jpg\"\n"
              "  }\n"
              "}");
    std::vector<uchar> q75;
    cv::imencode(".jpg", second, q75, {cv::IMWRITE_JPEG_QUALITY, 75});
    EXPECT_EQ(h8test::read_file(dir / "20240201_00_00_00.jpg"), std::string(q75.begin(), q75.end()));
    EXPECT_EQ(cv::imread((dir / "20240201_00_00_01.jpg").string()).cols, 20);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(h8test::take_log(), "");
    // Only the entry files: no temporary left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 3);
}

TEST_F(LogViewerTest, EntriesOfOneSecondAreAllKeptInOrder) {
    // A shortage entry and the report that names the missing item; the
    // before and after pictures of one escape.
    auto lv = make();
    lv.save_to_log_viewer({.my_str = "shortage"});
    lv.save_to_log_viewer({.my_str = "missing: Blue"});
    lv.save_to_log_viewer({.img = image(10, 10, 1), .my_str = "before"});
    lv.save_to_log_viewer({.img = image(12, 10, 2), .my_str = "after"});
    const auto obj = nlohmann::ordered_json::parse(source());
    std::vector<std::string> keys, texts;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        keys.push_back(it.key());
        texts.push_back(it.value()["text"]);
        EXPECT_TRUE(run_report::parse_utc8_stamp(it.key()).has_value()) << it.key();
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"20240131_23_59_59", "20240201_00_00_00", "20240201_00_00_01",
                                              "20240201_00_00_02"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"shortage", "missing: Blue", "before", "after"}));
    EXPECT_EQ(cv::imread((dir / "20240201_00_00_01.jpg").string()).cols, 10);
    EXPECT_EQ(cv::imread((dir / "20240201_00_00_02.jpg").string()).cols, 12);
}

TEST_F(LogViewerTest, DumpKeepsInsertionOrderAndRawUtf8) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    EXPECT_EQ(Log_Viewer::dump_source_json(o), "{}");
    o["b"] = {{"text", "中\t/"}, {"img", ""}};
    o["a"] = {{"text", std::string("\x01", 1)}, {"img", ""}};
    EXPECT_EQ(Log_Viewer::dump_source_json(o),
              "{\n  \"b\": {\n    \"text\": \"中\\t/\",\n    \"img\": \"\"\n  },\n"
              "  \"a\": {\n    \"text\": \"\\u0001\",\n    \"img\": \"\"\n  }\n}");
}

TEST_F(LogViewerTest, TelegramCopyComesFirstWithDefaults) {
    auto lv = make();
    lv.save_to_log_viewer({.my_str = "quiet"});
    lv.save_to_log_viewer({.my_str = "text only", .telegram_notify = true});
    lv.save_to_log_viewer({.img = image(8, 8, 1), .my_str = "with photo", .telegram_notify = true});
    lv.save_to_log_viewer({.my_str = "explicit", .token = "T1", .chat_id = json(42), .telegram_notify = true});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].kind, "msg");
    EXPECT_EQ(sent[0].token, "T0");
    EXPECT_EQ(sent[0].chat_id, json("C0"));
    EXPECT_EQ(sent[0].text, "text only");
    EXPECT_EQ(sent[1].kind, "photo");
    EXPECT_EQ(sent[1].text, "with photo");
    EXPECT_EQ(sent[2].token, "T1");
    EXPECT_EQ(sent[2].chat_id, json(42));

    // A failure before the photo request reaches the caller; no entry is written.
    const std::string before = source();
    photo_throws = true;
    EXPECT_THROW(lv.save_to_log_viewer({.img = image(8, 8, 1), .my_str = "x", .telegram_notify = true}),
                 std::runtime_error);
    EXPECT_EQ(source(), before);
}

std::vector<fs::path> kept_files(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("source.json.broken-", 0) == 0) out.push_back(e.path());
    return out;
}

TEST_F(LogViewerTest, MissingOrDamagedFileKeepsItsHistoryAside) {
    auto lv = make();
    const std::string one_entry = "{\n  \"20240131_23_59_59\": {\n    \"text\": \"e\",\n    \"img\": \"\"\n  }\n}";
    const std::string deep = R"({"20240101_00_00_00": {"text": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    const std::optional<std::string> contents[] = {std::nullopt, "not json {", "[1, 2]", deep};
    for (const auto& content : contents) {
        SCOPED_TRACE(content ? content->substr(0, 30) : "missing");
        for (const auto& k : kept_files(dir)) fs::remove(k);
        if (content) h8test::write_file(dir / "source.json", *content);
        else fs::remove(dir / "source.json");
        lv.save_to_log_viewer({.my_str = "e"});
        EXPECT_EQ(source(), one_entry);
        const auto kept = kept_files(dir);
        ASSERT_EQ(kept.size(), content ? 1u : 0u);
        if (content) {
            EXPECT_EQ(h8test::read_file(kept[0]), *content);
        }
        const std::string log = h8test::take_log();
        EXPECT_NE(log.find("source.json"), std::string::npos);
        if (content) {
            EXPECT_NE(log.find(kept[0].filename().string()), std::string::npos) << log;
        }
    }
    // A folder that is gone: logged, never raised.
    fs::remove_all(dir);
    lv.save_to_log_viewer({.img = image(4, 4, 1), .my_str = "e"});
    EXPECT_NE(h8test::take_log().find("ERROR|Game_Ctrl|Error sending image to log viewer: "), std::string::npos);
}

TEST_F(LogViewerTest, PruneKeepsSevenDaysAndLeavesOutsideFilesAlone) {
    const auto start = h8test::utc8(2024, 2, 8, 0, 0, 0) + std::chrono::milliseconds(700);
    const fs::path outside = root / "outside.jpg";
    h8test::write_file(outside, "keep me");
    const std::vector<std::string> files = {
        "20240201_00_00_00.jpg",  // exactly seven days: stays
        "20240131_23_59_59.jpg",  // one second older: goes
        "20250101_00_00_00.jpg",  // future: stays
        "20240207_12_00_00.jpg",  // recent, has an entry: stays
        "holiday.jpg",            // not a time stamp: goes
        "20240207_10_00_00.JPG",  // other name: goes
        "notes.txt",              // other name: goes
        "log_view.html",          // stays
    };
    for (const auto& f : files) h8test::write_file(dir / f, "x");
    fs::create_directory(dir / "sub");
    h8test::write_file(dir / "source.json",
                       std::string(R"({"20240101_00_00_00":{"text":"old","img":"20240101_00_00_00.jpg"},)") +
                           R"("20240101_00_00_01":{"text":"old, no image","img":""},)" +
                           R"("20240207_12_00_00":{"text":"新 recent","img":"20240207_12_00_00.jpg"},)" +
                           R"("garbage-key":{"text":"x","img":""},)" +
                           R"("20240207_12_00_01":{"text":"no img member"},)" +
                           R"("20240101_00_00_02":{"text":"old","img":"../outside.jpg"},)" +
                           R"("20240207_12_00_02":{"text":"recent","img":")" + outside.string() + R"("},)" +
                           R"("20240207_12_00_03":"just text",)" +
                           R"("20240201_00_00_00":{"text":"edge","img":""}})");

    make().prune(start);

    EXPECT_EQ(source(),
              "{\n"
              "  \"20240207_12_00_00\": {\n    \"text\": \"新 recent\",\n    \"img\": \"20240207_12_00_00.jpg\"\n  },\n"
              "  \"20240201_00_00_00\": {\n    \"text\": \"edge\",\n    \"img\": \"\"\n  }\n"
              "}");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"20240201_00_00_00.jpg", "20240207_12_00_00.jpg",
                                              "20250101_00_00_00.jpg", "log_view.html", "source.json",
                                              "sub"}));
    EXPECT_EQ(h8test::read_file(outside), "keep me");
    const std::string log = h8test::take_log();
    EXPECT_NE(log.find("garbage-key"), std::string::npos) << log;
    EXPECT_NE(log.find("../outside.jpg"), std::string::npos) << log;
}

TEST_F(LogViewerTest, PruneSurvivesMissingOrBrokenSource) {
    for (const char* content : {static_cast<const char*>(nullptr), "", "{broken", "\"text\"", "[]"}) {
        for (const auto& k : kept_files(dir)) fs::remove(k);
        if (content) h8test::write_file(dir / "source.json", content);
        else fs::remove(dir / "source.json");
        EXPECT_NO_THROW(make().prune(now));
        EXPECT_EQ(source(), "{}");
        EXPECT_NE(h8test::take_log().find("source.json"), std::string::npos);
        const auto kept = kept_files(dir);
        ASSERT_EQ(kept.size(), content ? 1u : 0u);
        if (content) {
            EXPECT_EQ(h8test::read_file(kept[0]), content);
        }
        // The next prune leaves the kept file alone.
        make().prune(now);
        EXPECT_EQ(kept_files(dir).size(), kept.size());
    }
}

TEST(ReportTime, StampsAreUtc8WhateverTheZone) {
    const auto t = h8test::utc8(2024, 1, 31, 23, 59, 59) + std::chrono::milliseconds(999);
    EXPECT_EQ(run_report::telegram_photo_file_name(t), "20240131_235959.jpg");
    EXPECT_EQ(run_report::parse_utc8_stamp("20240131_23_59_59"), run_report::epoch_seconds(t));
    EXPECT_EQ(run_report::parse_utc8_stamp("20240229_00_00_00").has_value(), true);
    for (const char* bad : {"20230229_00_00_00", "20240131_24_00_00", "20240131_23_60_00", "2024013_123_59_59",
                            "20240131-23_59_59", "20240131_23_59_5", "2024O131_23_59_59", ""}) {
        EXPECT_FALSE(run_report::parse_utc8_stamp(bad).has_value()) << bad;
    }
}

TEST(BareFileName, OnlyPlainNamesInsideTheFolder) {
    for (const char* ok : {"20240131_23_59_59.jpg", "a.jpg", "x"}) EXPECT_TRUE(Log_Viewer::is_bare_file_name(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../a.jpg", "a/../b.jpg", "sub/a.jpg", "/etc/passwd", "..\\a.jpg",
                            "C:a.jpg", "a..jpg"})
        EXPECT_FALSE(Log_Viewer::is_bare_file_name(bad)) << bad;
}

}  // namespace
