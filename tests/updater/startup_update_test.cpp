// The start-up worker's update path through the same wiring the program
// uses, against the loopback cloud, and the exit step's log upload.
#include <gtest/gtest.h>

#include <QString>

#include "cloud_server.h"
#include "shell/loading_loop.h"
#include "shell/updater_wiring.h"
#include "signal/loading_window_signal.h"
#include "updater/patch_files.h"
#include "zip_fixture.h"

using namespace cloud_test;
using namespace shell;
using oj = nlohmann::ordered_json;

namespace {

class RecordingBox : public MessageBoxPresenter {
public:
    std::vector<std::pair<std::string, std::string>> shown;
    void show(const std::string& text, const std::string& title) override { shown.emplace_back(text, title); }
};

oj manifest(const std::string& updater_sha) {
    auto entry = [](bool exist, const std::string& name) {
        return oj{{"exist", exist}, {"patch_name", name}, {"build_date", "d"}, {"VERSION_INFO", "i"}};
    };
    oj list;
    list["2.8.1"] = {{"VERSION_ID", 12}, {"CPU", entry(true, "cpu_2.8.1.zip")}, {"GPU", entry(false, "")}};
    list["2.9.0"] = {{"VERSION_ID", 13}, {"CPU", entry(true, "cpu_2.9.0.zip")}, {"GPU", entry(false, "")}};
    list["2.9.0"]["CPU"]["updater_sha256"] = updater_sha;
    return oj{{"LATEST_VER", "2.9.0"},
              {"LATEST_VER_ID", 13},
              {"VALID_VERSION", "2.0.0"},
              {"OLDEST_SUPPORTED_VER", "2.8.0"},
              {"VERSION_LIST", list}};
}

const std::string kNewUpdater = "updater program, release 2.9.0";

// One start-up on the test thread, the update question answered Yes as
// soon as it is put.
struct Startup {
    CloudServer& srv = shared_server();
    fs::path work = make_temp_dir("start");
    std::string version = "2.8.1";
    StartupValues values;
    HandOverQueue<BotController> q;
    std::atomic<bool> is_exception{false};
    std::atomic<bool> need_upload{true};
    Loading_Window_Signal l_signal;
    std::vector<std::string> labels;
    std::shared_ptr<updater::Updater> main_window_updater;
    bool engine_throws = false;
    StartupWorkerEnv env;

    Startup() {
        QObject::connect(&l_signal, &Loading_Window_Signal::loading_window_label,
                         [this](const QString& s) { labels.push_back(s.toStdString()); });
    }
    ~Startup() { fs::remove_all(work); }
    std::function<void(updater::CloudSettings&)> tune;  // changes to the settings
    updater::CloudSettings settings() {
        auto s = srv.settings(work);
        s.VERSION = version;
        if (tune) tune(s);
        return s;
    }
    void run() {
        env.values = &values;
        env.q = &q;
        env.is_exception = &is_exception;
        env.need_to_upload_error_log = &need_upload;
        env.l_signal = &l_signal;
        env.logger = &dmlog::get_logger("main");
        env.account_result = [] { return std::make_pair(std::string("PASS"), std::string("abc_1")); };
        env.sleep = [this](double) {
            if (values.LOADING_STATE.load() == kLoadingUpdateQuestion) values.NEED_TO_UPDATE.store(kUpdateAccepted);
        };
        env.APP_NAME = CloudServer::kApp;
        env.VERSION = version;
        env.APP_TITLE = "Duskmere AUTO";
        env.create_game_ctrl = [this] {
            if (engine_throws) throw std::runtime_error("model file missing");
            return BotController{};
        };
        wire_updater(env, [this] { return settings(); },
                     [this](std::shared_ptr<updater::Updater> u) { main_window_updater = std::move(u); });
        my_main_thread(env);
    }
    int exit(RecordingBox& box, int* updater_starts) {
        ExitEnv x;
        x.values = &values;
        x.is_exception = is_exception.load();
        x.need_to_upload_error_log = need_upload.load();
        x.loading_state = values.LOADING_STATE.load();
        x.logger = &dmlog::get_logger("main");
        x.message_box = &box;
        x.upload_error_log = exit_error_log_upload([this] { return settings(); });
        x.start_updater = [updater_starts] { ++*updater_starts; };
        return run_exit_sequence(x);
    }
};

TEST(StartupUpdate, AcceptedUpdateEndsWithTheUpdaterStarted) {
    Startup s;
    s.srv.script(s.srv.manifest_path(), {{200, manifest(sha_of(kNewUpdater)).dump()}});
    s.srv.script(s.srv.patch_path("cpu_2.9.0.zip"),
                 {{200, make_zip_bytes({{"upgrade_diff.json", "{\n  \"cp\": [\n    \"Updater.exe\"\n  ]\n}"},
                                        {"Updater.exe", kNewUpdater}})}});
    write_file(s.work / "app_patch_4" / "old.txt", "left by an earlier update");
    s.run();
    EXPECT_EQ(s.values.NEED_TO_UPDATE.load(), kUpdatePatchReady);
    EXPECT_EQ(s.values.LOADING_STATE.load(), kLoadingFailed);
    EXPECT_FALSE(s.need_upload.load());
    EXPECT_FALSE(s.values.error_msg_box());
    EXPECT_FALSE(fs::exists(s.work / "app_patch_4"));
    EXPECT_EQ(read_file(s.work / "Updater.exe"), kNewUpdater);
    EXPECT_EQ(read_file(s.work / "app_patch_13" / "upgrade_diff.json"), "{\n  \"cp\": []\n}");
    ASSERT_GE(s.labels.size(), 3u);
    EXPECT_EQ(s.labels[1], "check updates");
    EXPECT_EQ(s.labels.back().rfind("download patch: 2.9.0.zip ", 0), 0u);
    EXPECT_EQ(s.labels.back(), "download patch: 2.9.0.zip 100%");

    RecordingBox box;
    int starts = 0;
    const auto uploads = s.srv.uploads().size();
    EXPECT_EQ(s.exit(box, &starts), 0);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(s.srv.uploads().size(), uploads);
}

TEST(StartupUpdate, UnverifiedUpdaterFailsTheUpdateAndUploadsTheLog) {
    Startup s;
    s.srv.script(s.srv.manifest_path(), {{200, manifest("").dump()}});
    s.srv.script(s.srv.patch_path("cpu_2.9.0.zip"),
                 {{200, make_zip_bytes({{"upgrade_diff.json", "{\n  \"cp\": [\n    \"Updater.exe\"\n  ]\n}"},
                                        {"Updater.exe", "unchecked program"}})}});
    write_file(s.work / "app_log_1.log", "the run's log\n");
    s.run();
    EXPECT_EQ(s.values.NEED_TO_UPDATE.load(), kUpdateAccepted);
    EXPECT_FALSE(fs::exists(s.work / "Updater.exe"));
    RecordingBox box;
    int starts = 0;
    const auto uploads = s.srv.uploads().size();
    EXPECT_EQ(s.exit(box, &starts), 1);
    EXPECT_EQ(starts, 0);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].first, startup_text::kDownloadFailed);
    ASSERT_EQ(s.srv.uploads().size(), uploads + 1);
    EXPECT_EQ(s.srv.uploads().back().name, "DUSKMERE/error_log/abc_1/app_20240131_09_05_07.log");
}

