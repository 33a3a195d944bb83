#include "scripted_detector.h"

#include <algorithm>
#include <stdexcept>

namespace engine_test {

ScriptedDetector::ScriptedDetector(std::vector<std::string> class_names, std::string device)
    : names_(std::move(class_names)), device_(std::move(device)) {}

void ScriptedDetector::push(const std::vector<Box>& boxes) {
    std::vector<Detection> out;
    for (const auto& b : boxes) {
        const auto it = std::find(names_.begin(), names_.end(), b.cls);
        if (it == names_.end()) throw std::invalid_argument("ScriptedDetector: unknown class '" + b.cls + "'");
        out.push_back({static_cast<int>(it - names_.begin()), b.x1, b.y1, b.x2, b.y2, b.conf});
    }
    push_raw(std::move(out));
}

void ScriptedDetector::push_raw(std::vector<Detection> boxes) {
    std::lock_guard<std::mutex> lk(m_);
    queue_.push_back(std::move(boxes));
}

std::vector<Detection> ScriptedDetector::predict(const cv::Mat& bgr) {
    std::lock_guard<std::mutex> lk(m_);
    seen_.push_back(bgr.size());
    if (queue_.empty()) return {};
    auto out = std::move(queue_.front());
    queue_.pop_front();
    return out;
}

int ScriptedDetector::predict_count() const {
    std::lock_guard<std::mutex> lk(m_);
    return static_cast<int>(seen_.size());
}

std::vector<cv::Size> ScriptedDetector::seen_sizes() const {
    std::lock_guard<std::mutex> lk(m_);
    return seen_;
}

}  // namespace engine_test
