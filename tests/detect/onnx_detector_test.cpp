// Detection through OpenCV's runtime on the generated tiny model: column k of
// its output reads the top-left pixels of column k (class scores from the red
// channel of rows 0..35, centre-size box from the green channel of rows 0..3,
// both /255, the box then *640).
#include <algorithm>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "game_ctrl/onnx_detector.h"
#include "game_ctrl/torch_detector.h"
#include "game_ctrl/yolo_decode.h"
#include "test_paths.h"

using ::testing::HasSubstr;

namespace {

constexpr int kConfirm = 2, kCancel = 3, kLock = 7, kRed = 20;

struct Marker {
    int col, cls, score;  // score byte
    int cx, cy, w, h;     // box bytes
};

void paint(cv::Mat& img, const Marker& m) {
    img.at<cv::Vec3b>(m.cls, m.col)[2] = static_cast<uchar>(m.score);
    const int box[4] = {m.cx, m.cy, m.w, m.h};
    for (int r = 0; r < 4; ++r) img.at<cv::Vec3b>(r, m.col)[1] = static_cast<uchar>(box[r]);
}

float px(int byte) { return byte / 255.0f * 640.0f; }

struct Expect {
    int cls;
    float x1, y1, x2, y2, conf;
};
Expect expect_of(const Marker& m) {
    return {m.cls, std::max(0.f, px(m.cx) - px(m.w) / 2), std::max(0.f, px(m.cy) - px(m.h) / 2),
            std::min(640.f, px(m.cx) + px(m.w) / 2), std::min(640.f, px(m.cy) + px(m.h) / 2),
            m.score / 255.0f};
}

void expect_boxes(const std::vector<Detection>& got, const std::vector<Expect>& want,
                  float sx = 1, float sy = 1) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("detection " + std::to_string(i));
        EXPECT_EQ(got[i].cls, want[i].cls);
        EXPECT_NEAR(got[i].x1, want[i].x1 * sx, 1e-2);
        EXPECT_NEAR(got[i].y1, want[i].y1 * sy, 1e-2);
        EXPECT_NEAR(got[i].x2, want[i].x2 * sx, 1e-2);
        EXPECT_NEAR(got[i].y2, want[i].y2 * sy, 1e-2);
        EXPECT_NEAR(got[i].conf, want[i].conf, 1e-4);
    }
}

class TinyDetector : public ::testing::Test {
protected:
    static void SetUpTestSuite() { det_ = new OnnxDetector(fixture("tiny_det.onnx"), 2); }
    static void TearDownTestSuite() { delete det_; }
    static OnnxDetector* det_;
};
OnnxDetector* TinyDetector::det_ = nullptr;

// One scene covering decoding, the 0.4 filter, per-class suppression,
// best-class choice, border clipping and the order of the result.
const std::vector<Marker> kScene = {
    {0, kConfirm, 255, 40, 40, 16, 16},
    {1, kConfirm, 204, 41, 40, 16, 16},   // IoU ~0.88 with col 0: suppressed
    {2, kCancel, 230, 40, 40, 16, 16},    // same box, other class: kept
    {3, kConfirm, 153, 100, 100, 16, 16},
    {4, kConfirm, 101, 150, 40, 16, 16},  // 0.396: filtered
    {5, kConfirm, 103, 150, 150, 16, 16}, // 0.404: kept
    {6, kRed, 180, 40, 150, 16, 16},      // beats the lock score below
    {7, kConfirm, 128, 250, 200, 20, 16}, // runs past the right edge: clipped
    {8, kConfirm, 140, 106, 100, 16, 16}, // IoU ~0.45 with col 3: kept
};

}  // namespace

TEST_F(TinyDetector, BlankFrameGivesNothing) {
    cv::Mat img(640, 640, CV_8UC3, cv::Scalar::all(0));
    EXPECT_TRUE(det_->predict(img).empty());
    EXPECT_EQ(det_->device(), "cpu");
}

TEST_F(TinyDetector, SceneDecodesFiltersAndSuppresses) {
    cv::Mat img(640, 640, CV_8UC3, cv::Scalar::all(0));
    for (const auto& m : kScene) paint(img, m);
    img.at<cv::Vec3b>(kLock, 6)[2] = 170;

    auto e = [](int col) { return expect_of(kScene[col]); };
    // Most confident first.
    expect_boxes(det_->predict(img), {e(0), e(2), e(6), e(3), e(8), e(7), e(5)});

    // A picture of another size is stretched to the input and the boxes come
    // back in its own pixels (here x2, y unchanged: exact under bilinear).
    cv::Mat wide;
    cv::resize(img, wide, cv::Size(1280, 640), 0, 0, cv::INTER_NEAREST);
    expect_boxes(det_->predict(wide), {e(0), e(2), e(6), e(3), e(8), e(7), e(5)}, 2.0f, 1.0f);
}

