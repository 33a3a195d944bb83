// The generated grid detector against the stand-in's drawing: every scene of
// the fake game is found exactly (class and cell, nothing else), through the
// program's own ONNX runtime, with the HP bar, the quick-slot counts and the
// caption painted around the squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "fake_game.h"
#include "game_ctrl/onnx_detector.h"
#include "grid_scene.h"

namespace fs = std::filesystem;

namespace {

const fs::path kModel = fs::path(DM_SOURCE_DIR) / "tests/system/fixtures/grid_det.onnx";

e2e::GameLayout layout() {
    e2e::GameLayout l;
    std::ifstream in(fs::path(DM_SOURCE_DIR) / "data/static_cfg.json");
    l.static_cfg = nlohmann::ordered_json::parse(in);
    return l;
}

using Found = std::set<std::tuple<std::string, int, int>>;  // class, cell centre x, y

Found expected(const std::vector<e2e::Box>& boxes, const std::vector<std::string>& names) {
    Found out;
    for (const auto& b : boxes) {
        if (std::find(names.begin(), names.end(), b.cls) == names.end()) continue;
        const cv::Rect c = grid::cell_of(b);
        out.insert({b.cls, c.x + c.width / 2, c.y + c.height / 2});
    }
    return out;
}

Found detected(OnnxDetector& det, const cv::Mat& frame) {
    Found out;
    for (const auto& d : det.predict(frame)) {
        EXPECT_NEAR(d.x2 - d.x1, grid::kCellW, 1.0);
        EXPECT_NEAR(d.y2 - d.y1, grid::kCellH, 1.0);
        out.insert({det.class_names().at(d.cls), static_cast<int>(std::lround((d.x1 + d.x2) / 2)),
                    static_cast<int>(std::lround((d.y1 + d.y2) / 2))});
    }
    return out;
}

}  // namespace

TEST(GridDetector, FindsEveryObjectOfEachSceneExactly) {
    OnnxDetector det(kModel.string(), 1);
    const auto& names = det.class_names();
    ASSERT_TRUE(std::find(names.begin(), names.end(), "gaming_tag") != names.end());

    e2e::FakeGame g(layout());
    std::vector<std::function<void(e2e::FakeGame&)>> scenes = {
        [](e2e::FakeGame&) {},  // battlefield camp
        [](e2e::FakeGame& s) { s.map_open = true; },
        [](e2e::FakeGame& s) {
            s.map_open = true;
            s.destination = std::make_pair(600, 300);
        },
        [](e2e::FakeGame& s) {
            s.map_open = false;
            s.destination.reset();
            s.place = e2e::Place::BfPoint;
            s.auto_on = true;
            s.attacked = true;
            s.alert = true;
            s.hp = 40;
        },
        [](e2e::FakeGame& s) { s.dead = true; },
        [](e2e::FakeGame& s) {
            s.dead = false;
            s.place = e2e::Place::Base;
            s.menu_open = true;
        },
        [](e2e::FakeGame& s) {
            s.place = e2e::Place::Dungeon;
            s.map_open = true;
        },
    };
    int n = 0;
    for (const auto& change : scenes) {
        change(g);
        cv::Mat frame = g.render();
        grid::draw_caption(frame, "caption text 0123456789");
        grid::draw_scene(frame, g.last_scene(), names);
        const Found want = expected(g.last_scene(), names);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(detected(det, frame), want) << "scene " << n;
        ++n;
    }
}

TEST(GridDetector, EveryClassColourIsItsOwnAndBlankCellsFindNothing) {
    OnnxDetector det(kModel.string(), 1);
    const auto& names = det.class_names();
    cv::Mat frame(grid::kHeight, grid::kWidth, CV_8UC3, cv::Scalar(0, 0, 0));
    EXPECT_TRUE(det.predict(frame).empty());
    std::vector<e2e::Box> boxes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int col = static_cast<int>(i) % grid::kCols, row = 2 * (static_cast<int>(i) / grid::kCols) + 5;
        boxes.push_back({names[i], col * grid::kCellW, row * grid::kCellH, col * grid::kCellW + 31,
                         row * grid::kCellH + 35});
    }
    grid::draw_scene(frame, boxes, names);
    EXPECT_EQ(detected(det, frame), expected(boxes, names));
}
