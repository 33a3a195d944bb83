// The model speed test: times the detection model on eleven fixed pictures
// and recommends a latency option. The first picture warms the model up and
// is not counted.
#include <array>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "game_ctrl/detector.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "image_files/image_files.h"

namespace {

std::string fixed3(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", x);
    return buf;
}

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Game_Ctrl::ai_speed_test() {
    if (!detector) throw std::runtime_error("ai_speed_test: the detection model is not loaded");
    Detector& model = *detector;
    Variables& v = vars;
    const auto timer = speed_test_timer ? speed_test_timer : std::function<double()>(monotonic_seconds);
    const std::filesystem::path folder = v.work_dir / "data" / "ai_speed_test_images";

    std::vector<double> result_time;
    for (int i = 0; i <= 10; ++i) {
        v.ai_speed_test_label_str.set("AI SPEED TEST: " + std::to_string(i) + " / 10");
        const double t0 = timer();
        char name[16];
        std::snprintf(name, sizeof name, "%02d.jpg", i);
        std::string why;
        const cv::Mat img = image_files::imread((folder / name).string(), cv::IMREAD_COLOR, &why);
        if (img.empty())
            throw std::runtime_error("ai_speed_test: cannot read test image " + std::string(name) + " (" + why + ")");
        const std::vector<Detection> boxes = model.predict(img);
        std::vector<int> cls_list;
        std::vector<std::array<float, 4>> key_xy_list;
        cls_list.reserve(boxes.size());
        key_xy_list.reserve(boxes.size());
        for (const Detection& d : boxes) {
            cls_list.push_back(d.cls);
            key_xy_list.push_back({d.x1, d.y1, d.x2, d.y2});
        }
        const double duration = timer() - t0;
        if (i != 0) result_time.push_back(duration);
        if (!v.ai_speed_test_start.load()) break;
    }
    if (result_time.empty()) throw std::runtime_error("ai_speed_test: no picture was timed");

    // The mean of the timings actually made (an early stop times fewer).
    const double avg_time =
        std::accumulate(result_time.begin(), result_time.end(), 0.0) / static_cast<double>(result_time.size());
    const double avg_fps = 1.0 / avg_time;
    logger.info(v.ai_speed_test_label_str.get());

    const nlohmann::ordered_json lang = v.cfg_value("now_language");
    const bool zh = lang.is_string() && lang.get<std::string>() == "zh-TW";
    std::string text = zh ? "平均秒數: " + fixed3(avg_time) + "s,  平均 FPS: " + fixed3(avg_fps)
                          : "average time: " + fixed3(avg_time) + "s,  average FPS: " + fixed3(avg_fps);
    v.ai_speed_test_label_str.set(text);
    if (avg_time < 0.3)
        text += zh ? "\n\n建議: 短或中 延遲" : "\n\nRecommend: Short or Medium latency";
    else if (avg_time < 0.6)
        text += zh ? "\n\n建議: 中 延遲" : "\n\nRecommend: Medium latency";
    else
        text += zh ? "\n\n建議: 長 延遲" : "\n\nRecommend: Long latency";
    v.ai_speed_test_label_str.set(text);
}
