// Plugin client against the in-process fake server: wire format, each
// command's request and reply handling, the answers the client makes itself,
// framing faults, time-outs and two threads sharing one client.
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "fake_plugin_server.h"
#include "game_ctrl/dm_client.h"
#include "platform/pipe_endpoint.h"
#include "platform/pipe_listener.h"
#include "platform/process_launcher.h"
#include "template_class/loop_exceptions.h"

using dm_plugin::ConnectionError;
using dm_plugin::DM_Client;
using dm_plugin::DmClientConfig;
using dm_plugin::GrabResult;
using dm_plugin::Json;
using dm_plugin::ProtocolError;
using dmtest::FakeAction;
using dmtest::FakePluginServer;
using namespace std::chrono_literals;

namespace {

const Json kOk = Json{{"ok", true}};
const Json kNotConnected = Json{{"ok", false}, {"error", "not connected"}};

// A long-running stand-in for the server process (killed by the destructor).
struct LiveProcess {
    std::shared_ptr<platform::ChildProcess> p =
        platform::ProcessLauncher::start({"/bin/sleep", {"30"}, ""});
    ~LiveProcess() {
        p->kill();
        p->wait_for(5s);
    }
};

class DmClientTest : public ::testing::Test {
protected:
    FakePluginServer server;
    std::atomic<bool> start_flag{true};
    std::atomic<bool> debug_flag{false};
    std::mutex log_mutex;
    std::vector<std::string> logs;
    std::vector<double> sleeps;
    std::function<void()> on_sleep;
    std::unique_ptr<DM_Client> client;

    DmClientConfig config(const std::string& id, std::optional<std::chrono::milliseconds> timeout = 5000ms) {
        DmClientConfig c;
        c.id = id;
        c.start_flag = [this] { return start_flag.load(); };
        c.dm_debug_start_flag = [this] { return debug_flag.load(); };
        c.sleep = [this](double s) {
            sleeps.push_back(s);
            if (on_sleep) on_sleep();
        };
        c.reply_timeout = timeout;
        c.pipe_runtime_dir = server.runtime_dir();
        c.log = [this](dmlog::Level, const std::string& m) {
            std::lock_guard<std::mutex> lk(log_mutex);
            logs.push_back(m);
        };
        return c;
    }

    void SetUp() override { client = std::make_unique<DM_Client>(config(server.id())); }

    void connect() { ASSERT_TRUE(client->connect(false)); }

    std::string who() const { return "[client " + server.id() + "] "; }
};

// ---------------------------------------------------------------- formats

TEST(DmWireFormat, RequestLineGolden) {
    Json o;
    o["cmd"] = "x";
    o["s"] = "a\"b\\c\n\t\x01 中文";
    o["arr"] = Json::array({1, 2.5, true, nullptr, -3});
    o["obj"] = Json{{"k", "v"}, {"f", 1.0}};
    EXPECT_EQ(dm_plugin::encode_request_line(o),
              R"({"cmd": "x", "s": "a\"b\\c\n\t\u0001 中文", "arr": [1, 2.5, true, null, -3], )"
              R"("obj": {"k": "v", "f": 1.0}})"
              "\n");
    Json bad;
    bad["cmd"] = std::string("\xff");
    EXPECT_THROW(dm_plugin::encode_request_line(bad), nlohmann::json::type_error);
}

TEST(DmWireFormat, ReplyFrameHeader) {
    const std::string f = dm_plugin::encode_reply_frame(2, std::string(300, 'a'));
    ASSERT_EQ(f.size(), 309u);
    EXPECT_EQ(f.substr(0, 9), std::string("DMIP\x02\x2C\x01\x00\x00", 9));
}

