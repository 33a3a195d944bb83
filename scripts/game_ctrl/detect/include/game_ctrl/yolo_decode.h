#pragma once
// Post-processing of a [1, 4 + nc, N] detector output (centre-size boxes,
// class scores), shared by the CPU and CUDA runtimes.
#include <vector>

#include "game_ctrl/detector.h"

struct YoloDecodeParams {
    float conf = detect_cfg::kConf;   // a box needs a best score above this
    float iou = detect_cfg::kIou;     // overlap above this suppresses, per class
    float input_w = detect_cfg::kInputSize, input_h = detect_cfg::kInputSize;
    float scale_x = 1.0f, scale_y = 1.0f;  // input pixels -> caller's pixels
    int max_det = detect_cfg::kMaxDet;
};

// `out` is row-major [rows][n]; rows = 4 + number of classes. The class rows
// are scanned in place (best score per column); boxes are clipped to the
// input, suppressed per class, and returned most confident first.
std::vector<Detection> decode_yolo_output(const float* out, int rows, int n,
                                          const YoloDecodeParams& p = {});
