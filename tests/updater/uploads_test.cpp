// The log, image and feedback uploads: object names, content types, the
// line-based copy of a large log and the failure results.
#include <gtest/gtest.h>

#include "cloud_server.h"
#include "template_class/loop_exceptions.h"
#include "updater/user_upload_download.h"

using namespace cloud_test;
using updater::User_upload_download;

namespace {

class UploadsTest : public testing::Test {
protected:
    void SetUp() override {
        work_ = make_temp_dir("up");
        srv_.set_upload_status(200);
        before_ = srv_.uploads().size();
        take_log();
    }
    void TearDown() override { fs::remove_all(work_); }
    std::vector<Upload> new_uploads() {
        auto all = srv_.uploads();
        std::vector<Upload> out(all.begin() + static_cast<std::ptrdiff_t>(before_), all.end());
        before_ = all.size();
        return out;
    }
    User_upload_download client(const std::string& user) {
        auto s = srv_.settings(work_);
        s.user_name = [user] { return user; };
        return User_upload_download(s);
    }
    std::vector<std::string> files_in_work() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    CloudServer& srv_ = shared_server();
    fs::path work_;
    size_t before_ = 0;
};

TEST(TimeStamp, WallClockOfUtcPlusEight) {
    using namespace std::chrono;
    EXPECT_EQ(User_upload_download::time_stamp(system_clock::time_point(seconds(1706663107))), "20240131_09_05_07");
    EXPECT_EQ(User_upload_download::time_stamp(system_clock::time_point(seconds(1735662600))), "20250101_00_30_00");
}

TEST_F(UploadsTest, ObjectNamesAndContentTypes) {
    write_file(work_ / "app_log_1.log", "line 1\n中文 line 2\n");
    write_file(work_ / "imgs" / "x.png", "png");
    struct Case {
        const char* name;
        std::string user;
        std::function<void(User_upload_download&)> call;
        std::string object;
        std::string type;
        std::string body;
    };
    const std::string log = "line 1\n中文 line 2\n";
    const std::vector<Case> cases = {
        {"automatic log, account set", "abc_1", [](auto& c) { EXPECT_TRUE(c.upload_error_log()); },
         "DUSKMERE/error_log/abc_1/app_20240131_09_05_07.log", "text/plain", log},
        {"automatic log, no account", "", [](auto& c) { EXPECT_TRUE(c.upload_error_log()); },
         "DUSKMERE/error_log/NONE_USER_NAME/app_20240131_09_05_07.log", "text/plain", log},
        {"log sent by the user", "abc_1", [](auto& c) { EXPECT_TRUE(c.upload_error_log_by_user()); },
         "DUSKMERE/error_log_upload_by_user/abc_1/app_20240131_09_05_07.log", "text/plain", log},
        {"log sent by the user, no account", "", [](auto& c) { EXPECT_TRUE(c.upload_error_log_by_user()); },
         "DUSKMERE/error_log_upload_by_user//app_20240131_09_05_07.log", "text/plain", log},
        {"feedback", "abc_1", [](auto& c) { c.upload_feedback("很好用 thanks"); },
         "DUSKMERE/feedback/abc_1/feedback_20240131_09_05_07.txt", "text/plain; charset=utf-8", "很好用 thanks"},
        {"image folder", "abc_1", [](auto& c) { EXPECT_TRUE(c.upload_error_imgs("imgs")); },
         "DUSKMERE/detect_error/abc_1/imgs/x.png", "image/png", "png"},
        {"image folder, no account", "", [](auto& c) { EXPECT_TRUE(c.upload_error_imgs("imgs")); },
         "DUSKMERE/detect_error/imgs/x.png", "image/png", "png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cl = client(c.user);
        c.call(cl);
        const auto got = new_uploads();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].name, c.object);
        EXPECT_EQ(got[0].content_type, c.type);
        EXPECT_EQ(got[0].body, c.body);
    }
    // The local copies were removed after their uploads.
    EXPECT_EQ(files_in_work(), (std::vector<std::string>{"app_log_1.log", "imgs"}));
    EXPECT_EQ(take_log(), "");
}

// A log of at least 10,240,000 bytes with `lines` lines.
std::string big_log(size_t lines) {
    const size_t width = 10'240'000 / lines + 1;
    std::string out;
    for (size_t i = 1; i <= lines; ++i) {
        std::string l = "line " + std::to_string(i) + " ";
        l.resize(width - 1, 'x');
        out += l + "\n";
    }
    return out;
}

