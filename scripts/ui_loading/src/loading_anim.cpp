// Loading_UI animations (fade-in, loop, end and fade-out) and the loader of
// the loop and end frame sets.
#include <QDeadlineTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/qt_display.h"
#include "common/regular_file_qt.h"
#include "ui_loading/frame_files.h"
#include "ui_loading/loading_ui.h"

namespace fs = std::filesystem;

namespace loading_frames {

std::vector<std::string> list_frame_files(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return names;
    for (const auto& entry : it) {
        std::error_code ec2;
        if (entry.is_regular_file(ec2) && !ec2) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (auto& n : names) n = (fs::path(dir) / n).string();
    return names;
}

std::vector<QByteArray> read_frame_set(const std::string& dir) {
    std::vector<QByteArray> frames;
    for (const auto& path : list_frame_files(dir)) {
        std::string why;
        QByteArray bytes = regular_file::read_bytes(QString::fromStdString(path), &why);
        if (!why.empty()) throw std::runtime_error("cannot read frame file: " + why);
        frames.push_back(std::move(bytes));
    }
    return frames;
}

}  // namespace loading_frames

namespace {

// Each step of the fades goes to the display server at once; left in Qt's
// buffer it would be overwritten by the next and the window would pop up.
void set_opacity_now(QWidget* w, double opacity) {
    w->setWindowOpacity(opacity);
    platform::flush_display_requests();
}

}  // namespace

void Load_img_worker::run() {
    // A set that cannot be read is logged and left empty; its ready flag is
    // still raised, so the animations go on (showing what they have) instead
    // of waiting for frames that will never come.
    auto load = [this](const char* sub, int pos, std::atomic<bool>& ready) {
        const std::string dir = p->options().animation_dir + sub;
        try {
            p->all_frames[pos] = loading_frames::read_frame_set(dir);
        } catch (const std::exception& e) {
            p->logger.error(std::string("frame set unreadable: ") + e.what());
            p->all_frames[pos].clear();
        }
        if (p->all_frames[pos].empty()) p->logger.warning("no frames in " + dir);
        ready.store(true, std::memory_order_release);
    };
    load("/loop_small", 1, p->load_loop_img_finish);
    load("/end_small", 2, p->load_end_img_finish);
}

bool Loading_UI::wait_frames_loaded(int timeout_ms) const {
    QDeadlineTimer deadline(timeout_ms);
    while (!load_end_img_finish.load(std::memory_order_acquire)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

void Loading_UI::open_anim() {
    now_opacity += 0.02;
    if (now_opacity >= 1.0) {
        now_opacity = 1.0;
        set_opacity_now(this, now_opacity);
        if (load_loop_img_finish.load(std::memory_order_acquire)) {
            drop_timer(open_anim_timer);
            run_account_prompt();
        }
        return;
    }
    set_opacity_now(this, now_opacity);
}

void Loading_UI::loop_anim() {
    const auto& loop = all_frames[1];
    // A short set repeats; positions keep their timing whatever the count.
    if (!loop.empty()) display_img(loop[static_cast<size_t>(loop_cou) % loop.size()]);
    const bool may_finish = loop_anim_finish_flag && load_end_img_finish.load(std::memory_order_acquire);
    if (loop_cou >= kLoopLast) {
        loop_cou = 0;
        if (may_finish) finish_loop();
    } else if (loop_cou == kLoopMid) {
        if (may_finish) {
            finish_loop();
        } else {
            ++loop_cou;
        }
    } else {
        ++loop_cou;
    }
}

void Loading_UI::finish_loop() {
    logger.info("self.loop_anim_finish_flag == True");
    drop_timer(loop_anim_timer);
    ui.btn_close->hide();
    if (load_img_thread) {
        load_img_thread->quit();
        load_img_thread->wait();
    }
    start_timer(close_anim_timer, 20);
    activateWindow();
}

void Loading_UI::close_anim() {
    if (end_cou <= kEndLast) {
        const auto& end = all_frames[2];
        if (!end.empty()) display_img(end[std::min(static_cast<size_t>(end_cou), end.size() - 1)]);
        ++end_cou;
        return;
    }
    now_opacity -= 0.03;
    if (now_opacity < 0.0) {
        now_opacity = 0.0;
        set_opacity_now(this, 0.0);
        drop_timer(close_anim_timer);
        app_finish = true;
        close_window_trigger_str = "SUCCESSFUL_CLOSE";
        close();
        logger.info("loading window close");
        return;
    }
    set_opacity_now(this, now_opacity);
}
