// Frame capture, detection, the per-frame record and the annotated preview.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/pyfmt.h"
#include "game_ctrl/detector.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

constexpr int kRectReadAttempts = 3;
constexpr int kScreenshotAttempts = 3;
constexpr double kRetryPause = 0.5;

struct StopTexts {
    std::string log_line;  // empty: none
    std::string zh_label, en_label;
    std::string zh_popup, en_popup;  // empty: the label
};

std::string edges_text(int a, int b, int c, int d) {
    return std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ", " + std::to_string(d);
}

}  // namespace

// Stops the run with a reason: log line, stop signal, text-only log-viewer
// entry, BreakLoopException. `after_entry` runs after the entry (the
// screenshot failure logs its error there).
[[noreturn]] static void stop_capture(Game_Ctrl& g, const StopTexts& t, const std::function<void()>& after_entry = {}) {
    if (!t.log_line.empty()) g.logger.info(t.log_line);
    const bool zh = g.vars.cfg_get<std::string>("now_language") == "zh-TW";
    const std::string& label = zh ? t.zh_label : t.en_label;
    const std::string& popup_src = zh ? t.zh_popup : t.en_popup;
    const std::string& popup = popup_src.empty() ? label : popup_src;
    if (g.main_ui_signal) g.main_ui_signal->send_stop_signal(label, popup);
    g.save_to_log_viewer(std::nullopt, g.telegram_msg_name + " " + label, false);
    if (after_entry) after_entry();
    throw BreakLoopException();
}

