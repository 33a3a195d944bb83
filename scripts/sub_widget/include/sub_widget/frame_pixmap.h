#pragma once
// A busy-animation frame (a picture held by my_var) as a pixmap.
#include <QPixmap>
#include <opencv2/core/mat.hpp>
#include <vector>

namespace sub_widget {

// 8-bit BGR, BGRA or grey pictures; anything else (an empty frame too) gives
// a null pixmap, which shows nothing.
QPixmap frame_pixmap(const cv::Mat& frame);

// Frame `index` of `frames`, or a null pixmap when the list is shorter.
QPixmap frame_at(const std::vector<cv::Mat>& frames, int index);

}  // namespace sub_widget
