#pragma once
// Detection model in TorchScript form, run on a CUDA device. The library's
// headers stay in the source file.
#include <memory>
#include <string>
#include <vector>

#include "game_ctrl/detector.h"

// True when LibTorch sees a usable CUDA device.
bool torch_cuda_available();

class TorchDetector : public Detector {
public:
    // Class names come from the file's "config.txt" extra entry (JSON with
    // a "names" object or list). Throws ModelError.
    explicit TorchDetector(const std::string& path, const std::string& device = "cuda:0");
    ~TorchDetector() override;

    std::vector<Detection> predict(const cv::Mat& bgr) override;
    const std::vector<std::string>& class_names() const override { return names_; }
    std::string device() const override { return device_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string device_;
    std::vector<std::string> names_;
};
