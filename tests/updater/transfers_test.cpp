// The cloud-transfer client's own operations: media types, uploads of files
// and folders with the service-account token, the patch download with its
// progress and retries.
#include <gtest/gtest.h>

#include <QString>

#include <chrono>

#include "cloud_server.h"
#include "signal/loading_window_signal.h"
#include "template_class/loop_exceptions.h"
#include "updater/user_upload_download.h"

using namespace cloud_test;
using updater::User_upload_download;

namespace {

class TransfersTest : public testing::Test {
protected:
    void SetUp() override {
        work_ = make_temp_dir("xfer");
        srv_.set_upload_status(200);
        uploads_before_ = srv_.uploads().size();
        take_log();
    }
    void TearDown() override { fs::remove_all(work_); }
    std::vector<Upload> new_uploads() const {
        auto all = srv_.uploads();
        return std::vector<Upload>(all.begin() + static_cast<std::ptrdiff_t>(uploads_before_), all.end());
    }

    CloudServer& srv_ = shared_server();
    fs::path work_;
    size_t uploads_before_ = 0;
};

TEST(ContentType, FixedTableThenTheCommonGuess) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"photo.PNG", "image/png"},
        {"a/b/shot.jpeg", "image/jpeg"},
        {"archive.tar.gz", "application/x-gzip"},
        {"model.engine", "application/octet-stream"},
        {"notes.log", "text/plain"},
        {"data.csv", "text/csv"},
        {"DATA.CSV", "text/csv"},       // guessed without regard to case
        {"shot.Jpg", "image/jpeg"},     // guessed
        {"notes.LOG", std::nullopt},    // the guess has no .log
        {"README", std::nullopt},
        {"thing.qqq", std::nullopt},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(User_upload_download::gen_content_type(name), type) << name;
}

TEST_F(TransfersTest, FileAndFolderUploadsCarryNameAndType) {
    User_upload_download c(srv_.settings(work_));
    const fs::path folder = work_ / "detect_error_img" / "20240101_10_00_00";
    write_file(folder / "a.jpg", "jpg-bytes");
    write_file(folder / "sub" / "b.png", "png-bytes");
    write_file(folder / "c", "no dot: skipped");
    write_file(work_ / "logs" / "run.log", "log text");
    fs::create_directories(work_ / "empty");

    c.upload_to_bucket("logs/run.log", "X/y/run.log");
    c.upload_to_bucket("detect_error_img/20240101_10_00_00", "X/detect_error/u");
    c.upload_to_bucket("detect_error_img/./20240101_10_00_00/", "X/detect_error/u/");
    c.upload_to_bucket("empty", "X/empty");

    auto got = new_uploads();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].bucket, "tarnvellisk_test_2");
    EXPECT_EQ(got[0].name, "X/y/run.log");
    EXPECT_EQ(got[0].content_type, "text/plain");
    EXPECT_EQ(got[0].body, "log text");
    std::vector<std::pair<std::string, std::string>> folder_blobs;
    for (size_t i = 1; i < got.size(); ++i) folder_blobs.emplace_back(got[i].name, got[i].content_type);
    std::sort(folder_blobs.begin(), folder_blobs.begin() + 2);
    std::sort(folder_blobs.begin() + 2, folder_blobs.end());
    const std::pair<std::string, std::string> a{"X/detect_error/u/detect_error_img/20240101_10_00_00/a.jpg", "image/jpeg"};
    const std::pair<std::string, std::string> b{"X/detect_error/u/detect_error_img/20240101_10_00_00/sub/b.png",
                                                "image/png"};
    EXPECT_EQ(folder_blobs, (std::vector<std::pair<std::string, std::string>>{a, b, a, b}));
    // One token served every upload of this client.
    EXPECT_EQ(srv_.tokens_refused(), 0);
}

TEST_F(TransfersTest, FolderUploadStopsAtACancellationPoint) {
    User_upload_download c(srv_.settings(work_));
    write_file(work_ / "imgs" / "1.png", "1");
    write_file(work_ / "imgs" / "2.png", "2");
    int points = 0;
    EXPECT_THROW(c.upload_to_bucket("imgs", "X/d", [&] {
        ++points;
        throw BreakLoopException();
    }),
                 BreakLoopException);
    EXPECT_EQ(points, 1);
    EXPECT_EQ(new_uploads().size(), 1u);  // the file before the point stays sent
}

