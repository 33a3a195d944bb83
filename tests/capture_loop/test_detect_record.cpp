// The per-frame record, the annotated preview and the perception step.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "game_ctrl/detector.h"
#include "game_variables/variables.h"

using engine_test::EngineHarness;

namespace {

int class_id(const Game_Ctrl& g, const std::string& name) {
    for (std::size_t i = 0; i < g.cls_map_list.size(); ++i)
        if (g.cls_map_list[i] == name) return static_cast<int>(i);
    throw std::out_of_range(name);
}

}  // namespace

TEST(DataDict, ScalesTruncatesAndCentres) {
    EngineHarness h;
    h.set_running();
    Game_Ctrl& g = h.ctrl();
    ASSERT_DOUBLE_EQ(g.w_ratio, 2.0);
    ASSERT_DOUBLE_EQ(g.h_ratio, 1.125);

    struct Case {
        std::array<double, 4> in;
        int x1, y1, x2, y2, cx, cy;
    };
    const std::vector<Case> cases = {
        {{100.7, 50.3, 200.2, 90.9}, 201, 56, 400, 102, 300, 79},
        {{600, 600, 640, 640}, 1200, 675, 1280, 720, 1240, 697},
        {{0.4, 0.9, 1.6, 1.7}, 0, 1, 3, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const DataDict d = g.model_infer_post_process({class_id(g, "combat")}, {c.in});
        ASSERT_EQ(d.obj_num, 1);
        EXPECT_EQ(d.obj_x1_list[0], c.x1);
        EXPECT_EQ(d.obj_y1_list[0], c.y1);
        EXPECT_EQ(d.obj_x2_list[0], c.x2);
        EXPECT_EQ(d.obj_y2_list[0], c.y2);
        EXPECT_EQ(d.obj_center_list[0], std::make_pair(c.cx, c.cy));
    }
}

TEST(DataDict, EveryClassIsAKeyAndIndicesFollowDetectionOrder) {
    EngineHarness h;
    h.set_running();
    Game_Ctrl& g = h.ctrl();
    const DataDict empty = g.model_infer_post_process({}, {});
    EXPECT_EQ(empty.obj_num, 0);
    EXPECT_TRUE(empty.cls_str_list.empty() && empty.obj_center_list.empty());
    ASSERT_EQ(empty.obj_name_obj_index_dict.size(), g.cls_map_list.size());
    std::size_t i = 0;
    for (const auto& [name, idx] : empty.obj_name_obj_index_dict) {
        EXPECT_EQ(name, g.cls_map_list[i++]);
        EXPECT_TRUE(idx.empty());
    }

    const std::array<double, 4> box{1, 1, 2, 2};
    const DataDict d = g.model_infer_post_process(
        {class_id(g, "confirm"), class_id(g, "cancel"), class_id(g, "confirm")}, {box, box, box});
    EXPECT_EQ(d.cls_str_list, (std::vector<std::string>{"confirm", "cancel", "confirm"}));
    EXPECT_EQ(d.indices("confirm"), (std::vector<int>{0, 2}));
    EXPECT_EQ(d.indices("cancel"), (std::vector<int>{1}));

    EXPECT_THROW(g.model_infer_post_process({static_cast<int>(g.cls_map_list.size())}, {box}), std::out_of_range);
}

TEST(Perception, PublishesAnOutlinedCopyAndKeepsTheFrameClean) {
    EngineHarness h;
    h.set_running();
    Game_Ctrl& g = h.ctrl();
    // Scene in client pixels: a red box, a box of a class outside the colour table.
    h.push_scene({{"red", 100, 100, 200, 200}, {"combat", 400, 300, 500, 380}, {"me", 700, 100, 760, 160}});
    const DataDict d = g.model_infer_to_data_dict();

    ASSERT_EQ(d.obj_num, 3);
    EXPECT_EQ(d.obj_x1_list, (std::vector<int>{100, 400, 700}));
    EXPECT_EQ(d.obj_y2_list, (std::vector<int>{200, 380, 160}));
    EXPECT_EQ(h.detector().seen_sizes().at(0), cv::Size(640, 640));

    const ImagePtr shown = h.vars().img_cv2.get();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->at<cv::Vec3b>(100, 150), cv::Vec3b(0, 0, 255));   // red: B0 G0 R255
    EXPECT_EQ(shown->at<cv::Vec3b>(340, 400), cv::Vec3b(0, 255, 0));   // other classes: green
    EXPECT_EQ(shown->at<cv::Vec3b>(160, 730), cv::Vec3b(255, 0, 255)); // me
    EXPECT_EQ(shown->at<cv::Vec3b>(150, 150), cv::Vec3b(0, 0, 0));     // inside: untouched
    EXPECT_EQ(cv::countNonZero(g.img.reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(g.img_copy.reshape(1)), 0);
    EXPECT_NE(g.img.data, g.img_copy.data);
    EXPECT_EQ(h.signals().of("set_label_img_show_Signal").size(), 1u);

    // A failed capture leaves the preview and the frames alone, no notice.
    const cv::Mat before = g.img;
    h.signals().clear();
    h.desktop().fail_next_grabs(3, "gone");
    EXPECT_THROW(g.model_infer_to_data_dict(), BreakLoopException);
    EXPECT_EQ(h.vars().img_cv2.get(), shown);
    EXPECT_EQ(g.img.data, before.data);
    EXPECT_TRUE(h.signals().of("set_label_img_show_Signal").empty());
}

TEST(Perception, APublishedPreviewIsNeverDrawnOverWhileHeld) {
    EngineHarness h;
    h.set_running();
    Game_Ctrl& g = h.ctrl();
    h.push_scene({{"red", 100, 100, 200, 200}});
    g.model_infer_to_data_dict();
    ImagePtr first = h.vars().img_cv2.get();  // the GUI still shows this one
    const cv::Mat first_pixels = first->clone();
    for (int pass = 0; pass < 3; ++pass) {
        h.push_scene({{"me", 700, 100, 760, 160}});
        g.model_infer_to_data_dict();
        EXPECT_NE(h.vars().img_cv2.get(), first);
        EXPECT_EQ(cv::norm(*first, first_pixels, cv::NORM_INF), 0.0) << "pass " << pass;
    }
    // Once released, the buffers are taken again rather than made anew.
    first.reset();
    std::vector<const uchar*> seen;
    for (int pass = 0; pass < 4; ++pass) {
        h.push_scene({{"red", 100, 100, 200, 200}});
        g.model_infer_to_data_dict();
        const ImagePtr shown = h.vars().img_cv2.get();
        EXPECT_EQ(shown->at<cv::Vec3b>(100, 150), cv::Vec3b(0, 0, 255));
        EXPECT_EQ(shown->at<cv::Vec3b>(130, 730), cv::Vec3b(0, 0, 0));  // no outline of an earlier pass
        seen.push_back(shown->data);
    }
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]);
    EXPECT_NE(seen[0], seen[1]);
}

