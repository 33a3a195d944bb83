#include <gtest/gtest.h>

#include "shell/loading_loop.h"

using namespace shell;

namespace {
struct RecordingBox : MessageBoxPresenter {
    std::vector<std::pair<std::string, std::string>> shown;
    void show(const std::string& text, const std::string& title) override { shown.emplace_back(text, title); }
};
}  // namespace

TEST(ExitSequence, UploadThenMessageOrUpdater) {
    struct Case {
        const char* what;
        bool is_exception, need_upload, is_china, has_box;
        int need_to_update;
        bool updater_fails;
        bool expect_upload;
        const char* expect_title;  // "" = no box
        bool expect_updater;
        int status;
        int loading_state = kLoadingDone;
    } cases[] = {
        {"normal end", false, true, false, false, -1, false, false, "", false, 0},
        // A worker that failed after the hand-over closed the main window:
        // the process says so with its status.
        {"worker failed in run", true, true, false, false, 0, false, true, "", false, 1},
        {"china build", true, true, true, false, 0, false, false, "", false, 1},
        {"duplicate", true, false, false, true, -1, false, false, "Init check", false, 1},
        {"download failed", true, true, false, true, 1, false, true, "Init check", false, 1},
        {"patch ready", true, false, false, false, 2, false, false, "", true, 0},
        {"updater missing", true, false, false, false, 2, true, false, "Init check", true, 1},
        // Where start-up itself failed the process says so with its status.
        {"start-up: duplicate", true, false, false, true, -1, false, false, "Init check", false, 1, kLoadingFailed},
        {"start-up: check failed", true, true, false, true, -1, false, true, "Init check", false, 1, kLoadingFailed},
        {"start-up: patch ready", true, false, false, false, 2, false, false, "", true, 0, kLoadingFailed},
        {"start-up: failed, no box", true, true, true, false, -1, false, false, "", false, 1, kLoadingFailed},
        {"start-up: prompt cancelled", false, true, false, false, -1, false, false, "", false, 0,
         kLoadingClosedByUser},
    };
    for (const auto& c : cases) {
        StartupValues values;
        values.NEED_TO_UPDATE = c.need_to_update;
        if (c.has_box) values.set_error_msg_box("text", "Init check");
        RecordingBox box;
        int uploads = 0, updater_starts = 0;
        ExitEnv env;
        env.values = &values;
        env.is_exception = c.is_exception;
        env.need_to_upload_error_log = c.need_upload;
        env.is_china = c.is_china;
        env.loading_state = c.loading_state;
        env.logger = &dmlog::get_logger("main");
        env.message_box = &box;
        env.upload_error_log = [&] {
            ++uploads;
            throw std::runtime_error("no network");  // a failed upload changes nothing
        };
        env.start_updater = [&] {
            ++updater_starts;
            if (c.updater_fails) throw std::runtime_error("Updater missing");
        };
        EXPECT_EQ(run_exit_sequence(env), c.status) << c.what;
        EXPECT_EQ(uploads, c.expect_upload ? 1 : 0) << c.what;
        EXPECT_EQ(updater_starts, c.expect_updater ? 1 : 0) << c.what;
        if (*c.expect_title) {
            ASSERT_EQ(box.shown.size(), 1u) << c.what;
            EXPECT_EQ(box.shown[0].second, c.expect_title) << c.what;
        } else {
            EXPECT_TRUE(box.shown.empty()) << c.what;
        }
    }
}