cv::Mat Game_Ctrl::capture_game_window(cv::Mat reuse) {
    // 1. The client rectangle, up to three reads.
    std::optional<platform::Rect> rect;
    for (int attempt = 1;; ++attempt) {
        rect = get_rect();
        if (rect) break;
        if (attempt >= kRectReadAttempts)
            stop_capture(*this, {"get_rect exception 已達 3 次, 停止掛機", "無法取得遊戲視窗位置",
                                 "Unable to get game window position", "", ""});
        clock->sleep(kRetryPause);
    }
    const platform::Rect r = *rect;

    // 2. A minimised window lies far off the screen.
    if (r.left < -1 && r.top < -1 && r.right < -1 && r.bottom < -1)
        stop_capture(*this, {"", "請勿把遊戲視窗縮下去", "Do not minimize the game window", "", ""});

    const int frame_w = w > 0 ? w : VALID_W;
    const int frame_h = h > 0 ? h : VALID_H;

    if (is_bg_mode()) {
        const int grab_mode = vars.cfg_get<int>("bg_grab_mode");
        if (grab_mode != 0 && grab_mode != 1)
            throw std::runtime_error("bg_grab_mode " + std::to_string(grab_mode) + " selects no capture method");
        const char* cmd = grab_mode == 0 ? "new_grab" : "grab_from_bmp";

        // A failed plugin request means the link to the server is gone: the
        // run cannot go on, but the program can.
        dm_plugin::GrabResult res;
        try {
            res = grab_mode == 0 ? dm->new_grab(0, 0, VALID_W, VALID_H) : dm->grab_from_bmp(0, 0, VALID_W, VALID_H);
        } catch (const std::exception& e) {
            // The raw pipe error is for the log; the user reads the reason.
            const std::string why = e.what();
            stop_capture(*this, {std::string(cmd) + " link error: " + why,
                                 std::string("截圖(") + cmd + ")失敗, 與背景伺服器的連線中斷",
                                 std::string("Screenshot(") + cmd + ") failed, the link to the plugin server was lost",
                                 "", ""});
        }
        if (!res.success) {
            const std::string reply = pyfmt::py_repr_json(res.data);
            stop_capture(*this, {std::string(cmd) + " error: " + reply, std::string("截圖(") + cmd + ")失敗: " + reply,
                                 std::string("Screenshot(") + cmd + ") failed: " + reply, "", ""});
        }

        if (grab_mode == 0) {
            const std::size_t want = static_cast<std::size_t>(VALID_W) * VALID_H * 4;
            if (res.payload.size() != want) {
                const std::string got = std::to_string(res.payload.size());
                stop_capture(*this, {"new_grab wrong frame length: " + got + " bytes, expected " + std::to_string(want),
                                     "截圖(new_grab)失敗, 畫面資料長度錯誤: " + got,
                                     "Screenshot(new_grab) failed, wrong frame length: " + got, "", ""});
            }
            cv::Mat bgra(VALID_H, VALID_W, CV_8UC4, res.payload.data());
            cv::Mat bgr;
            cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);  // own buffer, payload may go
            return bgr;
        }

        // Only a plain bitmap no larger than the window is decoded (by us):
        // the bytes come from another program.
        const std::optional<cv::Mat> bmp = dm_plugin::decode_bmp_frame(res.payload, std::max(r.width(), VALID_W),
                                                                       std::max(r.height(), VALID_H));
        const cv::Mat decoded = bmp ? *bmp : cv::Mat();
        if (decoded.empty())
            stop_capture(*this, {"grab_from_bmp decode failed", "截圖(grab_from_bmp)解碼失敗",
                                 "Screenshot(grab_from_bmp) decode failed", "", ""});
        // Boxes are mapped back with the run's ratios and routines read pixels
        // at client positions: a picture of another size is scaled to the
        // client size first.
        if (decoded.cols != frame_w || decoded.rows != frame_h) {
            // Logged once, and again only when the size changes.
            const std::pair<int, int> size{decoded.cols, decoded.rows};
            if (bmp_grab_logged_size != size) {
                bmp_grab_logged_size = size;
                logger.info("grab_from_bmp size " + std::to_string(decoded.cols) + "x" +
                            std::to_string(decoded.rows) + " scaled to " + std::to_string(frame_w) + "x" +
                            std::to_string(frame_h));
            }
            cv::Mat scaled;
            cv::resize(decoded, scaled, cv::Size(frame_w, frame_h), 0, 0, cv::INTER_LINEAR);
            return scaled;
        }
        return decoded;
    }

    // Foreground mode.
    if (platform.windows->foreground_window() != game_win_hwnd())
        stop_capture(*this, {"", "偵測到最上層視窗已經不是遊戲視窗, 停止掛機",
                             "The top window is no longer the game window", "", ""});

    if (r.left != x1 || r.top != y1 || r.right != x2 || r.bottom != y2) {
        const std::string a = edges_text(x1, y1, x2, y2);
        const std::string b = edges_text(r.left, r.top, r.right, r.bottom);
        stop_capture(*this, {"原始遊戲視窗位置: (" + a + "), 現在遊戲視窗位置: (" + b + ")",
                             "遊戲視窗大小或位置已經改變, 原始遊戲視窗位置: (" + a + "), 現在遊戲視窗位置: (" + b + "), 停止掛機",
                             "Game window size or position has changed, original position: (" + a +
                                 "), current position: (" + b + "), stop running",
                             "遊戲視窗大小或位置已經改變, 停止掛機", "Game window size or position has changed, stop running"});
    }

    std::exception_ptr last_error;
    for (int attempt = 1;; ++attempt) {
        try {
            if (!platform.grabber) throw std::runtime_error("no screen grabber");
            cv::Mat shot = reuse;  // written in place when it has the size
            if (!platform.grabber->grab_into(platform::Rect{x1, y1, x1 + w, y1 + h}, shot) || shot.empty())
                throw std::runtime_error("screenshot failed: " + platform.grabber->last_error());
            if (shot.type() != CV_8UC3) throw std::runtime_error("screenshot is not an 8-bit 3-channel picture");
            return shot;
        } catch (const std::exception&) {
            last_error = std::current_exception();
        }
        if (attempt >= kScreenshotAttempts)
            stop_capture(*this, {"", "Screenshot ERROR", "Screenshot ERROR", "", ""}, [this, &last_error] {
                // The caught error with its description, at exception level.
                try {
                    std::rethrow_exception(last_error);
                } catch (const std::exception&) {
                    logger.exception("Screenshot ERROR");
                }
            });
        clock->sleep(kRetryPause);
    }
}

Game_Ctrl::RawDetections Game_Ctrl::model_infer() {
    if (!detector) throw std::logic_error("model_infer: no detection model loaded");
    // The last pass's pictures are written over when nobody else holds them
    // (a log entry or a routine may keep one): no new 2.7 MB buffers per pass.
    img = capture_game_window(sole_owner(img) ? img : cv::Mat());
    if (sole_owner(img_copy))
        img.copyTo(img_copy);
    else
        img_copy = img.clone();

    if (!sole_owner(resized_frame)) resized_frame.release();
    cv::resize(img, resized_frame, cv::Size(resize_size, resize_size), 0, 0, cv::INTER_LINEAR);
    const std::vector<Detection> boxes = detector->predict(resized_frame);

    RawDetections out;
    out.cls_list.reserve(boxes.size());
    out.key_xy_list.reserve(boxes.size());
    for (const auto& b : boxes) {
        out.cls_list.push_back(b.cls);
        out.key_xy_list.push_back({b.x1, b.y1, b.x2, b.y2});
    }
    return out;
}