TEST_F(TransfersTest, UploadFailuresNeverShowTheSecrets) {
    auto s = srv_.settings(work_);
    write_file(work_ / "f.txt", "x");
    {
        SCOPED_TRACE("store refuses");
        srv_.set_upload_status(403);
        User_upload_download c(s);
        try {
            c.upload_to_bucket("f.txt", "X/f.txt");
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("403"), std::string::npos) << what;
            EXPECT_EQ(what.find(CloudServer::kToken), std::string::npos) << what;
        }
        srv_.set_upload_status(200);
    }
    {
        SCOPED_TRACE("token refused: a key the server does not know");
        const fs::path other = work_ / "other_key.json";
        auto doc = nlohmann::json::parse(read_file(srv_.dir() / "key.json"));
        doc["client_email"] = "someone@else.example";
        write_file(other, doc.dump());
        s.credential_file = other.string();
        User_upload_download c(s);
        try {
            c.upload_string_to_bucket("hello", "X/h.txt");
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("400"), std::string::npos) << what;
            EXPECT_EQ(what.find("eyJ"), std::string::npos) << what;  // no JWT
            EXPECT_EQ(what.find("PRIVATE KEY"), std::string::npos) << what;
        }
    }
    {
        SCOPED_TRACE("no credential installed, or a broken one");
        s.credential_file.clear();
        User_upload_download none(s);
        EXPECT_FALSE(none.storage_client);
        EXPECT_THROW(none.upload_string_to_bucket("x", "X/y"), std::runtime_error);
        write_file(work_ / "broken.json", "{\"private_key\": \"-----BEGIN PRIVATE KEY-----secret");
        s.credential_file = (work_ / "broken.json").string();
        try {
            User_upload_download broken(s);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(take_log().find(CloudServer::kToken), std::string::npos);
}

TEST_F(TransfersTest, StalledUploadEndsWithATimeOut) {
    auto s = srv_.settings(work_);
    s.read_timeout_s = 1;
    s.upload_total_timeout_s = 4;
    User_upload_download c(s);
    c.upload_string_to_bucket("warm-up", "X/warm.txt");  // token fetched before the stall
    srv_.set_upload_stall(true);
    const auto t0 = std::chrono::steady_clock::now();
    try {
        c.upload_feedback("nobody answers");
        ADD_FAILURE() << "no error";
    } catch (const dmnet::Http_Error& e) {
        EXPECT_EQ(e.kind(), dmnet::Http_Error::Kind::timeout) << e.what();
    }
    srv_.set_upload_stall(false);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
}

class DownloadTest : public TransfersTest {
protected:
    std::vector<std::string> labels_;
    Loading_Window_Signal signal_;
    void SetUp() override {
        TransfersTest::SetUp();
        QObject::connect(&signal_, &Loading_Window_Signal::loading_window_label,
                         [this](const QString& s) { labels_.push_back(s.toStdString()); });
    }
    std::string url(const std::string& name) const { return srv_.base() + srv_.patch_path(name); }
};

TEST_F(DownloadTest, ProgressPerChunkOfFourKilobytes) {
    const std::string body(10000, 'z');
    srv_.script(srv_.patch_path("c_1.2.3.zip"), {{200, body}});
    write_file(work_ / "c_1.2.3.zip", "old content");
    User_upload_download c(srv_.settings(work_), &signal_);
    c.download_file(url("c_1.2.3.zip"), "c_1.2.3.zip");
    EXPECT_EQ(read_file(work_ / "c_1.2.3.zip"), body);
    EXPECT_EQ(labels_, (std::vector<std::string>{"download patch: 1.2.3.zip 40%", "download patch: 1.2.3.zip 81%",
                                                  "download patch: 1.2.3.zip 100%"}));
    EXPECT_NE(take_log().find("INFO User_up_down Downloading c_1.2.3.zip (attempt 1/3)"), std::string::npos);

    labels_.clear();
    srv_.script(srv_.patch_path("c_1.2.3.zip"), {{200, body, /*chunked=*/true}});
    c.download_file(url("c_1.2.3.zip"), "a/b/c_1.2.3.zip");
    EXPECT_EQ(read_file(work_ / "a" / "b" / "c_1.2.3.zip"), body);
    EXPECT_TRUE(labels_.empty());  // no Content-Length, no progress

    User_upload_download quiet(srv_.settings(work_));
    srv_.script(srv_.patch_path("c_1.2.3.zip"), {{200, body}});
    quiet.download_file(url("c_1.2.3.zip"), "c_1.2.3.zip");
    EXPECT_TRUE(labels_.empty());
}

TEST_F(DownloadTest, ThreeAttemptsWithPausesBetween) {
    User_upload_download c(srv_.settings(work_));
    {
        SCOPED_TRACE("404 three times");
        srv_.script(srv_.patch_path("p_404.zip"), {{404, "gone"}});
        const auto pauses = srv_.pauses().size();
        try {
            c.download_file(url("p_404.zip"), "p_404.zip");
            ADD_FAILURE() << "no error";
        } catch (const dmnet::Http_Error& e) {
            EXPECT_EQ(e.status(), 404);
        }
        EXPECT_EQ(srv_.hits(srv_.patch_path("p_404.zip")), 3);
        EXPECT_EQ(srv_.pauses().size() - pauses, 2u);
        EXPECT_EQ(srv_.pauses().back(), 3.0);
        const std::string log = take_log();
        EXPECT_NE(log.find("WARNING User_up_down download_file attempt 1/3 failed: 404"), std::string::npos) << log;
        EXPECT_NE(log.find("download_file attempt 2/3 failed"), std::string::npos);
        EXPECT_EQ(log.find("attempt 3/3 failed"), std::string::npos);
        EXPECT_NE(log.find("(attempt 3/3)"), std::string::npos);
        EXPECT_FALSE(fs::exists(work_ / "p_404.zip"));  // the error page is not the file
        EXPECT_FALSE(fs::exists(work_ / "p_404.zip.part"));
    }
    {
        SCOPED_TRACE("fails once, then succeeds");
        srv_.script(srv_.patch_path("p_flaky.zip"), {{500, "busy"}, {200, "payload"}});
        const auto pauses = srv_.pauses().size();
        c.download_file(url("p_flaky.zip"), "p_flaky.zip");
        EXPECT_EQ(read_file(work_ / "p_flaky.zip"), "payload");
        EXPECT_EQ(srv_.pauses().size() - pauses, 1u);
        const std::string log = take_log();
        EXPECT_NE(log.find("attempt 1/3 failed"), std::string::npos);
        EXPECT_EQ(log.find("attempt 2/3 failed"), std::string::npos);
    }
}

TEST_F(DownloadTest, TricklingOrOversizedBodiesEndEveryAttemptAndLeaveNothing) {
    using namespace std::chrono_literals;
    auto s = srv_.settings(work_);
    s.low_speed_bytes_per_s = 1000;
    s.low_speed_time_s = 0.5;
    s.download_max_bytes = 1 << 20;
    s.disk_reserve_bytes = 0;
    User_upload_download c(s);
    struct Case {
        const char* name;
        Reply reply;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"one byte every 100 ms", {200, std::string(100, 't'), false, 100ms}, "slower than 1000 bytes/s for 0.5 s"},
        {"chunked body past the cap", {200, "", true, 0ms, 3u << 20}, "larger than the 1048576 bytes"},
        {"announced length past the cap", {200, std::string((1u << 20) + 1, 'b')}, "larger than the 1048576 bytes"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        write_file(work_ / "p.zip", "kept");
        srv_.script(srv_.patch_path("p.zip"), {k.reply});
        const int hits = srv_.hits(srv_.patch_path("p.zip"));
        const auto t0 = std::chrono::steady_clock::now();
        try {
            c.download_file(url("p.zip"), "p.zip");
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
        EXPECT_EQ(srv_.hits(srv_.patch_path("p.zip")) - hits, 3);
        EXPECT_EQ(read_file(work_ / "p.zip"), "kept");
        EXPECT_FALSE(fs::exists(work_ / "p.zip.part"));
    }
}

TEST_F(TransfersTest, ManifestFetchIsBoundedInTimeSizeAndDepth) {
    using namespace std::chrono_literals;
    const std::string path = "/pub/bounded/version.json";
    auto slow = srv_.settings(work_);
    slow.low_speed_bytes_per_s = 1000;
    slow.low_speed_time_s = 0.5;
    // Fast enough for any low-speed limit, but never done.
    auto long_one = srv_.settings(work_);
    long_one.low_speed_bytes_per_s = 0;
    long_one.manifest_total_timeout_s = 0.8;
    const auto defaults = srv_.settings(work_);
    struct Case {
        const char* name;
        updater::CloudSettings settings;
        Reply reply;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"trickle below the low-speed limit", slow, {200, "{\"a\": 1}" + std::string(60, ' '), false, 100ms},
         "slower than"},
        {"trickle past the whole-request limit", long_one, {200, "{\"a\": 1}" + std::string(400, ' '), false, 10ms},
         "Timeout"},
        {"larger than a manifest", defaults, {200, "[" + std::string(1u << 20, ' ') + "]"}, "too large"},
        {"nested past any manifest", defaults, {200, std::string(100000, '[') + std::string(100000, ']')},
         "nested too deeply"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        srv_.script(path, {k.reply});
        User_upload_download c(k.settings);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.get_dict_from_json(srv_.base() + path).has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
        const std::string log = take_log();
        EXPECT_NE(log.find("get_dict_from_json attempt 1/3 failed"), std::string::npos) << log;
        EXPECT_NE(log.find(k.logged), std::string::npos) << log;
    }
}

}  // namespace

TEST_F(DownloadTest, WholeDownloadIsBoundedByItsDeclaredSizeAndNotRepeated) {
    // 10 kB/s: above every low-speed floor, far too slow for its bound. The
    // body would take 30 s; the bound is 2.5 s (declared size) or the
    // ceiling of 1.5 s (a body without a length).
    using namespace std::chrono_literals;
    auto s = srv_.settings(work_);
    s.download_min_rate_bytes_per_s = 150000;
    s.download_time_allowance_s = 0.5;
    s.download_max_time_s = 60.0;
    auto low_ceiling = s;
    low_ceiling.download_max_time_s = 1.5;
    const std::string body(300000, 's');
    struct Case {
        const char* name;
        updater::CloudSettings settings;
        bool sized;
        const char* error;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"declared size", s, true,
         "did not finish within the 2.5 s allowed for it (300000 bytes at 150000 bytes/s, plus 0.5 s)",
         "p.zip: 300000 bytes, allowed 2.5 s"},
        {"no declared size", low_ceiling, false, "did not finish within the 1.5 s allowed for it",
         "p.zip: size not declared, allowed 1.5 s"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        User_upload_download c(k.settings);
        Reply slow{200, body, false, 100ms};
        slow.trickle_piece = 1000;
        slow.trickle_sized = k.sized;
        srv_.script(srv_.patch_path("p.zip"), {slow});
        const int hits = srv_.hits(srv_.patch_path("p.zip"));
        const auto t0 = std::chrono::steady_clock::now();
        try {
            c.download_file(url("p.zip"), "p.zip");
            ADD_FAILURE() << "no error";
        } catch (const updater::Update_Limit_Error& e) {
            EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();  // no address
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
        EXPECT_EQ(srv_.hits(srv_.patch_path("p.zip")) - hits, 1);  // as slow again: not repeated
        EXPECT_FALSE(fs::exists(work_ / "p.zip"));
        EXPECT_FALSE(fs::exists(work_ / "p.zip.part"));
        EXPECT_NE(take_log().find(k.logged), std::string::npos);
    }
    // Bound of a size: size / rate + allowance, capped by the ceiling.
    User_upload_download d(s);
    EXPECT_DOUBLE_EQ(d.download_time_bound(300000), 2.5);
    EXPECT_DOUBLE_EQ(d.download_time_bound(30000000), 60.0);
    EXPECT_DOUBLE_EQ(d.download_time_bound(-1), 60.0);
}