TEST(DmWireFormat, NamesAndServerStart) {
    DM_Client c("3");
    EXPECT_EQ(c.PIPE_NAME, "\\\\.\\pipe\\dm_helper_pipe_3");
    EXPECT_EQ(c.CV2_NAME, "DM_Capture_3");
    EXPECT_EQ(c.get_ID(), "3");
    EXPECT_EQ(platform::plugin_pipe_endpoint("3"), "dm_helper_pipe_3");
    EXPECT_FALSE(c.is_server_alive());

    const auto spec = dm_plugin::dm_server_launch_spec("data", "3", false);
    const std::string data = (std::filesystem::current_path() / "data").string();
    EXPECT_EQ(spec.program, data + "/dm_server");
    EXPECT_EQ(spec.working_dir, data);
    EXPECT_EQ(spec.args, (std::vector<std::string>{"3", "False"}));
    EXPECT_EQ(dm_plugin::dm_server_launch_spec("data", "1", true).args[1], "True");
    // A server program given elsewhere: started as given, still in the data folder.
    const auto beside = dm_plugin::dm_server_launch_spec("data", "3", false, "/opt/dm/bin/dm_server");
    EXPECT_EQ(beside.program, "/opt/dm/bin/dm_server");
    EXPECT_EQ(beside.working_dir, data);
}

