#pragma once
// Detection model in ONNX form, run by OpenCV's dnn module on the CPU.
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>

#include "game_ctrl/detector.h"

class OnnxDetector : public Detector {
public:
    // Loads the file, reads its "names" table and runs one warm-up pass so
    // that a network OpenCV cannot execute fails here, not mid-run.
    // threads <= 0 picks default_inference_threads(). Throws ModelError.
    explicit OnnxDetector(const std::string& path, int threads = 0);

    std::vector<Detection> predict(const cv::Mat& bgr) override;
    const std::vector<std::string>& class_names() const override { return names_; }
    std::string device() const override { return "cpu"; }
    const std::string& path() const { return path_; }

private:
    std::vector<Detection> run(const cv::Mat& bgr640, float sx, float sy);

    std::string path_;
    cv::dnn::Net net_;
    std::vector<std::string> names_;
    cv::Mat resized_, blob_;
};
