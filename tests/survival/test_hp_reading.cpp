// HP bar reading on painted frames.
#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "survival_fixture.h"

namespace survival_test {
namespace {

class HpReading : public SurvivalTest {
protected:
    int read(const cv::Mat& f) {
        h.signals().clear();
        return g().detect_HP_MP(f);
    }
    std::string label() const {
        const auto l = signal_texts("set_label_HP_Signal");
        return l.empty() ? "<none>" : l.back();
    }
};

TEST_F(HpReading, PaintedFillsReadTheirPercentAndTheLabelShowsTheSameValue) {
    struct Case {
        int painted_cols;
        int hp;
        std::string label;
    };
    // Box 200 wide: split column 154, 46 columns above 77 %; the 3x3
    // dilation widens a fill by one column.
    const Case cases[] = {
        {200, 99, "HP : 99%"},        // full bar: 99, never 100
        {176, 87, "HP : 87%"},        // dilated to column 176: 23 of 46 -> 87.5 -> 87
        {157, 78, "HP : 78%"},        // dilated to column 157: 4 upper columns -> 78
        {155, 77, "HP below 77%"},    // 2 upper columns -> 77
        {153, 76, "HP below 77%"},    // dilated to column 153: nothing above the split
        {20, 76, "HP below 77%"},     // a short fill is still a bar (>= 10 columns)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.painted_cols);
        EXPECT_EQ(read(bar_frame(c.painted_cols)), c.hp);
        EXPECT_EQ(label(), c.label);
    }
    h.set_cfg("now_language", "zh-TW");
    EXPECT_EQ(read(bar_frame(153)), 76);
    EXPECT_EQ(label(), "血量低於 77%");
}

TEST_F(HpReading, ThePreviewGetsTheBarCropBeforeItsNotice) {
    read(bar_frame(176));
    const ImagePtr crop = h.vars().img_cv2_HP.get();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), cv::Size(kBarW, kBarH));
    const auto names = h.signals().names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "set_label_img_HP_Signal");
    EXPECT_EQ(names[1], "set_label_HP_Signal");
}

TEST_F(HpReading, ColourRangesAreInclusivePerChannel) {
    EXPECT_EQ(read(bar_frame(200, cv::Scalar(68, 88, 130))), 99);   // red range's edge
    EXPECT_EQ(read(bar_frame(200, cv::Scalar(200, 210, 215))), 99); // white range's edge
    EXPECT_EQ(read(bar_frame(200, cv::Scalar(69, 88, 130))), 99);   // outside: no bar, read as 99 ...
    EXPECT_EQ(label(), "HP : bar not found");                       // ... but said so
    EXPECT_FALSE(g().read_HP_percent(bar_frame(200, cv::Scalar(69, 88, 130))));
}

TEST_F(HpReading, UnreadableBarsGive99AndSaySo) {
    // No bar, or fewer than 10 columns of it: no value is made up.
    EXPECT_EQ(read(bar_frame(0)), 99);
    EXPECT_EQ(label(), "HP : bar not found");
    EXPECT_EQ(read(bar_frame(8)), 99);
    EXPECT_EQ(label(), "HP : bar not found");
    h.set_cfg("now_language", "zh-TW");
    EXPECT_EQ(read(bar_frame(0)), 99);
    EXPECT_EQ(label(), "HP : 讀不到血條");

    // No frame, a box outside the frame, a box of zero width: errors.
    EXPECT_EQ(read(cv::Mat()), 99);
    EXPECT_EQ(label(), "HP : Error");
    h.set_static_cfg({{"HP_x1", 2000}, {"HP_y1", kBarY}, {"HP_w", kBarW}, {"HP_h", kBarH}});
    EXPECT_EQ(read(bar_frame(200)), 99);
    EXPECT_EQ(label(), "HP : Error");
    h.set_static_cfg({{"HP_x1", kBarX}, {"HP_y1", kBarY}, {"HP_w", 0}, {"HP_h", kBarH}});
    EXPECT_EQ(read(bar_frame(200)), 99);
    EXPECT_EQ(label(), "HP : Error");
}

TEST_F(HpReading, ABoxPastTheFrameEdgeCountsTheVisiblePartOnly) {
    // Box from x 1180, 200 wide: only 100 columns are on screen, none of
    // them above the split, so a full visible fill reads 76.
    h.set_static_cfg({{"HP_x1", 1180}, {"HP_y1", kBarY}, {"HP_w", kBarW}, {"HP_h", kBarH}});
    cv::Mat f(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
    f(cv::Rect(1180, kBarY, 100, kBarH)).setTo(cv::Scalar(40, 40, 200));
    EXPECT_EQ(read(f), 76);
    EXPECT_EQ(h.vars().img_cv2_HP.get()->size(), cv::Size(100, kBarH));

    // A box 8 rows high reads rows 5..7 only but still divides by 6: a
    // full fill gives half the columns, 23 of 46 above the split -> 87.
    h.set_static_cfg({{"HP_x1", kBarX}, {"HP_y1", kBarY}, {"HP_w", kBarW}, {"HP_h", 8}});
    EXPECT_EQ(read(bar_frame(200)), 87);
}

TEST_F(HpReading, AMissingBoxEntryIsABrokenTableNotAReading) {
    h.set_static_cfg({{"HP_x1", kBarX}, {"HP_y1", kBarY}, {"HP_w", kBarW}});
    EXPECT_THROW(read(bar_frame(200)), std::out_of_range);
}

}  // namespace
}  // namespace survival_test
