// Output decoding shared by the runtimes, and the choice of runtime.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <opencv2/dnn.hpp>

#include "game_ctrl/detector.h"
#include "game_ctrl/onnx_detector.h"
#include "game_ctrl/torch_detector.h"
#include "game_ctrl/yolo_decode.h"

int physical_core_count() {
    // Distinct (package, core) pairs of the online processors; hyper-threads
    // share a core and add little to a convolution network.
    std::set<std::pair<std::string, std::string>> cores;
    for (unsigned cpu = 0; cpu < 4096; ++cpu) {
        const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        std::ifstream pkg(dir + "physical_package_id"), core(dir + "core_id");
        if (!pkg || !core) {
            if (cpu >= std::thread::hardware_concurrency()) break;
            continue;
        }
        std::string p, c;
        pkg >> p;
        core >> c;
        cores.emplace(p, c);
    }
    if (!cores.empty()) return static_cast<int>(cores.size());
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int default_inference_threads() {
    // The bot shares the machine with the game and pauses 0.1-1 s between
    // passes, so CPU per frame matters more than the last milliseconds of
    // wall time: past four threads a frame costs much more CPU for little
    // speed (measured on a nano-size network).
    static const int n = std::clamp(physical_core_count(), 1, 4);
    return n;
}

std::vector<Detection> decode_yolo_output(const float* out, int rows, int n,
                                          const YoloDecodeParams& p) {
    std::vector<Detection> result;
    const int nc = rows - 4;
    if (nc <= 0 || n <= 0) return result;

    // Best class per column: walk the class rows in memory order.
    std::vector<float> best(out + 4 * static_cast<size_t>(n), out + 5 * static_cast<size_t>(n));
    std::vector<int> best_cls(n, 0);
    for (int c = 1; c < nc; ++c) {
        const float* row = out + static_cast<size_t>(4 + c) * n;
        for (int j = 0; j < n; ++j) {
            if (row[j] > best[j]) {
                best[j] = row[j];
                best_cls[j] = c;
            }
        }
    }

    const float* cx = out;
    const float* cy = out + n;
    const float* w = out + 2 * static_cast<size_t>(n);
    const float* h = out + 3 * static_cast<size_t>(n);
    std::vector<int> keep_col;
    std::vector<cv::Rect2d> shifted;  // class-offset boxes: one suppression call, per class
    std::vector<float> scores;
    const double offset = 4.0 * std::max(p.input_w, p.input_h) + 4096.0;
    for (int j = 0; j < n; ++j) {
        if (!(best[j] > p.conf)) continue;
        double x1 = std::clamp(static_cast<double>(cx[j]) - w[j] / 2.0, 0.0, double(p.input_w));
        double y1 = std::clamp(static_cast<double>(cy[j]) - h[j] / 2.0, 0.0, double(p.input_h));
        double x2 = std::clamp(static_cast<double>(cx[j]) + w[j] / 2.0, 0.0, double(p.input_w));
        double y2 = std::clamp(static_cast<double>(cy[j]) + h[j] / 2.0, 0.0, double(p.input_h));
        double off = offset * best_cls[j];
        shifted.emplace_back(x1 + off, y1 + off, x2 - x1, y2 - y1);
        scores.push_back(best[j]);
        keep_col.push_back(j);
    }
    if (keep_col.empty()) return result;

    std::vector<int> idx;
    cv::dnn::NMSBoxes(shifted, scores, p.conf, p.iou, idx, 1.0f, p.max_det);
    result.reserve(idx.size());
    for (int i : idx) {
        const cv::Rect2d& r = shifted[i];
        double off = offset * best_cls[keep_col[i]];
        Detection d;
        d.cls = best_cls[keep_col[i]];
        d.conf = scores[i];
        d.x1 = static_cast<float>((r.x - off) * p.scale_x);
        d.y1 = static_cast<float>((r.y - off) * p.scale_y);
        d.x2 = static_cast<float>((r.x - off + r.width) * p.scale_x);
        d.y2 = static_cast<float>((r.y - off + r.height) * p.scale_y);
        result.push_back(d);
    }
    return result;
}

std::unique_ptr<Detector> load_detection_model(const std::string& data_dir, bool cpu_only,
                                               int threads) {
    std::string dir = data_dir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (!cpu_only && torch_cuda_available())
        return std::make_unique<TorchDetector>(dir + "obj.pt", "cuda:0");
    return std::make_unique<OnnxDetector>(dir + "obj.onnx", threads);
}
