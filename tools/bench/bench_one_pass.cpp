// Times the stages of one perception pass on a 1280 x 720 frame: capture
// from the fake grabber, resize to the detection input, detection, the
// per-frame record, the preview drawing; then the whole step as the game
// loop calls it. Each stage prints its median wall time and the median CPU
// time of the whole process (all threads) spent in it, so the cost of extra
// inference threads shows. At each thread count the same network also runs
// through plain OpenCV dnn (read, blob, forward, nothing else), interleaved
// with the project's detector, and the ratio of the two is printed.
//
//   bench_one_pass [--model FILE.onnx] [--threads 1,2,4,8] [--iterations N] [--image FILE]
//
// Without --model it uses data/obj.onnx (the tiny sample); tools/gen_models.py
// bench OUT.onnx writes a network of the usual nano size for figures that mean
// something. Without --threads it runs at the default count only.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/identity.h"
#include "game_ctrl/detector.h"
#include "game_ctrl/game_ctrl.h"
#include "game_ctrl/onnx_detector.h"
#include "game_variables/variables.h"
#include "platform/fake_desktop.h"

namespace fs = std::filesystem;

namespace {

struct Cost {
    double wall_ms, cpu_ms;
};

struct Stage {
    const char* name;
    std::vector<double> wall, cpu;
    void add(Cost c) { wall.push_back(c.wall_ms); cpu.push_back(c.cpu_ms); }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double process_cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class F>
Cost cost_of(F&& f) {
    const double c0 = process_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return {wall, process_cpu_ms() - c0};
}

std::vector<int> parse_counts(const std::string& text) {
    std::vector<int> out;
    std::stringstream ss(text);
    for (std::string item; std::getline(ss, item, ',');) {
        int n = std::atoi(item.c_str());
        if (n > 0) out.push_back(n);
    }
    return out;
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
    int iterations = 30;
    std::string model_path, image;
    std::vector<int> thread_counts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--model" && next) model_path = argv[++i];
        else if (arg == "--threads" && next) thread_counts = parse_counts(argv[++i]);
        else if (arg == "--iterations" && next) iterations = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--image" && next) image = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_one_pass [--model FILE.onnx] [--threads 1,2,4,8] [--iterations N] "
                                 "[--image FILE]\n");
            return 2;
        }
    }
    const fs::path src_data = fs::path(DM_SOURCE_DIR) / "data";
    if (model_path.empty()) model_path = (src_data / "obj.onnx").string();
    if (thread_counts.empty()) thread_counts.push_back(default_inference_threads());
    const cv::Mat frame = bench_frame(image);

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

        std::shared_ptr<Detector> model = std::make_shared<OnnxDetector>(model_path, thread_counts.front());
        g.detector = model;
        g.cls_map_list = model->class_names();
        cv::dnn::Net plain = cv::dnn::readNetFromONNX(model_path);
        plain.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        plain.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        std::printf("model: %s on %s, %d iterations per thread count, %u hardware threads\n", model_path.c_str(),
                    model->device().c_str(), iterations, std::max(1u, std::thread::hardware_concurrency()));

        std::printf("\n%-8s %-26s %10s %10s\n", "threads", "stage", "wall ms", "cpu ms");
        std::vector<std::string> summary;
        for (int threads : thread_counts) {
            cv::setNumThreads(threads);
            Stage capture{"capture (fake grabber)", {}, {}}, resize{"resize to 640x640", {}, {}},
                detect{"detect (project)", {}, {}}, anchor{"detect (plain dnn)", {}, {}},
                post{"post-process (record)", {}, {}}, draw{"draw (preview)", {}, {}},
                whole{"whole perception step", {}, {}};
            std::size_t boxes = 0;
            cv::Mat small, blob;
            for (int i = 0; i < iterations + 2; ++i) {  // two rounds warm up
                cv::Mat shot;
                std::vector<Detection> dets;
                DataDict d;
                const Cost c_cap = cost_of([&] { shot = g.capture_game_window(); });
                g.img = shot;
                const Cost c_res = cost_of([&] { cv::resize(g.img, small, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR); });
                const Cost c_det = cost_of([&] { dets = model->predict(small); });
                const Cost c_anchor = cost_of([&] {
                    cv::dnn::blobFromImage(small, blob, 1.0 / 255.0, cv::Size(640, 640), cv::Scalar(), true, false,
                                           CV_32F);
                    plain.setInput(blob);
                    cv::Mat out = plain.forward();
                    (void)out;
                });
                std::vector<int> cls;
                std::vector<std::array<double, 4>> xy;
                for (const auto& b : dets) {
                    cls.push_back(b.cls);
                    xy.push_back({b.x1, b.y1, b.x2, b.y2});
                }
                const Cost c_post = cost_of([&] { d = g.model_infer_post_process(cls, xy); });
                const Cost c_draw = cost_of([&] {
                    cv::Mat out = g.cv2_draw(d.obj_num, d.cls_str_list, d.obj_x1_list, d.obj_y1_list,
                                             d.obj_x2_list, d.obj_y2_list);
                    (void)out;
                });
                const Cost c_whole = cost_of([&] { d = g.model_infer_to_data_dict(); });
                boxes = static_cast<std::size_t>(d.obj_num);
                if (i < 2) continue;
                capture.add(c_cap);
                resize.add(c_res);
                detect.add(c_det);
                anchor.add(c_anchor);
                post.add(c_post);
                draw.add(c_draw);
                whole.add(c_whole);
            }
            for (const Stage* s : {&capture, &resize, &detect, &anchor, &post, &draw, &whole})
                std::printf("%-8d %-26s %10.3f %10.3f\n", threads, s->name, median(s->wall), median(s->cpu));
            const double rw = median(detect.wall) / std::max(1e-9, median(anchor.wall));
            const double rc2 = median(detect.cpu) / std::max(1e-9, median(anchor.cpu));
            char line[256];
            std::snprintf(line, sizeof line,
                          "%-8d %12.1f %12.1f %12.1f %12.1f %8.2f %8.2f   (boxes per frame: %zu)", threads,
                          median(detect.wall), median(detect.cpu), median(anchor.wall), median(anchor.cpu), rw, rc2,
                          boxes);
            summary.push_back(line);
        }
        std::printf("\ninference per frame, project detector vs plain OpenCV dnn, same process, interleaved:\n");
        std::printf("%-8s %12s %12s %12s %12s %8s %8s\n", "threads", "wall ms", "cpu ms", "dnn wall", "dnn cpu",
                    "wall x", "cpu x");
        for (const auto& l : summary) std::printf("%s\n", l.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_one_pass: %s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return rc;
}
