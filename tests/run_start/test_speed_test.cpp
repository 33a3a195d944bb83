// The model speed test: progress text, early stop, average, recommendation.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "engine_harness.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "scripted_detector.h"

namespace fs = std::filesystem;

namespace {

struct SpeedTest : ::testing::Test {
    engine_test::EngineHarness h;
    std::shared_ptr<engine_test::ScriptedDetector> det =
        std::make_shared<engine_test::ScriptedDetector>(std::vector<std::string>{"me"});
    int calls = 0;

    void SetUp() override {
        const fs::path folder = h.work_dir() / "data" / "ai_speed_test_images";
        fs::create_directories(folder);
        const cv::Mat img(72, 128, CV_8UC3, cv::Scalar(10, 20, 30));
        for (int i = 0; i <= 10; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%02d.jpg", i);
            cv::imwrite((folder / name).string(), img);
        }
        h.ctrl().detector = det;
        h.vars().ai_speed_test_start = true;
        h.set_cfg("now_language", "en-US");
    }
    // Every picture takes `d` seconds; the request is withdrawn when the
    // picture `stop_after` has been timed (-1: never).
    void timing(double d, int stop_after = -1) {
        Variables* v = &h.vars();
        h.ctrl().speed_test_timer = [this, d, stop_after, v] {
            const int n = calls++;  // even: start of picture n/2, odd: its end
            if (n % 2 == 1 && n / 2 == stop_after) v->ai_speed_test_start = false;
            return n % 2 == 0 ? 0.0 : d;
        };
    }
    std::string label() { return h.vars().ai_speed_test_label_str.get(); }
};

TEST_F(SpeedTest, FullRunTimesTenPicturesAndRecommends) {
    timing(0.125);
    h.ctrl().ai_speed_test();
    EXPECT_EQ(det->predict_count(), 11);
    EXPECT_EQ(label(), "average time: 0.125s,  average FPS: 8.000\n\nRecommend: Short or Medium latency");
}

TEST_F(SpeedTest, EarlyStopAveragesOnlyTheTimedPictures) {
    timing(0.4, 3);  // pictures 01..03 timed
    h.ctrl().ai_speed_test();
    EXPECT_EQ(det->predict_count(), 4);
    EXPECT_EQ(label(), "average time: 0.400s,  average FPS: 2.500\n\nRecommend: Medium latency");
}

TEST_F(SpeedTest, RecommendationBoundariesAndChineseText) {
    struct Row {
        double d;
        const char* lang;
        const char* text;
    };
    for (const Row r : {Row{0.299, "en-US", "Recommend: Short or Medium latency"},
                        Row{0.3, "en-US", "Recommend: Medium latency"}, Row{0.6, "en-US", "Recommend: Long latency"},
                        Row{0.6, "zh-TW", "建議: 長 延遲"}}) {
        SCOPED_TRACE(r.d);
        calls = 0;
        h.vars().ai_speed_test_start = true;
        h.set_cfg("now_language", r.lang);
        timing(r.d, 1);
        h.ctrl().ai_speed_test();
        const std::string l = label();
        EXPECT_EQ(l.substr(l.find("\n\n") + 2), r.text);
        if (std::string(r.lang) == "zh-TW") {
            EXPECT_EQ(l.rfind("平均秒數: 0.600s,  平均 FPS: 1.667", 0), 0u);
        }
    }
}

TEST_F(SpeedTest, StopDuringTheFirstPictureFailsAndKeepsTheProgressText) {
    timing(0.2, 0);
    EXPECT_THROW(h.ctrl().ai_speed_test(), std::runtime_error);
    EXPECT_EQ(label(), "AI SPEED TEST: 0 / 10");
}

}  // namespace
