// Detection on the CPU through OpenCV's dnn module.
#include <algorithm>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "common/regular_file.h"
#include "game_ctrl/onnx_detector.h"
#include "game_ctrl/onnx_metadata.h"
#include "game_ctrl/yolo_decode.h"

namespace {

const char* const kImportHint =
    "OpenCV 4.6 cannot import a `chunk` that the exporter turned into Shape/Gather/Slice "
    "arithmetic; re-export the model using `split` instead of `chunk`, with fixed input shapes";
const char* const kForwardHint =
    "OpenCV 4.6 cannot run a [1, N] stride constant broadcast against [1, 4, N] boxes; "
    "re-export the model with the strides (and anchors) stored pre-expanded to the box shape";

std::string read_file(const std::string& path) {
    try {
        return regular_file::read(path);
    } catch (const regular_file::Refused& e) {
        throw ModelError(std::string("detection model file cannot be used: ") + e.what());
    }
}

}  // namespace

OnnxDetector::OnnxDetector(const std::string& path, int threads) : path_(path) {
    cv::setNumThreads(threads > 0 ? threads : default_inference_threads());

    const std::string bytes = read_file(path);
    // Names first: a file that is not a model message fails with a clear text here.
    auto meta = onnx_meta::read_metadata_bytes(bytes, path);
    auto it = std::find_if(meta.begin(), meta.end(), [](auto& kv) { return kv.first == "names"; });
    if (it == meta.end())
        throw ModelError(path + " has no \"names\" metadata entry; re-export the model with its "
                                "class-name table");
    try {
        names_ = onnx_meta::parse_names_literal(it->second);
    } catch (const std::invalid_argument& e) {
        throw ModelError(path + ": malformed \"names\" metadata: " + e.what());
    }

    try {
        std::vector<uchar> buf(bytes.begin(), bytes.end());
        net_ = cv::dnn::readNetFromONNX(buf);
    } catch (const cv::Exception& e) {
        throw ModelError("cannot import detection model " + path + ": " + e.what() + "\n" +
                         kImportHint);
    }
    if (net_.empty()) throw ModelError("cannot import detection model " + path + "\n" + kImportHint);
    net_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);

    // Warm-up pass: shape errors surface at the first forward, and the
    // output layout must agree with the names table.
    try {
        cv::Mat zero(detect_cfg::kInputSize, detect_cfg::kInputSize, CV_8UC3, cv::Scalar::all(0));
        run(zero, 1.0f, 1.0f);
    } catch (const cv::Exception& e) {
        throw ModelError("cannot run detection model " + path + ": " + e.what() + "\n" +
                         kForwardHint);
    }
}

std::vector<Detection> OnnxDetector::predict(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3)
        throw std::invalid_argument("detection input must be a non-empty 8-bit BGR picture");
    const int s = detect_cfg::kInputSize;
    if (bgr.cols == s && bgr.rows == s) return run(bgr, 1.0f, 1.0f);
    cv::resize(bgr, resized_, cv::Size(s, s), 0, 0, cv::INTER_LINEAR);
    return run(resized_, static_cast<float>(bgr.cols) / s, static_cast<float>(bgr.rows) / s);
}

std::vector<Detection> OnnxDetector::run(const cv::Mat& bgr640, float sx, float sy) {
    const int s = detect_cfg::kInputSize;
    cv::dnn::blobFromImage(bgr640, blob_, 1.0 / 255.0, cv::Size(s, s), cv::Scalar(),
                           /*swapRB=*/true, /*crop=*/false, CV_32F);
    net_.setInput(blob_);
    cv::Mat out = net_.forward();
    const int nc = static_cast<int>(names_.size());
    if (out.dims != 3 || out.size[0] != 1 || out.size[1] < 5)
        throw ModelError(path_ + ": output is not [1, 4 + classes, N]");
    if (out.size[1] != 4 + nc)
        throw ModelError(path_ + ": output has " + std::to_string(out.size[1] - 4) +
                         " class rows but the \"names\" table holds " + std::to_string(nc) +
                         " names");
    if (out.type() != CV_32F) {
        cv::Mat f;
        out.convertTo(f, CV_32F);
        out = f;
    } else if (!out.isContinuous()) {
        out = out.clone();
    }
    YoloDecodeParams p;
    p.scale_x = sx;
    p.scale_y = sy;
    return decode_yolo_output(out.ptr<float>(), out.size[1], out.size[2], p);
}