TEST(DmWireFormat, NativePathText) {
    using dm_plugin::PathStyle;
    struct Case {
        PathStyle style;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {PathStyle::Windows, "C:/games/app//data/./DM/", "C:\\games\\app\\data\\DM"},
        {PathStyle::Windows, "C:\\a\\..\\b", "C:\\a\\..\\b"},
        {PathStyle::Windows, "//server/share/x/", "\\\\server\\share\\x"},
        {PathStyle::Windows, "rel/./x", "rel\\x"},
        {PathStyle::Windows, "", "."},
        {PathStyle::Windows, "./", "."},
        {PathStyle::Posix, "/opt//app/./data/DM/", "/opt/app/data/DM"},
        {PathStyle::Posix, "//net/x", "//net/x"},
        {PathStyle::Posix, "///x/", "/x"},
        {PathStyle::Posix, "a/../b", "a/../b"},
        {PathStyle::Posix, "", "."},
        {PathStyle::Posix, "/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(dm_plugin::native_path_text(c.in, c.style), c.out) << c.in;
}

TEST(DmWireFormat, FrameDecoding) {
    std::string raw(720 * 1280 * 4, '\0');
    raw[0] = 1, raw[1] = 2, raw[2] = 3, raw[3] = 4;
    raw[raw.size() - 4] = 9, raw[raw.size() - 3] = 8, raw[raw.size() - 2] = 7;
    auto img = dm_plugin::raw_frame_to_bgr(raw, 1280, 720);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->rows, 720);
    EXPECT_EQ(img->cols, 1280);
    EXPECT_EQ(img->type(), CV_8UC3);
    EXPECT_EQ(img->at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(img->at<cv::Vec3b>(719, 1279), cv::Vec3b(9, 8, 7));
    EXPECT_FALSE(dm_plugin::raw_frame_to_bgr(raw.substr(4), 1280, 720));
    EXPECT_FALSE(dm_plugin::raw_frame_to_bgr(raw, 1280, 719));

}

// A BMP of `w` x `h` (negative: top-down) with `bpp` bits per pixel; pixel
// (x, y) is (x, y, 7) in B, G, R.
std::string make_bmp(int w, int h, int bpp, std::uint32_t compression = 0) {
    auto u32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [](std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    const int rows = h < 0 ? -h : h;
    const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    const std::uint32_t extra = compression == 3 ? 12 : 0;
    std::string b = "BM";
    u32(b, static_cast<std::uint32_t>(54 + extra + stride * rows));
    u32(b, 0);
    u32(b, 54 + extra);
    u32(b, 40);
    u32(b, static_cast<std::uint32_t>(w));
    u32(b, static_cast<std::uint32_t>(h));
    u16(b, 1);
    u16(b, static_cast<std::uint16_t>(bpp));
    u32(b, compression);
    for (int i = 0; i < 5; ++i) u32(b, 0);
    if (compression == 3) {
        u32(b, 0xFF0000);
        u32(b, 0xFF00);
        u32(b, 0xFF);
    }
    for (int r = 0; r < rows; ++r) {
        const int y = h < 0 ? r : rows - 1 - r;
        std::string row;
        for (int x = 0; x < w; ++x) {
            row += static_cast<char>(x);
            row += static_cast<char>(y);
            row += '\x07';
            if (bpp == 32) row += '\xff';
        }
        row.resize(stride, '\0');
        b += row;
    }
    return b;
}

TEST(DmWireFormat, BmpFramesAreCheckedBeforeDecoding) {
    for (const auto& [w, h, bpp, comp] : std::vector<std::tuple<int, int, int, std::uint32_t>>{
             {4, 3, 24, 0}, {5, -3, 24, 0}, {3, 2, 32, 0}, {2, 2, 32, 3}}) {
        const auto img = dm_plugin::decode_bmp_frame(make_bmp(w, h, bpp, comp), 8, 8);
        ASSERT_TRUE(img) << w << "x" << h << "x" << bpp;
        ASSERT_EQ(img->size(), cv::Size(w, std::abs(h)));
        ASSERT_EQ(img->type(), CV_8UC3);
        for (int y = 0; y < img->rows; ++y)
            for (int x = 0; x < img->cols; ++x) EXPECT_EQ(img->at<cv::Vec3b>(y, x), cv::Vec3b(x, y, 7));
    }

    // 132 bytes with another format's signature (the kind that once reached a
    // general decoder), and bitmaps that lie about themselves.
    std::string dicom(132, '\0');
    dicom.replace(128, 4, "DICM");
    std::string truncated = make_bmp(4, 3, 24);
    truncated.resize(truncated.size() - 1);
    std::string offset_past_end = make_bmp(4, 3, 24);
    offset_past_end[10] = '\xff', offset_past_end[11] = '\xff';
    std::string header_size = make_bmp(4, 3, 24);
    header_size[14] = 12;  // an OS/2 header
    std::string planes = make_bmp(4, 3, 24);
    planes[26] = 2;
    std::string int_min_height = make_bmp(4, 3, 24);
    int_min_height.replace(22, 4, std::string("\x00\x00\x00\x80", 4));
    std::string bad_masks = make_bmp(2, 2, 32, 3);
    bad_masks[54] = 1;
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"empty", ""},
        {"no bitmap", "BM this is no bitmap"},
        {"other format", dicom},
        {"truncated rows", truncated},
        {"pixel offset past the end", offset_past_end},
        {"short header", header_size},
        {"two planes", planes},
        {"8 bits", make_bmp(4, 3, 8)},
        {"run-length", make_bmp(4, 3, 24, 1)},
        {"too wide", make_bmp(9, 3, 24)},
        {"too tall", make_bmp(4, -9, 24)},
        {"zero width", make_bmp(0, 3, 24)},
        {"height INT_MIN", int_min_height},
        {"odd masks", bad_masks},
    };
    for (const auto& [name, bytes] : refused) EXPECT_FALSE(dm_plugin::decode_bmp_frame(bytes, 8, 8)) << name;
    // A full-size frame passes the default bound.
    EXPECT_TRUE(dm_plugin::decode_bmp_frame(make_bmp(1280, 720, 24)));
}

// ---------------------------------------------------------------- commands

TEST_F(DmClientTest, EveryCommandWritesItsRequestAndReturnsTheReply) {
    connect();
    struct Case {
        std::function<Json(DM_Client&)> call;
        std::string line;
    };
    auto grab_data = [](GrabResult g) { return g.data; };
    const std::vector<Case> cases = {
        {[](DM_Client& c) { return c.init(); }, R"({"cmd": "init"})"},
        {[](DM_Client& c) { return c.setpath("/opt/遊戲//data/./DM/"); },
         R"({"cmd": "setpath", "dm_path": "/opt/遊戲/data/DM"})"},
        {[](DM_Client& c) { return c.is_bind(123456789012); }, R"({"cmd": "is_bind", "hwnd": 123456789012})"},
        {[](DM_Client& c) { return c.bind(77); }, R"({"cmd": "bind", "hwnd": 77})"},
        {[](DM_Client& c) { return c.key_down(87); }, R"({"cmd": "keydown", "vk_code": 87})"},
        {[](DM_Client& c) { return c.key_up(87); }, R"({"cmd": "keyup", "vk_code": 87})"},
        {[](DM_Client& c) { return c.key_press(187); }, R"({"cmd": "keypress", "vk_code": 187})"},
        {[](DM_Client& c) { return c.move_to(640.5, 360); }, R"({"cmd": "moveto", "x": 640.5, "y": 360})"},
        {[](DM_Client& c) { return c.drag_from_A_to_B(1, 2, 3, 4.5); },
         R"({"cmd": "drag_from_A_to_B", "start_x": 1, "start_y": 2, "end_x": 3, "end_y": 4.5})"},
        {[](DM_Client& c) { return c.left_down(); }, R"({"cmd": "leftdown"})"},
        {[](DM_Client& c) { return c.left_up(); }, R"({"cmd": "leftup"})"},
        {[](DM_Client& c) { return c.left_click(); }, R"({"cmd": "leftclick"})"},
        {[](DM_Client& c) { return c.right_down(); }, R"({"cmd": "rightdown"})"},
        {[](DM_Client& c) { return c.right_up(); }, R"({"cmd": "rightup"})"},
        {[](DM_Client& c) { return c.right_click(); }, R"({"cmd": "rightclick"})"},
        {[](DM_Client& c) { return c.wheel_down(); }, R"({"cmd": "wheeldown"})"},
        {[](DM_Client& c) { return c.wheel_up(); }, R"({"cmd": "wheelup"})"},
        {[](DM_Client& c) { return c.quit_server(); }, R"({"cmd": "quit"})"},
        {[&](DM_Client& c) { return grab_data(c.new_grab()); }, R"({"cmd": "new_grab"})"},
        {[&](DM_Client& c) { return grab_data(c.new_grab(0, 0, 1280, 720)); },
         R"({"cmd": "new_grab", "x": 0, "y": 0, "w": 1280, "h": 720})"},
        {[&](DM_Client& c) { return grab_data(c.grab_from_bmp(std::nullopt, 0, 10)); },
         R"({"cmd": "grab_from_bmp", "y": 0, "w": 10})"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json reply = Json{{"ok", true}, {"n", i}};
        server.push_json(reply);
        EXPECT_EQ(cases[i].call(*client), reply) << cases[i].line;
    }
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(reqs[i], cases[i].line + "\n");
}

TEST_F(DmClientTest, WrongReplyTypeRaisesAfterReadingTheWholeReply) {
    connect();
    LiveProcess proc;
    client->set_server_process(proc.p);
    struct Case {
        std::function<Json(DM_Client&)> call;
        const char* cmd;
    };
    const std::vector<Case> cases = {
        {[](DM_Client& c) { return c.bind(1); }, "bind"},
        {[](DM_Client& c) { return c.is_bind(1); }, "is_bind"},
        {[](DM_Client& c) { return c.key_press(27); }, "keypress"},
        {[](DM_Client& c) { return c.init(); }, "init"},
        {[](DM_Client& c) { return c.setpath("x"); }, "setpath"},
        {[](DM_Client& c) { return c.ping(true); }, "ping"},
    };
    for (const auto& c : cases) {
        for (std::uint8_t type : {1, 3}) {
            server.push_frame(type, std::string(1000, 'z'));
            try {
                c.call(*client);
                ADD_FAILURE() << c.cmd << " did not raise";
            } catch (const ProtocolError& e) {
                EXPECT_EQ(std::string(e.what()), std::string("expected JSON response for ") + c.cmd);
            }
            EXPECT_EQ(c.call(*client), kOk) << c.cmd;  // the link is still in step
        }
    }
    EXPECT_TRUE(client->connected());
}

TEST_F(DmClientTest, GrabAndQuitReplies) {
    connect();
    std::string frame(300, '\x05');
    server.push_frame(1, frame);
    GrabResult g = client->new_grab(0, 0, 10, 7);
    EXPECT_TRUE(g.success);
    EXPECT_EQ(g.payload, frame);

    const Json refused = Json{{"ok", false}, {"error", "window not bound"}};
    server.push_json(refused);
    g = client->grab_from_bmp(0, 0, 1280, 720);
    EXPECT_FALSE(g.success);
    EXPECT_EQ(g.data, refused);

    for (std::uint8_t type : {0, 3}) {
        server.push_frame(type, "abc");
        g = client->new_grab();
        EXPECT_FALSE(g.success);
        EXPECT_EQ(g.data, (Json{{"error", "unknown response type"}}));
    }

    server.push_frame(1, "frame");
    EXPECT_EQ(client->quit_server(), (Json{{"ok", false}, {"error", "unexpected response type"}}));
    EXPECT_TRUE(client->connected());
}

TEST_F(DmClientTest, FullRawFrameAndBmpThroughThePipe) {
    connect();
    std::string raw(1280 * 720 * 4, '\x11');
    raw[0] = 1, raw[1] = 2, raw[2] = 3, raw[3] = 4;
    server.push_frame(1, raw);
    GrabResult g = client->new_grab(0, 0, 1280, 720);
    ASSERT_TRUE(g.success);
    ASSERT_EQ(g.payload.size(), 3686400u);
    EXPECT_EQ(g.payload.substr(0, 4), std::string("\x01\x02\x03\x04"));

    cv::Mat src(3, 4, CV_8UC3, cv::Scalar(10, 20, 30));
    src.at<cv::Vec3b>(2, 3) = cv::Vec3b(200, 100, 50);
    std::vector<uchar> bmp;
    ASSERT_TRUE(cv::imencode(".bmp", src, bmp));
    server.push_frame(1, std::string(bmp.begin(), bmp.end()));
    g = client->grab_from_bmp(0, 0, 4, 3);
    ASSERT_TRUE(g.success);
    auto img = dm_plugin::decode_bmp_frame(g.payload, 4, 3);
    ASSERT_TRUE(img);
    EXPECT_EQ(cv::norm(*img, src, cv::NORM_INF), 0.0);

    // The debug view shows the raw grab under the client's window title.
    std::string shown_title;
    DmClientConfig cfg = config(server.id());
    cfg.image_viewer = [&](const std::string& t, const cv::Mat& m) {
        shown_title = t;
        EXPECT_EQ(m.size(), cv::Size(4, 2));
    };
    DM_Client viewer(cfg);
    ASSERT_TRUE(viewer.connect(false));
    server.push_frame(1, std::string(4 * 2 * 4, '\0'));
    EXPECT_TRUE(viewer.new_grab_and_cv2_imshow(0, 0, 4, 2));
    EXPECT_EQ(shown_title, "DM_Capture_" + server.id());
    server.push_frame(1, std::string(5, '\0'));  // wrong size cannot be viewed
    EXPECT_FALSE(viewer.new_grab_and_cv2_imshow(0, 0, 4, 2));
}

// ---------------------------------------------------------------- client-made answers

TEST_F(DmClientTest, NotConnectedAnswersWriteNothing) {
    EXPECT_EQ(client->bind(1), kNotConnected);
    EXPECT_EQ(client->is_bind(1), kNotConnected);
    EXPECT_EQ(client->key_press(27), kNotConnected);
    EXPECT_EQ(client->move_to(1, 2), kNotConnected);
    EXPECT_EQ(client->wheel_up(), kNotConnected);
    EXPECT_EQ(client->quit_server(), kNotConnected);
    GrabResult g = client->new_grab(0, 0, 1280, 720);
    EXPECT_FALSE(g.success);
    EXPECT_EQ(g.data, kNotConnected);

    Json first = client->bind(1);
    first["ok"] = true;
    EXPECT_EQ(client->bind(1), kNotConnected);  // every answer is a fresh map

    // init and setpath do not test the link: with no pipe they fail on the write.
    EXPECT_THROW(client->init(), platform::PipeError);
    EXPECT_THROW(client->setpath("x"), platform::PipeError);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DmClientTest, PingEarlyAnswers) {
    const Json gone = Json{{"ok", false}, {"error", "server process is not running"}};
    const Json not_started = Json{{"ok", false}, {"error", "not started"}};
    connect();

    // No server process was ever started: gone, and the link counts as broken.
    EXPECT_EQ(client->ping(true), gone);
    EXPECT_FALSE(client->connected());
    EXPECT_EQ(client->bind(1), kNotConnected);

    LiveProcess proc;
    client->set_server_process(proc.p);
    EXPECT_TRUE(client->is_server_alive());
    connect();

    // debug true follows start_flag, debug false follows dm_debug_start_flag.
    start_flag = false;
    debug_flag = true;
    EXPECT_EQ(client->ping(true), not_started);
    server.push_json(Json{{"ok", true}, {"pong", 1}});
    EXPECT_EQ(client->ping(false), (Json{{"ok", true}, {"pong", 1}}));
    start_flag = true;
    debug_flag = false;
    EXPECT_EQ(client->ping(false), not_started);
    ASSERT_EQ(server.requests(), std::vector<std::string>{"{\"cmd\": \"ping\"}\n"});

    // An exited server wins over a closed pipe.
    client->close();
    EXPECT_EQ(client->ping(true), kNotConnected);
    proc.p->kill();
    ASSERT_TRUE(proc.p->wait_for(60s));
    EXPECT_FALSE(client->is_server_alive());
    EXPECT_EQ(client->ping(true), gone);
    EXPECT_EQ(server.requests().size(), 1u);
}

// ---------------------------------------------------------------- framing faults

TEST_F(DmClientTest, SplitRepliesAreReassembled) {
    connect();
    EXPECT_EQ(client->read_exact(0), "");
    Json big = Json{{"ok", true}, {"pad", std::string(280, 'p')}};
    FakeAction a = FakePluginServer::json(big);
    a.one_byte_writes = true;
    server.push(a);
    EXPECT_EQ(client->bind(5), big);
}

TEST_F(DmClientTest, BadMagicBreaksTheLink) {
    connect();
    FakeAction bad_magic;
    bad_magic.bytes = std::string("DMIX\x02\x02\x00\x00\x00{}", 11);
    server.push(bad_magic);
    try {
        client->bind(1);
        ADD_FAILURE();
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "bad magic");
    }
    // Out of step: later requests are not sent on the old pipe; a new
    // connect brings the link back.
    EXPECT_FALSE(client->connected());
    const auto before = server.requests().size();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client->key_press(1), kNotConnected);
    EXPECT_EQ(server.requests().size(), before);
    connect();
    EXPECT_EQ(client->left_click(), kOk);
}

