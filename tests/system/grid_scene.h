#pragma once
// How the game stand-in draws a scene for the grid detector
// (tools/gen_models.py grid): one square of the class colour per object,
// inset in the grid cell that holds the object's centre.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fake_game.h"

namespace grid {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kCellW = 32, kCellH = 36;  // 40 x 20 cells
constexpr int kCols = kWidth / kCellW, kRows = kHeight / kCellH;
constexpr int kInset = 4;

// Colour (B, G, R) of class `index`; the generator makes the same table.
cv::Scalar class_colour(int index);
// The grid cell (client pixels) holding the box's centre.
cv::Rect cell_of(const e2e::Box& b);
// Draws the boxes of known classes (others are skipped) as squares.
void draw_scene(cv::Mat& bgr, const std::vector<e2e::Box>& boxes, const std::vector<std::string>& names);
// A grey caption line for people looking at the window; greys never match a class colour.
void draw_caption(cv::Mat& bgr, const std::string& text);

}  // namespace grid
