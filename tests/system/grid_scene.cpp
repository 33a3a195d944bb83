#include "grid_scene.h"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace grid {

cv::Scalar class_colour(int index) {
    int k = 0;
    for (int i = 0; i < 64; ++i) {
        const int r = (i / 16) * 85, g = (i / 4 % 4) * 85, b = (i % 4) * 85;
        if (r == g && g == b) continue;
        if (k++ == index) return cv::Scalar(b, g, r);
    }
    throw std::out_of_range("no grid colour for class " + std::to_string(index));
}

cv::Rect cell_of(const e2e::Box& b) {
    const int col = std::clamp((b.x1 + b.x2) / 2 / kCellW, 0, kCols - 1);
    const int row = std::clamp((b.y1 + b.y2) / 2 / kCellH, 0, kRows - 1);
    return {col * kCellW, row * kCellH, kCellW, kCellH};
}

void draw_scene(cv::Mat& bgr, const std::vector<e2e::Box>& boxes, const std::vector<std::string>& names) {
    for (const auto& b : boxes) {
        const auto it = std::find(names.begin(), names.end(), b.cls);
        if (it == names.end()) continue;
        const cv::Rect c = cell_of(b);
        const cv::Rect square(c.x + kInset, c.y + kInset, c.width - 2 * kInset, c.height - 2 * kInset);
        bgr(square).setTo(class_colour(static_cast<int>(it - names.begin())));
    }
}

void draw_caption(cv::Mat& bgr, const std::string& text) {
    cv::putText(bgr, text, {400, 60}, cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(160, 160, 160), 1, cv::LINE_AA);
}

}  // namespace grid
