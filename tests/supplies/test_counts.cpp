// Quick-slot count reading on the sample digit model (one step per picture
// column: a column of grey round(j * 255 / 11) reads index j) and the
// restock trigger's vote and rate limit.
#include <cmath>
#include <memory>

#include "game_ctrl/digit_reader.h"
#include "supplies_fixture.h"

using namespace supplies_test;

namespace {

// Paints the count area at (x, y) so that the sample model reads `text`.
void paint(cv::Mat& img, int x, int y, const std::string& text) {
    const cv::Rect area = cv::Rect(x, y, 6, 4) & cv::Rect(0, 0, img.cols, img.rows);
    img(area).setTo(cv::Scalar(0, 0, 0));
    int col = x;
    for (char c : text) {
        const int idx = c == 'N' ? 11 : c - '0' + 1;
        const auto v = static_cast<uchar>(std::lround(idx * 255.0 / 11.0));
        if (col >= 0 && col < img.cols) img(cv::Rect(col, y, 1, 4)).setTo(cv::Scalar(v, v, v));
        col += 2;  // a blank column between characters keeps repeats apart
    }
}

class CountsTest : public SuppliesTest {
protected:
    void SetUp() override {
        SuppliesTest::SetUp();
        nlohmann::json t = h.vars().static_cfg;
        t["water_w"] = 6;
        t["water_h"] = 4;
        t["water_resize_w"] = 6;
        t["water_resize_h"] = 4;
        h.set_static_cfg(t);
        ctrl().digit_reader = std::make_shared<DigitReader>(std::string(DM_SOURCE_DIR) + "/data/digit.pt");
        ctrl().img = cv::Mat(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
        ctrl().img_copy = ctrl().img.clone();
    }
    void paint_slot(const std::string& slot, const std::string& text) {
        paint(ctrl().img, ctrl().static_cfg_int("water_" + slot + "_x"), ctrl().static_cfg_int("water_" + slot + "_y"),
              text);
    }
    std::string label(const std::string& sig) { return h.signals().of(sig).at(0).args.at(0); }
};

}  // namespace

TEST(CountParse, DigitsOnlyWithoutOverflow) {
    struct Case { const char* text; int count; };
    for (const Case& c : std::vector<Case>{{"115", 115}, {"007", 7}, {"0", 0}, {"", -1}, {"N", -1}, {"1N", -1},
                                           {" 1", -1}, {"999999999", 999999999}, {"0000000000042", 42},
                                           {"1234567890", -1}, {"99999999999999999999", -1}})
        EXPECT_EQ(Game_Ctrl::parse_water_count(c.text), c.count) << c.text;
}

TEST_F(CountsTest, DecodeOverTheControllersAlphabet) {
    const auto& chars = ctrl().digit_char_list;
    ASSERT_EQ(chars.size(), 12u);
    const std::vector<int> best = {0, 2, 2, 0, 2, 6};
    std::vector<float> scores(best.size() * 12, 0.f);
    for (std::size_t t = 0; t < best.size(); ++t) scores[t * 12 + best[t]] = 1.f;
    EXPECT_EQ(ctc_greedy_decode(scores.data(), static_cast<int>(best.size()), 12, chars), "115");
}

TEST_F(CountsTest, ReadsSlotsInItemOrderWithHpLastAndShowsTexts) {
    // The settings keep the order in which the kinds were placed.
    h.vars().cfg_set("item_dict", nlohmann::ordered_json::parse(R"({"TP": "2", "Base": "expanded_1", "Blue": "1"})"));
    paint_slot("2", "115");
    paint_slot("1", "1N");
    paint_slot("HP", "007");
    const auto counts = ctrl().detect_water_num();
    const Game_Ctrl::WaterCounts want = {{"TP", 115}, {"Blue", -1}, {"HP", 7}};
    EXPECT_EQ(counts, want);
    EXPECT_EQ(label("set_label_2_detect_Signal"), "115");
    EXPECT_EQ(label("set_label_1_detect_Signal"), "1N");
    EXPECT_EQ(label("set_label_HP_detect_Signal"), "007");
    // The expanded slot is neither read nor shown.
    EXPECT_EQ(h.signals().of("set_label_3_detect_Signal").size() + h.signals().of("set_label_4_detect_Signal").size(),
              0u);

    h.set_cfg("item_dict", nlohmann::json::object());
    const auto only_hp = ctrl().detect_water_num();
    ASSERT_EQ(only_hp.size(), 1u);
    EXPECT_EQ(only_hp[0].first, "HP");
}

TEST_F(CountsTest, CountAreaAtTheFrameEdgeIsClippedAndOutsideReadsNothing) {
    h.set_cfg("item_dict", nlohmann::json::object());
    nlohmann::json t = h.vars().static_cfg;
    t["water_HP_x"] = 1277;  // three of six columns inside
    h.set_static_cfg(t);
    ctrl().img(cv::Rect(1277, 676, 3, 4)).setTo(cv::Scalar::all(std::lround(8 * 255.0 / 11.0)));
    EXPECT_EQ(ctrl().detect_water_num().back().second, 7);

    t["water_HP_x"] = 1400;
    t["water_HP_y"] = -50;
    h.set_static_cfg(t);
    h.signals().clear();
    EXPECT_EQ(ctrl().detect_water_num().back().second, -1);
    EXPECT_EQ(label("set_label_HP_detect_Signal"), "");
}

// ---------------------------------------------------------------------------
// Restock trigger
// ---------------------------------------------------------------------------

namespace {
const std::vector<Box> kGameView = {{"gaming_tag", 100, 100}};
}

TEST_F(CountsTest, VoteNeedsTwoLowReadingsInARowAndSkipsUnreadable) {
    const DataDict view = dd(kGameView);
    // Dialogs or no game view: nothing is read, even with a low count.
    paint_slot("HP", "3");
    for (const auto& boxes : std::vector<std::vector<Box>>{{}, {{"gaming_tag", 1, 1}, {"confirm", 2, 2}},
                                                          {{"gaming_tag", 1, 1}, {"cancel", 2, 2}}})
        ctrl().auto_buy_water(dd(boxes));
    EXPECT_TRUE(ctrl().HP_num_list.empty());

    // low, high (breaks the run), low: no trip yet.
    for (const char* text : {"3", "30", "3"}) {
        paint_slot("HP", text);
        ctrl().auto_buy_water(view);
    }
    EXPECT_EQ(ctrl().HP_num_list, (std::vector<int>{1}));  // -1, +1 with the oldest dropped
    EXPECT_EQ(ctrl().state, "normal");
    // Equal to the minimum is not short.
    paint_slot("HP", "20");
    ctrl().auto_buy_water(view);
    EXPECT_EQ(ctrl().HP_num_list, (std::vector<int>{-1}));

    // low, unreadable, low: a trip.
    for (const char* text : {"3", "", "3"}) {
        paint_slot("HP", text);
        ctrl().auto_buy_water(view);
    }
    EXPECT_EQ(ctrl().state, "go_base");
    EXPECT_TRUE(ctrl().HP_num_list.empty());
    EXPECT_EQ(keys(), (std::vector<int>{kReturnScroll}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].telegram);
    EXPECT_TRUE(entries[0].has_img);
    EXPECT_EQ(entries[0].text,
              "bob Insufficient consumables, returning to the base.  |  "
              "血瓶剩 3, 小於設定值 20 (HP remaining 3, less than set value 20)");
    EXPECT_EQ(labels().back(), "消耗品不足, 返回據點 (Insufficient consumables, returning to the base.)");
}

TEST_F(CountsTest, SecondTripWithinTheWindowStopsTheRun) {
    const DataDict view = dd(kGameView);
    // Every pause lands on the same whole second, so trip times are exact.
    const double t = 1'800'000'000.0;
    h.clock().set_on_sleep([&](double) { h.clock().set_now(t); });
    h.clock().set_now(t);
    auto shortage = [&] {
        ctrl().state = "normal";
        paint_slot("HP", "3");
        ctrl().auto_buy_water(view);
        ctrl().auto_buy_water(view);
    };
    ctrl().auto_buy_water_num_list = {t - 300.5};  // left the window
    shortage();
    EXPECT_TRUE(stops().empty());
    EXPECT_EQ(ctrl().auto_buy_water_num_list, (std::vector<double>{t}));

    ctrl().auto_buy_water_num_list = {t - 300.0};  // exactly at its edge: still counts
    EXPECT_THROW(shortage(), BreakLoopException);
    EXPECT_EQ(stops(), (std::vector<std::string>{"Stop running, Consumables are always insufficient"}));
    const Entry* e = entry_with("bob Stop running, Consumables are always insufficient");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->telegram);
    EXPECT_EQ(keys().size(), 2u);  // the return scroll was pressed before the stop
    EXPECT_EQ(ctrl().state, "normal");
}

TEST_F(CountsTest, WithoutReturnToFarmingTheFirstShortageEndsTheRun) {
    h.set_cfg("is_return_to_afk", false);
    const DataDict view = dd(kGameView);
    paint_slot("HP", "3");
    ctrl().auto_buy_water(view);
    EXPECT_THROW(ctrl().auto_buy_water(view), BreakLoopException);
    EXPECT_EQ(keys(), (std::vector<int>{kReturnScroll}));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].text.rfind("bob Insufficient consumables", 0), 0u);
    EXPECT_EQ(stops(), (std::vector<std::string>{"Return to base, stop running"}));
}
