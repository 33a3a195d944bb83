#pragma once
// The detection-model seam: one prediction per frame, class names, device.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// One box of a prediction, corners in pixels of the image given to predict().
struct Detection {
    int cls = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float conf = 0;
};

// A model file that is missing, unreadable or cannot be run. The message
// names the file and, where known, what the file needs.
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Detector {
public:
    virtual ~Detector() = default;
    // Boxes of one BGR 8-bit picture, most confident first, after the 0.4
    // confidence filter and the per-class 0.5 overlap suppression. A picture
    // of another size than the model input is stretched to it and the boxes
    // are given back in the picture's own pixels.
    virtual std::vector<Detection> predict(const cv::Mat& bgr) = 0;
    // Class id -> class name, in class-id order.
    virtual const std::vector<std::string>& class_names() const = 0;
    // "cpu" or "cuda:0".
    virtual std::string device() const = 0;
};

// Fixed prediction settings of the bot.
namespace detect_cfg {
constexpr int kInputSize = 640;
constexpr float kConf = 0.4f;
constexpr float kIou = 0.5f;
constexpr int kMaxDet = 300;
}  // namespace detect_cfg

// The detection model of a data folder: "obj.onnx" on the CPU when cpu_only
// is set or no CUDA device exists, else "obj.pt" on "cuda:0".
// threads <= 0 picks default_inference_threads(). Throws ModelError.
std::unique_ptr<Detector> load_detection_model(const std::string& data_dir, bool cpu_only,
                                               int threads = 0);

// The thread count used when the caller passes threads <= 0: the physical
// cores, at most 4.
int default_inference_threads();
// Physical processor cores (hyper-threads not counted), at least 1.
int physical_core_count();
