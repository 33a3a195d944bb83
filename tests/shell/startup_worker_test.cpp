#include <gtest/gtest.h>

#include <QCoreApplication>

#include "shell/startup_worker.h"
#include "signal/loading_window_signal.h"

using namespace shell;

namespace {

class FakeUpdater : public UpdateClient {
public:
    bool check_ok = true, need = false, patch_ok = true, download_ok = true;
    int downloads = 0;
    bool check_new_update() override { return check_ok; }
    bool need_to_update() const override { return need; }
    bool check_update_by_patch_available() override { return patch_ok; }
    bool download_patch_and_update_Updater() override {
        ++downloads;
        return download_ok;
    }
};

// One start-up worker run with every outside piece scripted; the worker runs
// on the test thread (the hooks never block) on a virtual clock.
struct Harness {
    StartupValues values;
    HandOverQueue<BotController> q;
    std::atomic<bool> is_exception{false};
    std::atomic<bool> need_upload{true};
    Loading_Window_Signal l_signal;
    std::vector<std::string> labels;
    std::string account_code = "PASS";
    std::string stored_name;
    std::vector<bool> duplicate_answers{false, false};
    size_t duplicate_calls = 0;
    std::vector<std::string> titles;
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    bool updater_built = true;
    bool engine_built = true;
    bool engine_throws = false;
    int updater_given = 0;
    double slept = 0;
    StartupWorkerEnv env;

    Harness() {
        QObject::connect(&l_signal, &Loading_Window_Signal::loading_window_label,
                         [this](const QString& s) { labels.push_back(s.toStdString()); });
        QObject::connect(&l_signal, &Loading_Window_Signal::hide_btn_Signal, [this] { labels.push_back("<hide>"); });
    }

    void run() {
        env.values = &values;
        env.q = &q;
        env.is_exception = &is_exception;
        env.need_to_upload_error_log = &need_upload;
        env.l_signal = &l_signal;
        env.logger = &dmlog::get_logger("main");
        env.account_result = [this] { return std::make_pair(account_code, std::string("hero_01")); };
        env.store_user_name = [this](const std::string& n) { stored_name = n; };
        env.sleep = [this](double s) { slept += s; };
        env.APP_TITLE = "Duskmere AUTO - Tarnvellisk";
        env.download_page_url = "https://example.invalid/dl";
        env.check_duplicated_app_opened = [this] { return duplicate_answers.at(duplicate_calls++); };
        env.list_window_titles = [this] { return titles; };
        if (updater_built) {
            env.make_updater = [this](Loading_Window_Signal*) { return updater; };
            env.set_Updater_class = [this](std::shared_ptr<UpdateClient>) { ++updater_given; };
        }
        if (engine_built) {
            env.create_game_ctrl = [this] {
                if (engine_throws) throw std::runtime_error("no model");
                BotController c;
                c.object = std::make_shared<int>(7);
                return c;
            };
        }
        my_main_thread(env);
    }
    std::string box_text() const { return values.error_msg_box() ? values.error_msg_box()->first : ""; }
    std::string box_title() const { return values.error_msg_box() ? values.error_msg_box()->second : ""; }
};

}  // namespace

TEST(StartupWorker, SuccessHandsOverTheControllerAndReportsDone) {
    Harness h;
    h.run();
    EXPECT_EQ(h.values.LOADING_STATE.load(), kLoadingDone);
    EXPECT_EQ(h.q.size(), 1u);
    EXPECT_EQ(h.stored_name, "hero_01");
    EXPECT_EQ(h.updater_given, 1);
    EXPECT_FALSE(h.is_exception.load());
    EXPECT_TRUE(h.need_upload.load());
    EXPECT_FALSE(h.values.error_msg_box());
    EXPECT_EQ(h.labels, (std::vector<std::string>{"check duplicated", "check updates", "check updates DONE",
                                                  "<hide>", "pre load DONE"}));
}

