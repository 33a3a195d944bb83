// Times the stages of one perception pass on a 1280 x 720 frame: capture
// from the fake grabber, resize to the detection input, detection with the
// sample model, the per-frame record, the preview drawing; then the whole
// step as the game loop calls it. Prints the median and mean of each stage.
//
//   bench_one_pass [iterations=50] [image]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/identity.h"
#include "game_ctrl/detector.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "platform/fake_desktop.h"

namespace fs = std::filesystem;

namespace {

struct Stage {
    const char* name;
    std::vector<double> ms;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

cv::Mat bench_frame(const std::string& path) {
    cv::Mat img;
    if (!path.empty()) img = cv::imread(path, cv::IMREAD_COLOR);
    if (img.empty()) {
        img = cv::Mat(720, 1280, CV_8UC3);
        cv::randu(img, cv::Scalar::all(0), cv::Scalar::all(255));
    }
    if (img.cols != 1280 || img.rows != 720) cv::resize(img, img, cv::Size(1280, 720));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const fs::path src_data = fs::path(DM_SOURCE_DIR) / "data";
    const cv::Mat frame = bench_frame(argc > 2 ? argv[2] : "");

    // A throw-away working folder that borrows the committed tables.
    const fs::path work = fs::temp_directory_path() / ("dm_bench_" + std::to_string(::getpid()));
    fs::create_directories(work / "data");
    for (const char* name : {"pickle", "static_cfg.json", "static_cfg_orb.json", "my_logger.conf"}) {
        std::error_code ec;
        fs::create_symlink(src_data / name, work / "data" / name, ec);
    }

    int rc = 0;
    try {
        identity::Tamsell ids;
        ids.CPU_ONLY = true;
        ids.APP_NAME = "bench";
        ids.VERSION = "0.0.0";
        Variables vars(work, ids);
        vars.cfg_set("is_bg_mode", false);

        platform::FakePlatform fake = platform::make_fake_platform();
        const platform::Rect client{0, 0, 1280, 720};
        const auto win = fake.desktop->add_window("Duskmere", "UnrealWindow", client);
        fake.desktop->set_foreground(win);
        fake.desktop->set_frame_source([&frame](const platform::Rect&) { return frame.clone(); });

        GameCtrlDeps deps;
        deps.vars = &vars;
        deps.platform = fake.platform;
        Game_Ctrl g(std::move(deps));
        vars.game_win_hwnd = static_cast<WindowHandle>(win);
        g.x1 = 0, g.y1 = 0, g.x2 = 1280, g.y2 = 720, g.w = 1280, g.h = 720;
        g.w_ratio = 1280.0 / g.resize_size;
        g.h_ratio = 720.0 / g.resize_size;

        std::shared_ptr<Detector> model = load_detection_model(src_data.string(), true);
        g.detector = model;
        g.cls_map_list = model->class_names();
        std::printf("model: %s on %s, %d inference threads, %d iterations\n", (src_data / "obj.onnx").c_str(),
                    model->device().c_str(), default_inference_threads(), iterations);

        Stage capture{"capture (fake grabber)", {}}, resize{"resize to 640x640", {}}, detect{"detect", {}},
            post{"post-process (record)", {}}, draw{"draw (preview copy)", {}}, whole{"whole perception step", {}};
        std::size_t boxes = 0;
        for (int i = 0; i < iterations + 1; ++i) {  // the first round warms up
            cv::Mat shot, small;
            std::vector<Detection> dets;
            DataDict d;
            const double t_cap = time_ms([&] { shot = g.capture_game_window(); });
            g.img = shot;
            g.img_copy = shot.clone();
            const double t_res = time_ms([&] { cv::resize(g.img, small, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR); });
            const double t_det = time_ms([&] { dets = model->predict(small); });
            std::vector<int> cls;
            std::vector<std::array<double, 4>> xy;
            for (const auto& b : dets) {
                cls.push_back(b.cls);
                xy.push_back({b.x1, b.y1, b.x2, b.y2});
            }
            const double t_post = time_ms([&] { d = g.model_infer_post_process(cls, xy); });
            const double t_draw = time_ms([&] {
                cv::Mat out = g.cv2_draw(d.obj_num, d.cls_str_list, d.obj_x1_list, d.obj_y1_list, d.obj_x2_list,
                                         d.obj_y2_list);
                (void)out;
            });
            const double t_whole = time_ms([&] { d = g.model_infer_to_data_dict(); });
            boxes = static_cast<std::size_t>(d.obj_num);
            if (i == 0) continue;
            capture.ms.push_back(t_cap);
            resize.ms.push_back(t_res);
            detect.ms.push_back(t_det);
            post.ms.push_back(t_post);
            draw.ms.push_back(t_draw);
            whole.ms.push_back(t_whole);
        }

        std::printf("boxes per frame: %zu\n", boxes);
        std::printf("%-26s %10s %10s\n", "stage", "median ms", "mean ms");
        double sum_median = 0, outside = 0;
        for (const Stage* s : {&capture, &resize, &detect, &post, &draw, &whole}) {
            const double med = median(s->ms);
            const double mean = std::accumulate(s->ms.begin(), s->ms.end(), 0.0) / s->ms.size();
            std::printf("%-26s %10.3f %10.3f\n", s->name, med, mean);
            if (s != &whole) sum_median += med;
            if (s != &whole && s != &detect) outside += med;
        }
        std::printf("outside inference: %.3f ms of %.3f ms (%.1f%%)\n", outside, sum_median,
                    sum_median > 0 ? 100.0 * outside / sum_median : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_one_pass: %s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return rc;
}