TEST(Perception, SampleModelRunsThroughTheRecord) {
    // The real runtime on the committed sample model.
    const auto data = std::filesystem::path(DM_SOURCE_DIR) / "data";
    std::shared_ptr<Detector> model = load_detection_model(data.string(), true, 1);
    EngineHarness h;
    h.set_running();
    Game_Ctrl& g = h.ctrl();
    g.detector = model;
    g.cls_map_list = model->class_names();
    h.push_frame(h.blank_frame(cv::Scalar(40, 80, 120)));
    const DataDict d = g.model_infer_to_data_dict();
    EXPECT_EQ(d.obj_name_obj_index_dict.size(), g.cls_map_list.size());
    EXPECT_TRUE(d.obj_name_obj_index_dict.find("bf_icon") != d.obj_name_obj_index_dict.end());
    // The sample model reads the top-left pixels: red 120 scores every class
    // 0.47 (the first, "gaming_tag", wins), green 80 makes a box of centre
    // and size 80 / 255 * 640 = 200.78 model pixels. In client pixels (x2,
    // y1.125, cut toward zero): 200, 112, 602, 338, centre (401, 225).
    ASSERT_EQ(d.obj_num, 1);
    EXPECT_EQ(d.cls_str_list, (std::vector<std::string>{"gaming_tag"}));
    EXPECT_EQ(d.obj_x1_list, (std::vector<int>{200}));
    EXPECT_EQ(d.obj_y1_list, (std::vector<int>{112}));
    EXPECT_EQ(d.obj_x2_list, (std::vector<int>{602}));
    EXPECT_EQ(d.obj_y2_list, (std::vector<int>{338}));
    EXPECT_EQ(d.obj_center_list, (std::vector<std::pair<int, int>>{{401, 225}}));
    EXPECT_EQ(d.obj_name_obj_index_dict.at("gaming_tag"), (std::vector<int>{0}));
}
