#pragma once
// A detection model whose answers a test writes in advance: each predict()
// takes the next queued list of boxes (none queued: no boxes) and remembers
// the size of the picture it was given.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "game_ctrl/detector.h"

namespace engine_test {

class ScriptedDetector final : public Detector {
public:
    explicit ScriptedDetector(std::vector<std::string> class_names, std::string device = "cpu");

    // Queues the answer of one predict(); boxes are given by class name.
    struct Box {
        std::string cls;
        float x1, y1, x2, y2;
        float conf = 0.9f;
    };
    void push(const std::vector<Box>& boxes);
    void push_raw(std::vector<Detection> boxes);

    std::vector<Detection> predict(const cv::Mat& bgr) override;
    const std::vector<std::string>& class_names() const override { return names_; }
    std::string device() const override { return device_; }

    int predict_count() const;
    std::vector<cv::Size> seen_sizes() const;

private:
    std::vector<std::string> names_;
    std::string device_;
    mutable std::mutex m_;
    std::deque<std::vector<Detection>> queue_;
    std::vector<cv::Size> seen_;
};

}  // namespace engine_test