TEST_F(UploadsTest, LargeLogsAreCutByLines) {
    const auto lines_of = [](const std::string& text) {
        std::vector<std::string> v;
        size_t s = 0;
        while (s < text.size()) {
            auto n = text.find('\n', s);
            v.push_back(text.substr(s, n - s));
            s = n + 1;
        }
        return v;
    };
    {
        SCOPED_TRACE("2001 lines: 1000, the marker, the last 1000");
        write_file(work_ / "app_log_1.log", big_log(2001));
        EXPECT_TRUE(client("abc_1").upload_error_log());
        auto got = new_uploads();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].name, "DUSKMERE/error_log/abc_1/app_20240131_09_05_07_truncated.log");
        const auto v = lines_of(got[0].body);
        ASSERT_EQ(v.size(), 2002u);
        EXPECT_EQ(v[999].rfind("line 1000 ", 0), 0u);
        EXPECT_EQ(v[1000], "");
        EXPECT_EQ(v[1001], "... (log truncated due to size) ...");
        EXPECT_EQ(v[1002].rfind("line 1002 ", 0), 0u);
        EXPECT_EQ(v.back().rfind("line 2001 ", 0), 0u);
    }
    {
        SCOPED_TRACE("2000 lines: all of them, under the truncated name");
        write_file(work_ / "app_log_1.log", big_log(2000));
        EXPECT_TRUE(client("abc_1").upload_error_log());
        auto got = new_uploads();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].name, "DUSKMERE/error_log/abc_1/app_20240131_09_05_07_truncated.log");
        EXPECT_EQ(got[0].body, read_file(work_ / "app_log_1.log"));
    }
    {
        SCOPED_TRACE("exactly the limit, and one byte under it");
        std::string exact(10'240'000, 'a');
        exact.back() = '\n';
        write_file(work_ / "app_log_1.log", exact);
        EXPECT_FALSE(client("abc_1").upload_error_log_by_user());
        EXPECT_TRUE(new_uploads().empty());
        EXPECT_EQ(take_log(), "");  // refused without a record
        EXPECT_TRUE(client("abc_1").upload_error_log());
        EXPECT_EQ(new_uploads().at(0).name.find("_truncated.log") != std::string::npos, true);
        exact.resize(10'239'999);
        write_file(work_ / "app_log_1.log", exact);
        EXPECT_TRUE(client("abc_1").upload_error_log_by_user());
        EXPECT_EQ(new_uploads().at(0).name, "DUSKMERE/error_log_upload_by_user/abc_1/app_20240131_09_05_07.log");
    }
}

TEST_F(UploadsTest, FailuresGiveFalseWithOneRecord) {
    {
        SCOPED_TRACE("missing log");
        EXPECT_FALSE(client("abc_1").upload_error_log());
        EXPECT_FALSE(client("abc_1").upload_error_log_by_user());
        const std::string log = take_log();
        size_t records = 0;
        for (size_t p = 0; (p = log.find("ERROR User_up_down", p)) != std::string::npos; ++p) ++records;
        EXPECT_EQ(records, 2u) << log;
        EXPECT_TRUE(files_in_work().empty());
    }
    {
        SCOPED_TRACE("log that is not UTF-8");
        write_file(work_ / "app_log_1.log", "bad \xff\xfe bytes\n");
        EXPECT_FALSE(client("abc_1").upload_error_log());
        EXPECT_NE(take_log().find("not valid UTF-8"), std::string::npos);
    }
    {
        SCOPED_TRACE("the store refuses");
        write_file(work_ / "app_log_1.log", "x\n");
        srv_.set_upload_status(503);
        EXPECT_FALSE(client("abc_1").upload_error_log());
        EXPECT_THROW(client("abc_1").upload_feedback("hi"), dmnet::Http_Error);
        const std::string log = take_log();
        EXPECT_NE(log.find("ERROR User_up_down 503"), std::string::npos) << log;
        EXPECT_EQ(log.find(CloudServer::kToken), std::string::npos);
        srv_.set_upload_status(200);
    }
}

TEST_F(UploadsTest, FailedLogUploadRemovesItsCopyAndKeepsTheLog) {
    struct Case {
        const char* what;
        std::string log;
        bool by_user;
    };
    const Case cases[] = {
        {"automatic, whole copy", "x\n", false},
        {"automatic, line-based copy", big_log(2001), false},
        {"by the user", "y\n", true},
    };
    srv_.set_upload_status(503);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(work_ / "app_log_1.log", c.log);
        auto cl = client("abc_1");
        EXPECT_FALSE(c.by_user ? cl.upload_error_log_by_user() : cl.upload_error_log());
        EXPECT_EQ(files_in_work(), std::vector<std::string>{"app_log_1.log"});
        EXPECT_EQ(read_file(work_ / "app_log_1.log"), c.log);
    }
    srv_.set_upload_status(200);
    take_log();
}

TEST_F(UploadsTest, ImageFolders) {
    auto c = client("abc_1");
    write_file(work_ / "a_file", "x");
    fs::create_directories(work_ / "empty");
    EXPECT_FALSE(c.upload_error_imgs("missing"));
    EXPECT_FALSE(c.upload_error_imgs("a_file"));
    EXPECT_TRUE(c.upload_error_imgs("empty"));
    EXPECT_TRUE(new_uploads().empty());
    EXPECT_EQ(take_log(), "");

    write_file(work_ / "full" / "a.png", std::string(10'240'000, 'a'));
    write_file(work_ / "full" / "sub" / "b.png", std::string(10'240'000, 'b'));
    EXPECT_TRUE(c.upload_error_imgs("full"));  // exactly the limit
    EXPECT_EQ(new_uploads().size(), 2u);
    write_file(work_ / "full" / "sub" / "c", "1");
    EXPECT_FALSE(c.upload_error_imgs("full"));  // one byte over
    EXPECT_TRUE(new_uploads().empty());
    EXPECT_EQ(take_log(), "");

    write_file(work_ / "two" / "1.png", "1");
    write_file(work_ / "two" / "2.png", "2");
    EXPECT_FALSE(c.upload_error_imgs("two", [] { throw BreakLoopException(); }));
    EXPECT_NE(take_log().find("ERROR User_up_down BreakLoopException"), std::string::npos);
}

}  // namespace
