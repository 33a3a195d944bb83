// The models that run through LibTorch: the digit reader (CPU or CUDA) and
// the detector of CUDA machines. LibTorch itself is in libdm_torch_models.so,
// opened here on first use.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "common/identity.h"
#include "common/regular_file.h"
#include "game_ctrl/digit_reader.h"
#include "game_ctrl/torch_detector.h"
#include "game_ctrl/yolo_decode.h"
#include "torch_runtime.h"

namespace torch_rt {

Runtime& runtime() {
    static std::once_flag once;
    static Runtime* rt = nullptr;
    static std::string error;
    std::call_once(once, [] {
        // LibTorch's OpenMP threads otherwise spin between inferences,
        // burning the cores the game needs (and, under load, taking seconds
        // per inference). Set before the library loads; a user's own value wins.
        ::setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
        const auto file = identity::library_file(identity::default_library_dir(), kLibraryName);
        void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = ::dlerror();
            error = "cannot load the TorchScript runtime '" + file.string() + "': " + (e ? e : "unknown error");
            return;
        }
        ::dlerror();
        auto entry = reinterpret_cast<EntryPoint>(::dlsym(h, kEntryPoint));
        if (!entry) {
            error = "'" + file.string() + "' has no symbol '" + kEntryPoint + "'";
            return;
        }
        rt = entry();  // the library stays open for the life of the process
    });
    if (!rt) throw ModelError(error);
    return *rt;
}

}  // namespace torch_rt

namespace {

// The model's bytes, read here so that LibTorch is handed only what a
// regular file held (it would block on a FIFO in its own open).
std::string read_model_file(const std::string& path, const char* what) {
    try {
        return regular_file::read(path);
    } catch (const regular_file::Refused& e) {
        throw ModelError(std::string(what) + " file cannot be used: " + e.what());
    }
}

std::unique_ptr<torch_rt::Model> load_model(const std::string& bytes, const std::string& path,
                                            const std::string& device, int threads, std::string* config_txt,
                                            const std::string& what_fails) {
    try {
        return torch_rt::runtime().load(bytes, path, device, threads, config_txt);
    } catch (const std::invalid_argument& e) {
        throw ModelError(e.what());
    } catch (const ModelError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw ModelError(what_fails + e.what());
    }
}

}  // namespace

// ---- digit reader ----------------------------------------------------------

struct DigitReader::Impl {
    std::unique_ptr<torch_rt::Model> model;
    cv::Mat blob;
};

DigitReader::DigitReader(const std::string& path, const std::string& device, int threads,
                         std::vector<std::string> chars)
    : impl_(std::make_unique<Impl>()), device_(device), chars_(std::move(chars)) {
    if (chars_.empty()) throw std::invalid_argument("digit alphabet is empty");
    impl_->model = load_model(read_model_file(path, "digit model"), path, device, threads > 0 ? threads : 1, nullptr,
                              "cannot load digit model " + path + " (a TorchScript file is needed): ");
}

DigitReader::~DigitReader() = default;

std::string DigitReader::digit_detect(const cv::Mat& bgr_crop) const {
    if (bgr_crop.empty() || bgr_crop.type() != CV_8UC3)
        throw std::invalid_argument("digit crop must be a non-empty 8-bit BGR picture");
    // [1, 3, h, w] RGB in 0..1.
    cv::dnn::blobFromImage(bgr_crop, impl_->blob, 1.0 / 255.0, bgr_crop.size(), cv::Scalar(), true, false, CV_32F);
    std::vector<std::int64_t> out_shape;
    std::vector<float> out;
    try {
        out = impl_->model->forward(impl_->blob.ptr<float>(), {1, 3, bgr_crop.rows, bgr_crop.cols}, out_shape);
    } catch (const std::runtime_error& e) {
        throw ModelError(std::string("digit model failed: ") + e.what());
    }
    // (steps, batch, classes): keep batch entry 0, which leads each step's row.
    std::int64_t row_stride = 0;
    if (out_shape.size() == 3) {
        row_stride = out_shape[1] * out_shape[2];
        out_shape = {out_shape[0], out_shape[2]};
    } else if (out_shape.size() == 2) {
        row_stride = out_shape[1];
    } else {
        throw ModelError("digit model output has " + std::to_string(out_shape.size()) +
                         " dimensions; (steps, 1, classes) expected");
    }
    const int steps = static_cast<int>(out_shape[0]);
    const int classes = static_cast<int>(out_shape[1]);
    if (classes != static_cast<int>(chars_.size()))
        throw ModelError("digit model gives " + std::to_string(classes) + " scores per step; the alphabet has " +
                         std::to_string(chars_.size()));
    if (row_stride != classes) {
        std::vector<float> rows(static_cast<size_t>(steps) * static_cast<size_t>(classes));
        for (int s = 0; s < steps; ++s)
            std::copy_n(out.begin() + s * row_stride, classes, rows.begin() + static_cast<std::ptrdiff_t>(s) * classes);
        out.swap(rows);
    }
    return ctc_greedy_decode(out.data(), steps, classes, chars_);
}

// ---- detector on CUDA -------------------------------------------------------

bool torch_cuda_available() {
    try {
        return torch_rt::runtime().cuda_available();
    } catch (...) {
        return false;
    }
}

struct TorchDetector::Impl {
    std::unique_ptr<torch_rt::Model> model;
    cv::Mat resized, blob;
};

TorchDetector::TorchDetector(const std::string& path, const std::string& device)
    : impl_(std::make_unique<Impl>()), device_(device) {
    std::string config;
    impl_->model = load_model(read_model_file(path, "detection model"), path, device, 0, &config,
                              "cannot load detection model " + path + ": ");
    try {
        auto cfg = nlohmann::json::parse(config);
        const auto& n = cfg.at("names");
        if (n.is_array()) {
            for (const auto& s : n) names_.push_back(s.get<std::string>());
        } else {
            for (size_t i = 0; i < n.size(); ++i) names_.push_back(n.at(std::to_string(i)).get<std::string>());
        }
    } catch (const std::exception& e) {
        throw ModelError(path + ": no readable class-name table in its config.txt entry (" + e.what() + ")");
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
    cv::dnn::blobFromImage(*in, impl_->blob, 1.0 / 255.0, cv::Size(s, s), cv::Scalar(), true, false, CV_32F);
    std::vector<std::int64_t> shape;
    std::vector<float> out;
    try {
        out = impl_->model->forward(impl_->blob.ptr<float>(), {1, 3, s, s}, shape);
    } catch (const std::runtime_error& e) {
        throw ModelError(std::string("detection model failed: ") + e.what());
    }
    if (shape.size() != 3 || shape[0] != 1 || shape[1] != 4 + static_cast<std::int64_t>(names_.size()))
        throw ModelError("detection model output is not [1, 4 + classes, N]");
    YoloDecodeParams p;
    p.scale_x = static_cast<float>(bgr.cols) / s;
    p.scale_y = static_cast<float>(bgr.rows) / s;
    return decode_yolo_output(out.data(), static_cast<int>(shape[1]), static_cast<int>(shape[2]), p);
}