TEST(StartupWorker, RefusedPromptEndsQuietly) {
    for (const char* code : {"0", "1", "2"}) {
        Harness h;
        h.account_code = code;
        h.run();
        EXPECT_EQ(h.values.LOADING_STATE.load(), kLoadingRunning) << code;
        EXPECT_FALSE(h.is_exception.load());
        EXPECT_FALSE(h.values.error_msg_box());
        EXPECT_EQ(h.duplicate_calls, 0u);
        EXPECT_DOUBLE_EQ(h.slept, 1.0);
    }
}

TEST(StartupWorker, FailureOutcomes) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> setup;
        const char* text_starts;  // part of the message text ("" with no box)
        const char* title;
        bool upload;
        int need_to_update;
        size_t queued;
    } cases[] = {
        {"duplicate first", [](Harness& h) { h.duplicate_answers = {true}; }, startup_text::kDuplicate,
         "Init check", false, -1, 0},
        {"duplicate second", [](Harness& h) { h.duplicate_answers = {false, true}; }, startup_text::kDuplicate,
         "Init check", false, -1, 1},
        {"manifest", [](Harness& h) { h.updater->check_ok = false; }, startup_text::kCheckFailed, "Init check",
         true, -1, 0},
        {"other copies open",
         [](Harness& h) {
             h.updater->need = true;
             h.values.NEED_TO_UPDATE = 1;
             h.titles = {"editor", "Duskmere AUTO - Tarnvellisk - 2"};
         },
         startup_text::kCloseAll, "Init check", false, 1, 0},
        {"too old",
         [](Harness& h) {
             h.updater->need = true;
             h.updater->patch_ok = false;
             h.values.NEED_TO_UPDATE = 1;
         },
         "版本太舊, 無法自動更新, 請至官網重新下載 https://example.invalid/dl  (Your version", "Version Check", false,
         1, 0},
        {"download failed",
         [](Harness& h) {
             h.updater->need = true;
             h.updater->download_ok = false;
             h.values.NEED_TO_UPDATE = 1;
         },
         startup_text::kDownloadFailed, "Init check", true, 1, 0},
        {"patch ready",
         [](Harness& h) {
             h.updater->need = true;
             h.values.NEED_TO_UPDATE = 1;
         },
         "", "", false, 2, 0},
        {"engine throws", [](Harness& h) { h.engine_throws = true; }, "std::runtime_error: no model", "Exception", true, -1,
         0},
        {"engine not built", [](Harness& h) { h.engine_built = false; }, startup_text::kEngineNotBuilt,
         "Init check", false, -1, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        c.setup(h);
        h.run();
        EXPECT_EQ(h.values.LOADING_STATE.load(), kLoadingFailed) << c.what;
        EXPECT_TRUE(h.is_exception.load()) << c.what;
        EXPECT_NE(h.box_text().find(c.text_starts), std::string::npos) << c.what << ": " << h.box_text();
        EXPECT_EQ(h.box_title(), c.title) << c.what;
        EXPECT_EQ(h.need_upload.load(), c.upload) << c.what;
        EXPECT_EQ(h.values.NEED_TO_UPDATE.load(), c.need_to_update) << c.what;
        EXPECT_EQ(h.q.size(), c.queued) << c.what;
    }
}

TEST(StartupWorker, DeclinedUpdateAndMissingUpdaterGoOn) {
    Harness declined;
    declined.updater->need = true;
    declined.values.NEED_TO_UPDATE = 0;
    declined.run();
    EXPECT_EQ(declined.values.LOADING_STATE.load(), kLoadingDone);
    EXPECT_EQ(declined.updater->downloads, 0);

    Harness no_updater;
    no_updater.updater_built = false;
    no_updater.run();
    EXPECT_EQ(no_updater.values.LOADING_STATE.load(), kLoadingDone);
    EXPECT_EQ(no_updater.updater_given, 0);
}
