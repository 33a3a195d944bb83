// The greedy decode and the reader on the generated digit model, whose step t
// reads picture column t: a column of grey round(j * 255 / 11) reads index j.
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game_ctrl/detector.h"
#include "game_ctrl/digit_reader.h"
#include "test_paths.h"

using ::testing::HasSubstr;

namespace {

cv::Mat crop_of(const std::vector<int>& indices, int rows = 10) {
    cv::Mat m(rows, static_cast<int>(indices.size()), CV_8UC3);
    for (int c = 0; c < m.cols; ++c) {
        uchar v = static_cast<uchar>(std::lround(indices[c] * 255.0 / 11.0));
        m.col(c).setTo(cv::Scalar(v, v, v));
    }
    return m;
}

}  // namespace

TEST(DigitDecode, CollapseTable) {
    const auto& chars = default_digit_char_list();
    ASSERT_EQ(chars.size(), 12u);
    struct Case { std::vector<int> best; std::string text; };
    for (const Case& c : std::vector<Case>{
             {{0, 2, 2, 0, 2, 6}, "115"},   // blank separates the repeated 1
             {{3, 3, 3}, "2"},
             {{0, 0, 0}, ""},
             {{}, ""},
             {{11}, "N"},
             {{2, 11, 11}, "1N"},
             {{1, 0, 1, 1, 10}, "009"},
         }) {
        EXPECT_EQ(ctc_collapse(c.best, chars), c.text);
    }
    EXPECT_THROW(ctc_collapse({12}, chars), std::invalid_argument);
    EXPECT_THROW(ctc_collapse({-1}, chars), std::invalid_argument);
}

TEST(DigitDecode, ArgMaxPerStepWithFirstMaximumOnTies) {
    const auto& chars = default_digit_char_list();
    std::vector<float> s(3 * 12, 0.f);
    s[0 * 12 + 4] = 2.f;                       // "3"
    s[1 * 12 + 0] = 1.f; s[1 * 12 + 5] = 1.f;  // tie: the blank wins
    s[2 * 12 + 4] = 0.5f;                      // "3" again after the blank
    EXPECT_EQ(ctc_greedy_decode(s.data(), 3, 12, chars), "33");
    EXPECT_THROW(ctc_greedy_decode(s.data(), 3, 11, chars), std::invalid_argument);
}

TEST(DigitReader, ReadsSampleModel) {
    DigitReader r(data_file("digit.pt"), "cpu", 1);
    EXPECT_EQ(r.device(), "cpu");
    EXPECT_EQ(r.digit_detect(crop_of({0, 2, 2, 0, 2, 6})), "115");
    EXPECT_EQ(r.digit_detect(crop_of({0, 0, 0, 0})), "");
    EXPECT_EQ(r.digit_detect(crop_of({2, 11, 0})), "1N");
    EXPECT_EQ(r.digit_detect(crop_of({1, 1, 0, 1, 8, 8, 10}, 32)), "0079");
    EXPECT_THROW(r.digit_detect(cv::Mat()), std::invalid_argument);
}

TEST(DigitReader, PrepareCropTakesTheAreaAndScalesIt) {
    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar::all(0));
    frame(cv::Rect(100, 600, 20, 10)).setTo(cv::Scalar(10, 20, 30));
    cv::Mat c = DigitReader::prepare_crop(frame, 100, 600, 20, 10, 40, 16);
    ASSERT_EQ(c.size(), cv::Size(40, 16));
    EXPECT_EQ(cv::countNonZero(c.reshape(1) != cv::Mat(c.reshape(1).size(), CV_8U, cv::Scalar(0))),
              40 * 16 * 3);
    EXPECT_EQ(c.at<cv::Vec3b>(8, 20), cv::Vec3b(10, 20, 30));
    EXPECT_THROW(DigitReader::prepare_crop(frame, 1270, 600, 20, 10, 40, 16), std::out_of_range);
    EXPECT_THROW(DigitReader::prepare_crop(frame, -1, 0, 20, 10, 40, 16), std::out_of_range);
    EXPECT_THROW(DigitReader::prepare_crop(frame, 0, 0, 0, 10, 40, 16), std::out_of_range);
}

TEST(DigitReader, LoadErrorsNameTheFile) {
    for (const std::string& path : {fixture("absent.pt"), fixture("tiny_det.onnx")}) {
        try {
            DigitReader r(path);
            ADD_FAILURE() << path;
        } catch (const ModelError& e) {
            EXPECT_THAT(e.what(), HasSubstr(path));
        }
    }
    // An alphabet that does not fit the model's 12 scores per step.
    DigitReader r(data_file("digit.pt"), "cpu", 1, {" ", "0", "1"});
    EXPECT_THROW(r.digit_detect(crop_of({1})), ModelError);
}