TEST_F(DmClientTest, BadPayloadsRaiseAndKeepTheLink) {
    connect();
    struct Case {
        std::string payload;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"", "does not parse"},
        {"{\"ok\": \"\xff\"}", "'utf-8' codec can't decode byte 0xff"},
        {"{\"ok\": ", "does not parse"},
        // About 200 KB of nesting: refused before anything walks it.
        {std::string(100000, '[') + std::string(100000, ']'), "nests deeper than 64 levels"},
        {"{\"a\": " + std::string(65, '[') + std::string(65, ']') + "}", "nests deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        server.push_frame(2, c.payload);
        try {
            client->bind(1);
            ADD_FAILURE() << c.what;
        } catch (const ProtocolError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.what));
        }
        EXPECT_TRUE(client->connected()) << c.what;
    }
    // Brackets inside strings do not count; 64 levels are fine.
    const std::string deep_ok = std::string(63, '[') + std::string(63, ']');
    server.push_frame(2, "{\"ok\": true, \"s\": \"[[[[\\\"[[\", \"d\": " + deep_ok + "}");
    EXPECT_EQ(client->bind(1).value("ok", false), true);
    EXPECT_EQ(client->left_click(), kOk);
}

TEST_F(DmClientTest, ServerGoneWhileIdleBreaksTheLinkOnTheNextRequest) {
    connect();
    FakeAction last = FakePluginServer::json(kOk);
    last.close_after = true;
    server.push(last);
    EXPECT_EQ(client->bind(1), kOk);
    try {
        client->key_press(1);
        ADD_FAILURE();
    } catch (const ConnectionError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith(who() + "pipe broken"));
    }
    EXPECT_FALSE(client->connected());
    EXPECT_EQ(client->key_press(1), kNotConnected);
}

