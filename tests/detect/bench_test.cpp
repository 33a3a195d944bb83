// Timing of a nano-size network, opt-in: set DM_BENCH_ONNX to a model made by
// `tools/gen_models.py bench OUT.onnx` (not committed; tens of MB of random weights).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "game_ctrl/onnx_detector.h"
#include "game_ctrl/yolo_decode.h"

TEST(Bench, NanoNetworkPerFrame) {
    const char* path = std::getenv("DM_BENCH_ONNX");
    if (!path || !*path) GTEST_SKIP() << "DM_BENCH_ONNX not set";
    cv::Mat frame(720, 1280, CV_8UC3);
    cv::randu(frame, 0, 255);
    using clk = std::chrono::steady_clock;
    auto ms = [](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (int threads : {1, 4, 8}) {
        OnnxDetector det(path, threads);
        cv::Mat small;
        cv::resize(frame, small, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR);
        det.predict(small);  // warm
        const int reps = 10;
        double resize_ms = 0, total_ms = 0;
        for (int i = 0; i < reps; ++i) {
            auto t0 = clk::now();
            cv::resize(frame, small, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR);
            auto t1 = clk::now();
            auto dets = det.predict(small);
            auto t2 = clk::now();
            resize_ms += ms(t1 - t0);
            total_ms += ms(t2 - t1);
            EXPECT_LE(dets.size(), 300u);
        }
        std::printf("threads %d: resize %.2f ms, predict %.1f ms per frame\n", threads,
                    resize_ms / reps, total_ms / reps);
    }
}

TEST(Bench, DecodeOfATrainedLookingOutput) {
    if (!std::getenv("DM_BENCH_ONNX")) GTEST_SKIP() << "DM_BENCH_ONNX not set";
    // [84, 8400]: low scores everywhere, twenty real objects.
    const int rows = 84, n = 8400;
    std::vector<float> out(static_cast<size_t>(rows) * n);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> low(0.f, 0.3f), pos(20.f, 600.f), size(10.f, 60.f);
    for (int j = 0; j < n; ++j) {
        out[j] = pos(rng); out[n + j] = pos(rng);
        out[2 * n + j] = size(rng); out[3 * n + j] = size(rng);
    }
    for (size_t i = 4 * static_cast<size_t>(n); i < out.size(); ++i) out[i] = low(rng);
    for (int k = 0; k < 20; ++k) out[static_cast<size_t>(4 + k % 80) * n + k * 400] = 0.9f;
    using clk = std::chrono::steady_clock;
    auto t0 = clk::now();
    const int reps = 50;
    size_t kept = 0;
    for (int i = 0; i < reps; ++i) kept = decode_yolo_output(out.data(), rows, n).size();
    double ms = std::chrono::duration<double, std::milli>(clk::now() - t0).count() / reps;
    std::printf("decode [84, 8400]: %.3f ms, %zu boxes\n", ms, kept);
    EXPECT_EQ(kept, 20u);
}