TEST(StartupUpdate, DownloadPastItsTimeBoundSaysSoInTheBoxAndLeavesNothing) {
    using namespace std::chrono_literals;
    Startup s;
    // 200 kB at 10 kB/s: 20 s; allowed 200000 / 100000 + 0.5 = 2.5 s.
    s.tune = [](updater::CloudSettings& c) {
        c.download_min_rate_bytes_per_s = 100000;
        c.download_time_allowance_s = 0.5;
    };
    s.srv.script(s.srv.manifest_path(), {{200, manifest("").dump()}});
    Reply slow{200, std::string(200000, 'z'), false, 100ms};
    slow.trickle_piece = 1000;
    slow.trickle_sized = true;
    s.srv.script(s.srv.patch_path("cpu_2.9.0.zip"), {slow});
    s.run();
    RecordingBox box;
    int starts = 0;
    EXPECT_EQ(s.exit(box, &starts), 1);
    EXPECT_EQ(starts, 0);
    ASSERT_EQ(box.shown.size(), 1u);
    const std::string& text = box.shown[0].first;
    EXPECT_EQ(text.rfind(std::string(startup_text::kDownloadFailed) + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("the download of cpu_2.9.0.zip did not finish within the 2.5 s allowed for it"),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(s.work / "cpu_2.9.0.zip"));
    EXPECT_FALSE(fs::exists(s.work / "cpu_2.9.0.zip.part"));
}

TEST(StartupUpdate, NoUpdateGivesTheMainWindowItsOwnClient) {
    Startup s;
    s.version = "2.9.0";
    s.srv.script(s.srv.manifest_path(), {{200, manifest("").dump()}});
    s.run();
    EXPECT_EQ(s.values.LOADING_STATE.load(), kLoadingDone);
    ASSERT_TRUE(s.main_window_updater);
    EXPECT_EQ(s.main_window_updater->loading_window, nullptr);
    EXPECT_FALSE(s.main_window_updater->need_to_update);
    EXPECT_FALSE(s.main_window_updater->version_dict);  // the main window's client never checks
    ASSERT_TRUE(s.main_window_updater->user_upload_download);
    EXPECT_EQ(s.main_window_updater->user_upload_download->loading_window, nullptr);
}

TEST(StartupUpdate, UnexpectedFailureUploadsTheLogAtExit) {
    Startup s;
    s.version = "2.9.0";
    s.srv.script(s.srv.manifest_path(), {{200, manifest("").dump()}});
    s.engine_throws = true;
    write_file(s.work / "app_log_1.log", "line\nmodel file missing\n");
    s.run();
    EXPECT_TRUE(s.is_exception.load());
    RecordingBox box;
    int starts = 0;
    const auto uploads = s.srv.uploads().size();
    EXPECT_EQ(s.exit(box, &starts), 1);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].second, "Exception");
    const auto all = s.srv.uploads();
    ASSERT_EQ(all.size(), uploads + 1);
    EXPECT_EQ(all.back().name, "DUSKMERE/error_log/abc_1/app_20240131_09_05_07.log");
    EXPECT_EQ(all.back().body, "line\nmodel file missing\n");
    EXPECT_EQ(all.back().content_type, "text/plain");
    EXPECT_FALSE(fs::exists(s.work / "app_20240131_09_05_07.log"));

    // The exit upload's own failure is logged by the shell and the exit goes on.
    Startup broken;
    broken.version = "2.9.0";
    broken.engine_throws = true;
    broken.srv.script(broken.srv.manifest_path(), {{200, manifest("").dump()}});
    broken.run();
    ExitEnv x;
    x.values = &broken.values;
    x.is_exception = true;
    x.loading_state = kLoadingFailed;
    x.logger = &dmlog::get_logger("main");
    x.message_box = &box;
    x.upload_error_log = exit_error_log_upload([&] {
        auto st = broken.settings();
        st.credential_file = (broken.work / "missing_key.json").string();
        return st;
    });
    take_log();
    EXPECT_EQ(run_exit_sequence(x), 1);
    EXPECT_NE(take_log().find("upload error log FAILED"), std::string::npos);
}

}  // namespace