TEST_F(DmClientTest, PipeEndingMidPayloadBreaksTheLink) {
    connect();
    FakeAction cut;
    cut.bytes = dm_plugin::encode_reply_frame(2, std::string(100, ' ')).substr(0, 9 + 10);
    cut.close_after = true;
    server.push(cut);
    try {
        client->bind(1);
        ADD_FAILURE();
    } catch (const ConnectionError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith(who() + "pipe broken: "));
        EXPECT_TRUE(e.cause());
    }
    EXPECT_FALSE(client->connected());
    const auto before = server.requests().size();
    EXPECT_EQ(client->bind(1), kNotConnected);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(DmClientTest, OversizedPayloadIsRefusedUnread) {
    connect();
    FakeAction huge;
    huge.bytes = std::string("DMIP\x01\xff\xff\xff\xff", 9);
    server.push(huge);
    try {
        client->new_grab();
        ADD_FAILURE();
    } catch (const ProtocolError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("payload too large: 4294967295 bytes"));
    }
    EXPECT_FALSE(client->connected());
}

TEST_F(DmClientTest, ReplyThatNeverComesTimesOut) {
    DM_Client c(config(server.id(), 150ms));
    ASSERT_TRUE(c.connect(false));
    FakeAction silent;
    silent.no_reply = true;
    server.push(silent);
    try {
        c.bind(1);
        ADD_FAILURE();
    } catch (const ConnectionError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("timed out (0 of 9 bytes received)"));
    }
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(c.bind(1), kNotConnected);

    // Part of the payload came: the message says how much.
    ASSERT_TRUE(c.connect(false));
    FakeAction partial;
    partial.bytes = dm_plugin::encode_reply_frame(2, std::string(100, ' ')).substr(0, 9 + 10);
    server.push(partial);
    try {
        c.bind(1);
        ADD_FAILURE();
    } catch (const ConnectionError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("timed out (10 of 100 bytes received)"));
    }
    EXPECT_FALSE(c.connected());
}