DataDict Game_Ctrl::model_infer_post_process(const std::vector<int>& cls_list,
                                             const std::vector<std::array<double, 4>>& key_xy_list) const {
    if (cls_list.size() != key_xy_list.size())
        throw std::invalid_argument("model_infer_post_process: class and box lists differ in length");
    DataDict d;
    for (const auto& name : cls_map_list) d.obj_name_obj_index_dict[name];  // every class, empty list

    auto trunc_i = [](double v) { return static_cast<int>(std::trunc(v)); };
    for (std::size_t n = 0; n < cls_list.size(); ++n) {
        const auto& box = key_xy_list[n];
        const int left = trunc_i(box[0] * w_ratio);
        const int top = trunc_i(box[1] * h_ratio);
        const int right = trunc_i(box[2] * w_ratio);
        const int bottom = trunc_i(box[3] * h_ratio);
        const int id = cls_list[n];
        if (id < 0 || static_cast<std::size_t>(id) >= cls_map_list.size())
            throw std::out_of_range("class id " + std::to_string(id) + " is not a class of the model");
        const std::string& name = cls_map_list[static_cast<std::size_t>(id)];
        d.cls_str_list.push_back(name);
        d.obj_x1_list.push_back(left);
        d.obj_y1_list.push_back(top);
        d.obj_x2_list.push_back(right);
        d.obj_y2_list.push_back(bottom);
        d.obj_center_list.emplace_back((left + right) / 2, (top + bottom) / 2);
        d.obj_name_obj_index_dict[name].push_back(static_cast<int>(n));
    }
    d.obj_num = static_cast<int>(cls_list.size());
    return d;
}

cv::Scalar Game_Ctrl::preview_color(const std::string& cls) {
    if (cls == "red") return {0, 0, 255};
    if (cls == "gray") return {20, 20, 20};
    if (cls == "blue_house") return {255, 180, 45};
    if (cls == "blue_wind") return {200, 0, 0};
    if (cls == "me") return {255, 0, 255};
    if (cls == "target_with_close") return {235, 52, 146};
    return {0, 255, 0};
}

cv::Mat Game_Ctrl::cv2_draw(int obj_num, const std::vector<std::string>& cls_str_list,
                            const std::vector<int>& obj_x1_list, const std::vector<int>& obj_y1_list,
                            const std::vector<int>& obj_x2_list, const std::vector<int>& obj_y2_list) const {
    cv::Mat out = img.clone();
    draw_boxes(out, obj_num, cls_str_list, obj_x1_list, obj_y1_list, obj_x2_list, obj_y2_list);
    return out;
}

void Game_Ctrl::draw_boxes(cv::Mat& out, int obj_num, const std::vector<std::string>& cls_str_list,
                           const std::vector<int>& obj_x1_list, const std::vector<int>& obj_y1_list,
                           const std::vector<int>& obj_x2_list, const std::vector<int>& obj_y2_list) const {
    for (int n = 0; n < obj_num; ++n) {
        const auto i = static_cast<std::size_t>(n);
        cv::rectangle(out, cv::Point(obj_x1_list.at(i), obj_y1_list.at(i)), cv::Point(obj_x2_list.at(i), obj_y2_list.at(i)),
                      preview_color(cls_str_list.at(i)), line_width, cv::LINE_8);
    }
}

bool Game_Ctrl::sole_owner(const cv::Mat& m) { return m.u && m.u->refcount == 1 && !m.empty(); }

DataDict Game_Ctrl::model_infer_to_data_dict() {
    const RawDetections raw = model_infer();
    DataDict d = model_infer_post_process(raw.cls_list, raw.key_xy_list);
    // The preview is drawn into a buffer of ours that nobody holds any more
    // (the GUI has let go of it and it is not the published one): two take
    // turns; a picture once published is never written again while shared.
    const auto reusable = [](const std::shared_ptr<cv::Mat>& s) { return s && s.use_count() == 1 && sole_owner(*s); };
    auto slot = std::find_if(preview_slots.begin(), preview_slots.end(), reusable);
    if (slot == preview_slots.end())
        slot = std::find(preview_slots.begin(), preview_slots.end(), nullptr);
    if (slot == preview_slots.end()) slot = preview_slots.begin();  // both still shown: the holders keep theirs
    if (!reusable(*slot)) *slot = std::make_shared<cv::Mat>();
    std::shared_ptr<cv::Mat> preview = *slot;
    img.copyTo(*preview);
    draw_boxes(*preview, d.obj_num, d.cls_str_list, d.obj_x1_list, d.obj_y1_list, d.obj_x2_list, d.obj_y2_list);
    vars.img_cv2.set(std::shared_ptr<const cv::Mat>(std::move(preview)));
    if (main_ui_signal) main_ui_signal->set_label_img_show();
    return d;
}