TEST_F(TinyDetector, RejectsPicturesItCannotRead) {
    EXPECT_THROW(det_->predict(cv::Mat()), std::invalid_argument);
    EXPECT_THROW(det_->predict(cv::Mat(640, 640, CV_8UC1, cv::Scalar(0))), std::invalid_argument);
}

TEST(DecodeOutput, SuppressionStaysWithinAClassAndRespectsTheCap) {
    // Three columns, two classes, identical boxes: one box per class survives.
    const int n = 3;
    std::vector<float> out(6 * n, 0.f);
    for (int j = 0; j < n; ++j) {
        out[0 * n + j] = 50;  out[1 * n + j] = 50;
        out[2 * n + j] = 20;  out[3 * n + j] = 20;
    }
    out[4 * n + 0] = 0.9f;                    // class 0
    out[4 * n + 1] = 0.8f;                    // class 0, suppressed
    out[5 * n + 2] = 0.7f;                    // class 1
    auto got = decode_yolo_output(out.data(), 6, n);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].cls, 0);
    EXPECT_EQ(got[1].cls, 1);
    EXPECT_FLOAT_EQ(got[1].x1, 40.f);
    EXPECT_FLOAT_EQ(got[1].y2, 60.f);

    YoloDecodeParams p;
    p.max_det = 1;
    EXPECT_EQ(decode_yolo_output(out.data(), 6, n, p).size(), 1u);
}

TEST(OnnxDetectorLoad, ErrorsNameTheFileAndTheFix) {
    struct Case { std::string file; std::vector<std::string> says; };
    const std::vector<Case> cases = {
        {fixture("absent.onnx"), {"cannot be used", "No such file or directory"}},
        {"/dev/zero", {"is a device, not a regular file"}},
        // names present, graph bytes that do not parse
        {temp_file("junk.onnx", std::string("\x72\x11\x0a\x05names\x12\x08{0: 'a'}\x3a\x02zz", 23)),
         {"cannot import", "split"}},
        {fixture("no_names.onnx"), {"no \"names\""}},
        {fixture("few_names.onnx"), {"36 class rows", "5 names"}},
        {fixture("broadcast_stride.onnx"), {"pre-expanded"}},
    };
    for (const auto& c : cases) {
        try {
            OnnxDetector d(c.file, 1);
            ADD_FAILURE() << "loaded " << c.file;
        } catch (const ModelError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.file));
            for (const auto& s : c.says) EXPECT_THAT(e.what(), HasSubstr(s)) << c.file;
        }
    }
}

TEST(OnnxDetectorLoad, SampleDataModelCarriesEveryClassTheRoutinesUse) {
    auto det = load_detection_model(std::string(DM_SOURCE_DIR) + "/data", /*cpu_only=*/true, 1);
    EXPECT_EQ(det->device(), "cpu");
    const auto& names = det->class_names();
    std::set<std::string> have(names.begin(), names.end());
    std::vector<std::string> need = {
        "gaming_tag", "close_left", "confirm", "cancel", "map", "collapse", "move", "lock",
        "target_with_close", "auto_on", "auto_off", "dead", "dead_icon", "combat",
        "under_attack", "warning", "sundries", "bf_icon", "dismantle", "cancel_fly", "red",
        "gray", "gray_circle", "blue_house", "blue_wind", "me"};
    for (int i = 1; i <= 5; ++i) {
        need.push_back("bf_" + std::to_string(i));
        need.push_back("enter_to_bf_" + std::to_string(i));
    }
    for (const auto& n : need) EXPECT_TRUE(have.count(n)) << n;
    EXPECT_EQ(have.size(), names.size()) << "duplicate class names";
}

TEST(TorchDetectorRuntime, SameSceneSameBoxesOnTheCpu) {
    // The CUDA runtime's code path, run on the CPU with the TorchScript twin
    // of the tiny model (names from its config.txt entry).
    TorchDetector det(fixture("tiny_det.pt"), "cpu");
    EXPECT_EQ(det.class_names(), OnnxDetector(fixture("tiny_det.onnx"), 1).class_names());
    cv::Mat img(640, 640, CV_8UC3, cv::Scalar::all(0));
    for (const auto& m : kScene) paint(img, m);
    auto e = [](int col) { return expect_of(kScene[col]); };
    expect_boxes(det.predict(img), {e(0), e(2), e(6), e(3), e(8), e(7), e(5)});

    try {
        TorchDetector bad(fixture("tiny_det.onnx"), "cpu");
        ADD_FAILURE();
    } catch (const ModelError& e) {
        EXPECT_THAT(e.what(), HasSubstr("tiny_det.onnx"));
    }
}