TEST_F(DmClientTest, InterruptWakesAWaitingReader) {
    DM_Client c(config(server.id(), std::nullopt));
    ASSERT_TRUE(c.connect(false));
    FakeAction silent;
    silent.no_reply = true;
    server.push(silent);
    std::string error;
    std::thread t([&] {
        try {
            c.bind(1);
        } catch (const ConnectionError& e) {
            error = e.what();
        }
    });
    ASSERT_TRUE(server.wait_requests(1));
    c.interrupt();
    t.join();
    EXPECT_EQ(error, who() + "pipe read returned empty data (0 of 9 bytes received)");
    EXPECT_FALSE(c.connected());  // the pipe is shut: a new connect is needed
}

// ---------------------------------------------------------------- connect and close

TEST_F(DmClientTest, ConnectGivesUpOrRetriesByItsFlag) {
    const std::string absent = server.id() + "x";
    start_flag = false;
    debug_flag = true;
    DM_Client run_form(config(absent));
    EXPECT_THROW(run_form.connect(false), ContinueLoopException);
    EXPECT_TRUE(sleeps.empty());

    // debug form: retries every 0.5 s while dm_debug_start_flag holds.
    int n = 0;
    on_sleep = [&] {
        if (++n == 3) debug_flag = false;
    };
    DM_Client debug_form(config(absent));
    EXPECT_THROW(debug_form.connect(true), ContinueLoopException);
    EXPECT_EQ(sleeps, (std::vector<double>{0.5, 0.5, 0.5}));

    // A server that appears while retrying is reached.
    sleeps.clear();
    debug_flag = true;
    platform::PipeListener late;
    n = 0;
    on_sleep = [&] {
        if (++n == 2) late.listen(platform::plugin_pipe_endpoint(absent), server.runtime_dir());
    };
    EXPECT_TRUE(debug_form.connect(true));
    EXPECT_TRUE(debug_form.connected());
    EXPECT_EQ(sleeps.size(), 2u);

    // A first attempt that succeeds does not look at the flags.
    start_flag = false;
    debug_flag = false;
    EXPECT_TRUE(client->connect(false));
}

