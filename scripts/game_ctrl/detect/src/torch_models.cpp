// The models run through LibTorch: the digit reader (CPU or CUDA) and the
// detector of CUDA machines. LibTorch's headers are included here only.
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include <torch/cuda.h>
#include <ATen/Parallel.h>
#include <torch/script.h>

#include <nlohmann/json.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "game_ctrl/digit_reader.h"
#include "game_ctrl/torch_detector.h"
#include "game_ctrl/yolo_decode.h"

namespace {

void require_file(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ModelError(std::string(what) + " file not found or unreadable: " + path);
}

torch::Device parse_device(const std::string& device, const std::string& path) {
    try {
        torch::Device d(device);
        if (d.is_cuda() && !torch::cuda::is_available())
            throw ModelError("no CUDA device for " + path + " (device " + device + ")");
        return d;
    } catch (const c10::Error& e) {
        throw ModelError("bad device \"" + device + "\" for " + path);
    }
}

// First tensor of a module's result (a tensor or a tuple/list starting with one).
torch::Tensor first_tensor(const torch::IValue& v) {
    if (v.isTensor()) return v.toTensor();
    if (v.isTuple() && !v.toTupleRef().elements().empty())
        return first_tensor(v.toTupleRef().elements()[0]);
    if (v.isList() && v.toListRef().size() > 0) return first_tensor(v.toListRef()[0]);
    throw ModelError("model returned no tensor");
}

}  // namespace

// ---- digit reader ----------------------------------------------------------

struct DigitReader::Impl {
    torch::jit::script::Module module;
    torch::Device device{torch::kCPU};
};

DigitReader::DigitReader(const std::string& path, const std::string& device, int threads,
                         std::vector<std::string> chars)
    : impl_(std::make_unique<Impl>()), device_(device), chars_(std::move(chars)) {
    if (chars_.empty()) throw std::invalid_argument("digit alphabet is empty");
    require_file(path, "digit model");
    impl_->device = parse_device(device, path);
    at::set_num_threads(threads > 0 ? threads : 1);
    try {
        impl_->module = torch::jit::load(path, impl_->device);
        impl_->module.eval();
    } catch (const c10::Error& e) {
        throw ModelError("cannot load digit model " + path +
                         " (a TorchScript file is needed): " + e.what_without_backtrace());
    }
}

DigitReader::~DigitReader() = default;

std::string DigitReader::digit_detect(const cv::Mat& bgr_crop) const {
    if (bgr_crop.empty() || bgr_crop.type() != CV_8UC3)
        throw std::invalid_argument("digit crop must be a non-empty 8-bit BGR picture");
    cv::Mat rgb;
    cv::cvtColor(bgr_crop, rgb, cv::COLOR_BGR2RGB);
    torch::Tensor scores;
    {
        c10::InferenceMode guard;
        torch::Tensor x = torch::from_blob(rgb.data, {rgb.rows, rgb.cols, 3}, torch::kUInt8)
                              .permute({2, 0, 1})
                              .to(torch::kFloat32)
                              .div(255.0)
                              .unsqueeze(0)
                              .contiguous()
                              .to(impl_->device);
        torch::Tensor out;
        try {
            out = first_tensor(impl_->module.forward({x}));
        } catch (const c10::Error& e) {
            throw ModelError(std::string("digit model failed: ") + e.what_without_backtrace());
        }
        // (steps, batch, classes): keep batch entry 0.
        if (out.dim() == 3) out = out.select(1, 0);
        if (out.dim() != 2)
            throw ModelError("digit model output has " + std::to_string(out.dim()) +
                             " dimensions; (steps, 1, classes) expected");
        scores = out.to(torch::kCPU, torch::kFloat32).contiguous();
    }
    const int steps = static_cast<int>(scores.size(0));
    const int classes = static_cast<int>(scores.size(1));
    if (classes != static_cast<int>(chars_.size()))
        throw ModelError("digit model gives " + std::to_string(classes) +
                         " scores per step; the alphabet has " + std::to_string(chars_.size()));
    return ctc_greedy_decode(scores.data_ptr<float>(), steps, classes, chars_);
}

// ---- detector on CUDA -------------------------------------------------------

bool torch_cuda_available() {
    try {
        return torch::cuda::is_available();
    } catch (...) {
        return false;
    }
}

struct TorchDetector::Impl {
    torch::jit::script::Module module;
    torch::Device device{torch::kCPU};
    cv::Mat resized, blob;
};

TorchDetector::TorchDetector(const std::string& path, const std::string& device)
    : impl_(std::make_unique<Impl>()), device_(device) {
    require_file(path, "detection model");
    impl_->device = parse_device(device, path);
    std::unordered_map<std::string, std::string> extra{{"config.txt", ""}};
    try {
        impl_->module = torch::jit::load(path, impl_->device, extra);
        impl_->module.eval();
    } catch (const c10::Error& e) {
        throw ModelError("cannot load detection model " + path + ": " + e.what_without_backtrace());
    }
    try {
        auto cfg = nlohmann::json::parse(extra["config.txt"]);
        const auto& n = cfg.at("names");
        if (n.is_array()) {
            for (const auto& s : n) names_.push_back(s.get<std::string>());
        } else {
            for (size_t i = 0; i < n.size(); ++i) names_.push_back(n.at(std::to_string(i)).get<std::string>());
        }
    } catch (const std::exception& e) {
        throw ModelError(path + ": no readable class-name table in its config.txt entry (" +
                         e.what() + ")");
    }
    if (names_.empty()) throw ModelError(path + ": empty class-name table");
}

TorchDetector::~TorchDetector() = default;

std::vector<Detection> TorchDetector::predict(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3)
        throw std::invalid_argument("detection input must be a non-empty 8-bit BGR picture");
    const int s = detect_cfg::kInputSize;
    const cv::Mat* in = &bgr;
    if (bgr.cols != s || bgr.rows != s) {
        cv::resize(bgr, impl_->resized, cv::Size(s, s), 0, 0, cv::INTER_LINEAR);
        in = &impl_->resized;
    }
    cv::dnn::blobFromImage(*in, impl_->blob, 1.0 / 255.0, cv::Size(s, s), cv::Scalar(), true,
                           false, CV_32F);
    torch::Tensor out;
    {
        c10::InferenceMode guard;
        torch::Tensor x = torch::from_blob(impl_->blob.ptr<float>(), {1, 3, s, s}, torch::kFloat32)
                              .to(impl_->device);
        out = first_tensor(impl_->module.forward({x})).to(torch::kCPU, torch::kFloat32).contiguous();
    }
    if (out.dim() != 3 || out.size(0) != 1 || out.size(1) != 4 + static_cast<int64_t>(names_.size()))
        throw ModelError("detection model output is not [1, 4 + classes, N]");
    YoloDecodeParams p;
    p.scale_x = static_cast<float>(bgr.cols) / s;
    p.scale_y = static_cast<float>(bgr.rows) / s;
    return decode_yolo_output(out.data_ptr<float>(), static_cast<int>(out.size(1)),
                              static_cast<int>(out.size(2)), p);
}