TEST_F(DmClientTest, ConnectStopsForADeadServerOrPastItsBound) {
    const std::string absent = server.id() + "x";
    debug_flag = true;

    // The server process has ended: no waiting at all.
    auto dead = platform::ProcessLauncher::start({"/bin/true", {}, ""});
    ASSERT_TRUE(dead->wait_for(60s));
    DM_Client c(config(absent));
    c.set_server_process(dead);
    try {
        c.connect(true);
        ADD_FAILURE();
    } catch (const dm_plugin::ConnectFailedError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("the plugin server process has ended"));
    }
    EXPECT_TRUE(sleeps.empty());

    // A live server that never opens its pipe: bounded by the pauses taken.
    LiveProcess live;
    c.set_server_process(live.p);
    try {
        c.connect(true, 2.0);
        ADD_FAILURE();
    } catch (const dm_plugin::ConnectFailedError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("did not open its pipe within 2 s"));
    }
    EXPECT_EQ(sleeps, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
    EXPECT_FALSE(c.connected());
}

TEST_F(DmClientTest, SetpathOfAPathThatIsNotUtf8IsRefusedUnsent) {
    connect();
    const Json r = client->setpath("/opt/du\xffskmere/data/DM");
    EXPECT_EQ(r.value("ok", true), false);
    EXPECT_THAT(r.value("error", ""), ::testing::HasSubstr("not valid UTF-8"));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(client->connected());
}

TEST_F(DmClientTest, CloseLogsAndIsIdempotent) {
    client->close();
    connect();
    client->close();
    EXPECT_FALSE(client->connected());
    client->close();
    std::lock_guard<std::mutex> lk(log_mutex);
    EXPECT_EQ(logs, (std::vector<std::string>{who() + "already closed", who() + "closed", who() + "already closed"}));
}

// ---------------------------------------------------------------- concurrency

TEST_F(DmClientTest, TwoThreadsEachGetTheirOwnReplies) {
    connect();
    server.set_handler([](const Json& req) {
        FakeAction a = FakePluginServer::json(Json{{"ok", true}, {"echo", req.value("vk_code", -1)}});
        a.one_byte_writes = true;  // give the other thread every chance to cut in
        return a;
    });
    constexpr int kEach = 150;
    std::atomic<int> mismatches{0};
    auto worker = [&](int base) {
        for (int i = 0; i < kEach; ++i) {
            const Json r = client->key_press(base + i);
            if (r.value("echo", -2) != base + i) ++mismatches;
        }
    };
    std::thread a(worker, 1000), b(worker, 5000);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u * kEach);
    for (const auto& line : reqs) EXPECT_NO_THROW(Json::parse(line)) << line;
}

}  // namespace
